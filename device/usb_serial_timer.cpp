#include "device/usb_serial_timer.h"

#include "platform/timing.h"

namespace varnix {

UsbSerialTimer::UsbSerialTimer() : UsbSerialTimer(platform::timing().serialTimerTick) {}

UsbSerialTimer::UsbSerialTimer(std::chrono::milliseconds tick) : state_(std::make_shared<State>(tick)) {}

UsbSerialTimer::~UsbSerialTimer() {
    deleteTimer();
    // Destroyed from its own callback, the thread is let go: the loop ends on the shared flag.
    thread_.joinOrDetach();
}

void UsbSerialTimer::setDelegate(std::weak_ptr<UsbSerialTimerDelegate> delegate) {
    std::lock_guard lock(state_->delegateMutex);
    state_->delegate = std::move(delegate);
}

void UsbSerialTimer::start() {
    thread_.start([state = state_] { state->main(); });
}

void UsbSerialTimer::setTimer(std::uint32_t ms) {
    state_->timeoutCountMax.store(ms / msecLoop);
    state_->reStartFlag.store(true);
}

void UsbSerialTimer::retryTimer() { state_->reStartFlag.store(true); }

void UsbSerialTimer::resumeTimer() { state_->watching.store(true); }

void UsbSerialTimer::suspendTimer() {
    state_->reStartFlag.store(false);
    state_->watching.store(false);
}

void UsbSerialTimer::deleteTimer() {
    {
        std::lock_guard lock(state_->sleepMutex);
        state_->deleteFlag.store(true);
    }
    state_->sleepWake.notify_all();
}

void UsbSerialTimer::join() { thread_.join(); }

bool UsbSerialTimer::State::sleepOneTick() {
    std::unique_lock lock(sleepMutex);
    // A deletion wakes the sleep early so closing the port does not wait a tick.
    return !sleepWake.wait_for(lock, tick, [this] { return deleteFlag.load(); });
}

void UsbSerialTimer::State::main() {
    if (deleteFlag.load()) {
        return;
    }
    std::uint32_t count = 0;
    for (;;) {
        if (!sleepOneTick()) {
            return;
        }
        ticks.fetch_add(1);
        if (reStartFlag.exchange(false)) {
            watching.store(true);
            count = 0;
        } else if (watching.load()) {
            count += 1;
            if (count >= timeoutCountMax.load()) {
                watching.store(false);
                std::shared_ptr<UsbSerialTimerDelegate> target;
                {
                    std::lock_guard lock(delegateMutex);
                    target = delegate.lock();
                }
                if (target) {
                    target->usbSerialTimeout();
                }
            }
        }
        if (deleteFlag.load()) {
            return;
        }
    }
}

}  // namespace varnix
