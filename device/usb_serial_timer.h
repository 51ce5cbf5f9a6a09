#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/owned_thread.h"

namespace varnix {

class UsbSerialTimerDelegate {
public:
    virtual ~UsbSerialTimerDelegate() = default;
    // Called once per expiry, on the timer's thread.
    virtual void usbSerialTimeout() = 0;
};

// Reply timer: a thread that counts ticks while watching and tells its
// delegate once the armed number of ticks has passed. All operations only set
// flags; the thread notices them at its next tick.
class UsbSerialTimer {
public:
    // The tick length defaults to the timing record's serial timer tick.
    UsbSerialTimer();
    explicit UsbSerialTimer(std::chrono::milliseconds tick);
    ~UsbSerialTimer();  // ends and joins the thread
    UsbSerialTimer(const UsbSerialTimer&) = delete;
    UsbSerialTimer& operator=(const UsbSerialTimer&) = delete;

    void setDelegate(std::weak_ptr<UsbSerialTimerDelegate> delegate);

    void start();
    // Arms for `ms` milliseconds of the designed 100 ms tick (ms / 100 ticks).
    void setTimer(std::uint32_t ms);
    void retryTimer();
    void resumeTimer();
    void suspendTimer();
    void deleteTimer();
    // Waits for the thread to end (after deleteTimer). Never call from the timer's own thread.
    void join();

    bool isWatching() const { return state_->watching.load(); }
    // A setTimer or retryTimer not yet taken by a tick.
    bool isRestartPending() const { return state_->reStartFlag.load(); }
    std::uint32_t timeoutCountMax() const { return state_->timeoutCountMax.load(); }
    // Ticks taken since start (diagnostics and tests).
    std::uint64_t tickCount() const { return state_->ticks.load(); }
    std::chrono::milliseconds tickLength() const { return state_->tick; }

    static constexpr std::uint32_t msecLoop = 100;

private:
    // Shared with the thread, so that a timer destroyed from its own expiry
    // callback leaves the ending thread nothing freed to read.
    struct State {
        explicit State(std::chrono::milliseconds t) : tick(t) {}
        void main();
        bool sleepOneTick(std::chrono::steady_clock::time_point& deadline);  // false once deleted
        static constexpr int maxCatchUpTicks = 10;

        const std::chrono::milliseconds tick;
        std::mutex delegateMutex;
        std::weak_ptr<UsbSerialTimerDelegate> delegate;
        std::atomic<std::uint32_t> timeoutCountMax{0};
        std::atomic<bool> deleteFlag{false};
        std::atomic<bool> reStartFlag{false};
        std::atomic<bool> watching{false};
        std::atomic<std::uint64_t> ticks{0};
        std::mutex sleepMutex;
        std::condition_variable sleepWake;
    };

    std::shared_ptr<State> state_;
    platform::OwnedThread thread_;
};

}  // namespace varnix
