#pragma once

#include <chrono>

namespace varnix::platform {

// Every wait, tick and time-out of the system in one place. The defaults are
// the designed values; tests install shorter ones so the suite stays fast.
struct Timing {
    using Ms = std::chrono::milliseconds;
    using Us = std::chrono::microseconds;

    // Serial link
    // The reply time-out is 200 ticks of this (20 000 ms at the designed tick).
    Ms serialTimerTick{100};
    Ms portCloseStep{10};             // close: wait for the port to report closed
    Ms portCloseFinalStep{1000};      // close: longer wait once the short ones ran out
    Ms portCloseLimit{3000};          // close: give up after this
    Ms serialRequestTimeout{5000};    // a write to the port must be through within this

    // USB worker thread
    Us threadLoopInterval{100000};    // one pass of the worker loop

    // Firmware update
    Ms updateStartDelay{500};         // before the reachability check
    Ms quietStateWaitStep{100};       // waiting for the worker thread to go quiet
    Ms quietStateWaitLimit{60000};    // give up waiting for the quiet state
    Us transferPoll{10000};           // transfer thread's reply polling
    Ms lensResetPause{1000};
    Ms adapterResetPause{10000};

    // Server access
    Ms downloadIdleTimeout{5000};
    Ms downloadTotalTimeout{60000};
    Ms firmwareDownloadTimeout{180000};

    // Dialogs
    Ms dialogAnswerPoll{1000};        // a worker thread waiting for an alert's answer
    Ms dialogAnswerPollAsync{10};     // the non-blocking form on a global queue
    Ms progressPanelHidePause{2000};  // the progress panel stays up at least this long
    Ms dialogPlacementWait{1000};     // an alert waits this long at most for its window to be placed

    // Main window
    Ms screenFadeDuration{250};       // cross-fade between the start-up and the lens screen
};

// The timing record in force. Safe to read from any thread.
Timing timing();

// Replace the timing record (tests). Threads pick the new values up at their next wait.
void setTiming(const Timing& newTiming);

// Installs a timing record for the lifetime of the object and restores the previous one.
class ScopedTiming {
public:
    explicit ScopedTiming(const Timing& t);
    ~ScopedTiming();
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    Timing previous_;
};

// A timing record with every wait shortened by the given factor (at least 1 µs / 1 ms).
Timing scaledTiming(double factor);

}  // namespace varnix::platform
