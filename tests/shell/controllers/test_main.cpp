#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/dispatch.h"
#include "shell/localization.h"
#include "shell/startup_results.h"
#include "tests/support/shared_state_guard.h"

// The start-up screen's controller and its parts run without a QApplication, as
// a controller must: one that reached for a widget would abort here. The
// QCoreApplication holds the translations (the alerts' texts are compared); the
// main queue is pumped by the tests themselves. Besides the core's shared state,
// the start-up screen's results and the installed translations are reset around
// every test.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    varnix::platform::mainQueue().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    varnix::testsupport::addSharedStateReset([] {
        varnix::StartupResults::reset();
        varnix::removeLocalization();
    });
    varnix::testsupport::guardEveryTest();
    return RUN_ALL_TESTS();
}
