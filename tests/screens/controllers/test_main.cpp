#include <gtest/gtest.h>

#include "platform/dispatch.h"
#include "shell/startup_results.h"
#include "tests/support/shared_state_guard.h"

// The controllers' tests run without a QApplication, as a controller must: the
// main queue is pumped by the tests themselves. Besides the core's shared state,
// the start-up screen's results are reset around every test.
int main(int argc, char** argv) {
    varnix::platform::mainQueue().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    varnix::testsupport::addSharedStateReset([] { varnix::StartupResults::reset(); });
    varnix::testsupport::guardEveryTest();
    return RUN_ALL_TESTS();
}
