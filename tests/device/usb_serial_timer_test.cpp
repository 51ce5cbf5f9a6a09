#include "device/usb_serial_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/recorder.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;

// Records the tick count at every expiry.
struct RecordingDelegate : UsbSerialTimerDelegate {
    explicit RecordingDelegate(UsbSerialTimer* t) : timer(t) {}
    void usbSerialTimeout() override { expiries.record(timer->tickCount()); }
    std::vector<std::uint64_t> snapshot() const { return expiries.snapshot(); }
    UsbSerialTimer* timer;
    testsupport::Recorder<std::uint64_t> expiries;
};

class UsbSerialTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate = std::make_shared<RecordingDelegate>(&timer);
        timer.setDelegate(delegate);
        timer.start();
    }
    void waitTicks(std::uint64_t n) {
        const auto target = timer.tickCount() + n;
        while (timer.tickCount() < target) std::this_thread::sleep_for(200us);
    }
    bool waitForExpiries(std::size_t n, std::chrono::milliseconds limit = 5s) {
        return delegate->expiries.waitFor(n, limit);
    }

    UsbSerialTimer timer{2ms};
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(UsbSerialTimerTest, ArmedForTheReplyTimeoutExpiresOnceAfter200Ticks) {
    // The ticks read on both sides of the arming bracket it, however long this thread is held up.
    const auto before = timer.tickCount();
    timer.setTimer(20000);
    const auto after = timer.tickCount();
    EXPECT_EQ(timer.timeoutCountMax(), 200u);
    ASSERT_TRUE(waitForExpiries(1));
    const auto expiredAt = delegate->snapshot()[0];
    // One tick takes the restart, 200 more count: 20.0 to 20.1 s at 100 ms a tick.
    EXPECT_GE(expiredAt - before, 201u);
    EXPECT_LE(expiredAt - after, 201u);
    EXPECT_FALSE(timer.isWatching());
    waitTicks(300);
    EXPECT_EQ(delegate->snapshot().size(), 1u);
}

TEST_F(UsbSerialTimerTest, RetryRestartsTheCount) {
    timer.setTimer(1000);  // 10 ticks
    waitTicks(7);
    const auto before = timer.tickCount();
    timer.retryTimer();
    const auto after = timer.tickCount();
    ASSERT_TRUE(waitForExpiries(1));
    const auto expiredAt = delegate->snapshot()[0];
    EXPECT_GE(expiredAt - before, 11u);
    EXPECT_LE(expiredAt - after, 11u);
}

TEST_F(UsbSerialTimerTest, SuspendStopsAndResumeContinuesTheCount) {
    timer.setTimer(10000);  // 100 ticks: room for a slow test thread before the suspension
    waitTicks(6);           // restart taken, at least 5 ticks counted
    timer.suspendTimer();
    waitTicks(60);
    EXPECT_TRUE(delegate->snapshot().empty());
    const auto before = timer.tickCount();
    timer.resumeTimer();
    const auto after = timer.tickCount();
    ASSERT_TRUE(waitForExpiries(1));
    const auto expiredAt = delegate->snapshot()[0];
    // Only what was left of the 100 ticks counts after the resume.
    EXPECT_LE(expiredAt - after, 95u);
    EXPECT_GE(expiredAt - before, 1u);
}

TEST_F(UsbSerialTimerTest, SuspendDropsAPendingRestart) {
    timer.setTimer(200);
    timer.suspendTimer();
    waitTicks(20);
    EXPECT_TRUE(delegate->snapshot().empty());
    EXPECT_FALSE(timer.isWatching());
}

TEST(UsbSerialTimerLifecycle, DeletedBeforeStartEndsWithoutATick) {
    UsbSerialTimer timer{1ms};
    timer.deleteTimer();
    timer.start();
    timer.join();
    EXPECT_EQ(timer.tickCount(), 0u);
}

TEST(UsbSerialTimerLifecycle, DeleteEndsARunningTimerPromptly) {
    UsbSerialTimer timer{1000ms};
    timer.start();
    const auto start = std::chrono::steady_clock::now();
    timer.deleteTimer();
    timer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// The owner of a timer may let it go from the expiry it is told about.
struct OwningDelegate : UsbSerialTimerDelegate {
    void usbSerialTimeout() override {
        timer.reset();
        done.store(true);
    }
    std::unique_ptr<UsbSerialTimer> timer;
    std::atomic<bool> done{false};
};

TEST(UsbSerialTimerLifecycle, DestroyedFromItsOwnExpiryTheThreadEndsWithoutTouchingIt) {
    auto delegate = std::make_shared<OwningDelegate>();
    delegate->timer = std::make_unique<UsbSerialTimer>(1ms);
    delegate->timer->setDelegate(delegate);
    delegate->timer->start();
    delegate->timer->setTimer(300);  // 3 ticks
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!delegate->done.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(delegate->done.load());
    // The detached thread must end on its own; the sanitizers watch what it reads meanwhile.
    std::this_thread::sleep_for(20ms);
}

TEST(UsbSerialTimerLifecycle, DefaultTickIsTheDesignedOne) {
    UsbSerialTimer timer;
    EXPECT_EQ(timer.tickLength(), 100ms);
}

}  // namespace
}  // namespace varnix
