#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace varnix::platform {

// Wall-clock source for the texts that carry the time (log lines, file dates).
// Tests fix it so that those texts can be compared byte for byte.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

std::chrono::system_clock::time_point now();

// Installs a clock for the lifetime of the object (tests); restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(WallClock clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    WallClock previous_;
};

// Local time of `t` formatted with strftime-style `pattern`.
std::string formatLocalTime(std::chrono::system_clock::time_point t, const char* pattern);

// Sleeps the calling thread; a zero or negative duration returns at once.
void sleepFor(std::chrono::microseconds d);

}  // namespace varnix::platform
