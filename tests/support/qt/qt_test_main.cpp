#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/dispatch.h"
#include "shell/localization.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/support/shared_state_guard.h"

// Widget tests need one QApplication; the offscreen platform unless a display is wanted.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    varnix::platform::mainQueue().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    // Besides the core's shared state: the start-up screen's results, the
    // translations a test installed, and modal answers whose window never came
    // (they would answer the next test's window).
    varnix::testsupport::addSharedStateReset([] {
        varnix::testsupport::dropPendingModalAnswers();
        varnix::StartupResults::reset();
        varnix::removeLocalization();
    });
    varnix::testsupport::guardEveryTest();
    return RUN_ALL_TESTS();
}
