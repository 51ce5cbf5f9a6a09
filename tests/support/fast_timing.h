#pragma once

#include <chrono>

#include "platform/timing.h"

namespace varnix::testsupport {

// The timing record the tests run under: every wait shortened by `factor`
// (3 ms serial ticks and worker passes at the default), downloads given time
// enough for a loaded sanitizer run, and the dialog polls and the screen fade
// cut to a few milliseconds. A test sets the few waits it needs otherwise.
inline platform::Timing fastTiming(double factor = 0.03) {
    using namespace std::chrono_literals;
    platform::Timing t = platform::scaledTiming(factor);
    t.dialogAnswerPoll = 2ms;
    t.dialogAnswerPollAsync = 1ms;
    t.downloadIdleTimeout = 1500ms;
    t.downloadTotalTimeout = 5s;
    t.firmwareDownloadTimeout = 5s;
    t.screenFadeDuration = 5ms;
    return t;
}

}  // namespace varnix::testsupport
