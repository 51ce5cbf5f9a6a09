#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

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

    bool isWatching() const { return watching_.load(); }
    // A setTimer or retryTimer not yet taken by a tick.
    bool isRestartPending() const { return reStartFlag_.load(); }
    std::uint32_t timeoutCountMax() const { return timeoutCountMax_.load(); }
    // Ticks taken since start (diagnostics and tests).
    std::uint64_t tickCount() const { return ticks_.load(); }
    std::chrono::milliseconds tickLength() const { return tick_; }

    static constexpr std::uint32_t msecLoop = 100;

private:
    void main();
    bool sleepOneTick();  // false once deleted

    std::chrono::milliseconds tick_;
    std::mutex delegateMutex_;
    std::weak_ptr<UsbSerialTimerDelegate> delegate_;
    std::atomic<std::uint32_t> timeoutCountMax_{0};
    std::atomic<bool> deleteFlag_{false};
    std::atomic<bool> reStartFlag_{false};
    std::atomic<bool> watching_{false};
    std::atomic<std::uint64_t> ticks_{0};
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
    std::thread thread_;
};

}  // namespace varnix
