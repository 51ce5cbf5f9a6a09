#include "device/usb_serial_timer.h"

#include "platform/timing.h"

namespace varnix {

UsbSerialTimer::UsbSerialTimer() : UsbSerialTimer(platform::timing().serialTimerTick) {}

UsbSerialTimer::UsbSerialTimer(std::chrono::milliseconds tick) : tick_(tick) {}

UsbSerialTimer::~UsbSerialTimer() {
    deleteTimer();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    } else if (thread_.joinable()) {
        thread_.detach();  // destroyed from its own callback: the loop ends on the flag
    }
}

void UsbSerialTimer::setDelegate(std::weak_ptr<UsbSerialTimerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void UsbSerialTimer::start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { main(); });
    }
}

void UsbSerialTimer::setTimer(std::uint32_t ms) {
    timeoutCountMax_.store(ms / msecLoop);
    reStartFlag_.store(true);
}

void UsbSerialTimer::retryTimer() { reStartFlag_.store(true); }

void UsbSerialTimer::resumeTimer() { watching_.store(true); }

void UsbSerialTimer::suspendTimer() {
    reStartFlag_.store(false);
    watching_.store(false);
}

void UsbSerialTimer::deleteTimer() {
    {
        std::lock_guard lock(sleepMutex_);
        deleteFlag_.store(true);
    }
    sleepWake_.notify_all();
}

void UsbSerialTimer::join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

bool UsbSerialTimer::sleepOneTick() {
    std::unique_lock lock(sleepMutex_);
    // A deletion wakes the sleep early so closing the port does not wait a tick.
    return !sleepWake_.wait_for(lock, tick_, [this] { return deleteFlag_.load(); });
}

void UsbSerialTimer::main() {
    if (deleteFlag_.load()) {
        return;
    }
    std::uint32_t count = 0;
    for (;;) {
        if (!sleepOneTick()) {
            return;
        }
        ticks_.fetch_add(1);
        if (reStartFlag_.exchange(false)) {
            watching_.store(true);
            count = 0;
        } else if (watching_.load()) {
            count += 1;
            if (count >= timeoutCountMax_.load()) {
                watching_.store(false);
                std::shared_ptr<UsbSerialTimerDelegate> delegate;
                {
                    std::lock_guard lock(delegateMutex_);
                    delegate = delegate_.lock();
                }
                if (delegate) {
                    delegate->usbSerialTimeout();
                }
            }
        }
        if (deleteFlag_.load()) {
            return;
        }
    }
}

}  // namespace varnix
