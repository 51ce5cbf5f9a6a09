// The reply timer at its designed 100 ms tick: how long after setTimer(20000)
// the time-out comes. The design allows 20.0 to 20.1 s (the restart waits for
// the next tick, then 200 ticks); anything past 20.1 s is drift.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "device/usb_serial_timer.h"

namespace varnix {
namespace {

using Clock = std::chrono::steady_clock;

class ExpiryClock : public UsbSerialTimerDelegate {
public:
    void usbSerialTimeout() override {
        std::lock_guard lock(mutex_);
        expired_ = Clock::now();
        changed_.notify_all();
    }
    Clock::time_point wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return expired_.has_value(); });
        const auto at = *expired_;
        expired_.reset();
        return at;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> expired_;
};

void BM_ReplyTimeoutOfTwentySeconds(benchmark::State& state) {
    auto expiry = std::make_shared<ExpiryClock>();
    UsbSerialTimer timer(std::chrono::milliseconds(UsbSerialTimer::msecLoop));
    timer.setDelegate(expiry);
    timer.start();
    double shortest = 1e9;
    double longest = 0;
    double sum = 0;
    int armed = 0;
    for (auto _ : state) {
        // Arm at a different point within a tick each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(37 * armed % 100));
        const auto start = Clock::now();
        timer.setTimer(20000);
        const double seconds = std::chrono::duration<double>(expiry->wait() - start).count();
        state.SetIterationTime(seconds);
        shortest = std::min(shortest, seconds);
        longest = std::max(longest, seconds);
        sum += seconds;
        ++armed;
    }
    state.counters["timeout_min_s"] = shortest;
    state.counters["timeout_max_s"] = longest;
    state.counters["timeout_mean_s"] = sum / armed;
    state.counters["design_max_s"] = 20.1;
    timer.deleteTimer();
    timer.join();
}
BENCHMARK(BM_ReplyTimeoutOfTwentySeconds)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
