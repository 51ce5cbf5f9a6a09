/*
 * Supplies the wall-clock time, which a ScopedClock can replace under a shared mutex, along with
 * local-time formatting and sleeping.
 */
#include "platform/clock.h"

#include <ctime>
#include <mutex>
#include <thread>

namespace varnix::platform {
namespace {

std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}

WallClock& clockStorage() {
    static WallClock c;
    return c;
}

}  // namespace

std::chrono::system_clock::time_point now() {
    std::lock_guard lock(clockMutex());
    // The installed clock runs with the mutex held, so it must not call now() or create a
    // ScopedClock.
    const auto& c = clockStorage();
    return c ? c() : std::chrono::system_clock::now();
}

ScopedClock::ScopedClock(WallClock clock) {
    std::lock_guard lock(clockMutex());
    // Nested clocks must end in reverse order, since each puts back what it found here.
    previous_ = std::move(clockStorage());
    clockStorage() = std::move(clock);
}

ScopedClock::~ScopedClock() {
    std::lock_guard lock(clockMutex());
    clockStorage() = std::move(previous_);
}

std::string formatLocalTime(std::chrono::system_clock::time_point t, const char* pattern) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[128];
    // strftime returns 0 when the text and its terminator do not fit in 128 bytes; the result is
    // then empty.
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &local);
    return std::string(buffer, n);
}

void sleepFor(std::chrono::microseconds d) {
    if (d.count() > 0) {
        std::this_thread::sleep_for(d);
    }
}

}  // namespace varnix::platform
