/*
 * Pins the default pauses and timeouts, and checks that a scoped override holds for its lifetime
 * and then gives the defaults back.
 */
#include "platform/timing.h"

#include <gtest/gtest.h>

namespace varnix::platform {
namespace {

using namespace std::chrono_literals;

TEST(Timing, DefaultsAreTheDesignedValues) {
    const Timing t = timing();
    EXPECT_EQ(t.serialTimerTick, 100ms);
    EXPECT_EQ(t.threadLoopInterval, 100000us);
    EXPECT_EQ(t.transferPoll, 10000us);
    EXPECT_EQ(t.lensResetPause, 1s);
    EXPECT_EQ(t.adapterResetPause, 10s);
    EXPECT_EQ(t.updateStartDelay, 500ms);
    EXPECT_EQ(t.downloadIdleTimeout, 5s);
    EXPECT_EQ(t.downloadTotalTimeout, 60s);
    EXPECT_EQ(t.firmwareDownloadTimeout, 180s);
    EXPECT_EQ(t.progressPanelHidePause, 2s);
}

TEST(Timing, ScopedTimingShortensAndRestores) {
    {
        // Takes a hundredth of the defaults: 100 ms becomes 1 ms and 10 s becomes 100 ms.
        ScopedTiming shorter(scaledTiming(0.01));
        EXPECT_EQ(timing().serialTimerTick, 1ms);
        EXPECT_EQ(timing().adapterResetPause, 100ms);
        EXPECT_EQ(timing().portCloseStep, 1ms);  // never rounded to zero
    }
    EXPECT_EQ(timing().serialTimerTick, 100ms);
}

}  // namespace
}  // namespace varnix::platform
