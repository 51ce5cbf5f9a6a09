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

bool UsbSerialTimer::State::sleepOneTick(std::chrono::steady_clock::time_point& deadline) {
    // Ticks fall on start + k × tick, so the time each tick takes does not add
    // up over the 200 ticks of a reply time-out; a tick that is late is taken
    // at once. After a stall of many ticks (the process was stopped) the count
    // goes on from now instead of running the missed ticks in a burst.
    deadline += tick;
    const auto now = std::chrono::steady_clock::now();
    if (now - deadline > maxCatchUpTicks * tick) {
        deadline = now;
    }
    std::unique_lock lock(sleepMutex);
    // A deletion wakes the sleep early so closing the port does not wait a tick.
    return !sleepWake.wait_until(lock, deadline, [this] { return deleteFlag.load(); });
}

void UsbSerialTimer::State::main() {
    if (deleteFlag.load()) {
        return;
    }
    std::uint32_t count = 0;
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
        if (!sleepOneTick(deadline)) {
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
