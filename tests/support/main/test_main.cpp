#include <gtest/gtest.h>

#include "tests/support/shared_state_guard.h"

// The core tests' main: every test starts from the shared state of a fresh process.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    varnix::testsupport::guardEveryTest();
    return RUN_ALL_TESTS();
}
