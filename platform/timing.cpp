/*
 * Keeps one process-wide timing record behind a mutex. Readers get a copy, so a later setTiming()
 * does not alter values they already hold.
 */
#include "platform/timing.h"

#include <algorithm>
#include <mutex>

namespace varnix::platform {
namespace {

// Created on first use, so it is ready even when another file's static initialiser asks for the
// timing.
std::mutex& timingMutex() {
    static std::mutex m;
    return m;
}

Timing& timingStorage() {
    static Timing t;
    return t;
}

template <typename D>
D scale(D d, double factor) {
    auto scaled = static_cast<typename D::rep>(static_cast<double>(d.count()) * factor);
    // The cast drops the fraction, and the floor of 1 keeps a wait from becoming zero: 250 ms at
    // 0.25 gives 62, while 1 ms at 0.25 gives 1.
    return D{std::max<typename D::rep>(1, scaled)};
}

}  // namespace

Timing timing() {
    std::lock_guard lock(timingMutex());
    return timingStorage();
}

void setTiming(const Timing& newTiming) {
    std::lock_guard lock(timingMutex());
    timingStorage() = newTiming;
}

// The old record is saved before the new one goes in. Nested objects must end in reverse order, or
// an outdated record is restored.
ScopedTiming::ScopedTiming(const Timing& t) : previous_(timing()) { setTiming(t); }
ScopedTiming::~ScopedTiming() { setTiming(previous_); }

// Scales the defaults, not the record in force, and installs nothing. A field not listed here
// would keep its default.
Timing scaledTiming(double factor) {
    Timing t;
    t.serialTimerTick = scale(t.serialTimerTick, factor);
    t.portCloseStep = scale(t.portCloseStep, factor);
    t.portCloseFinalStep = scale(t.portCloseFinalStep, factor);
    t.portCloseLimit = scale(t.portCloseLimit, factor);
    t.serialRequestTimeout = scale(t.serialRequestTimeout, factor);
    t.threadLoopInterval = scale(t.threadLoopInterval, factor);
    t.updateStartDelay = scale(t.updateStartDelay, factor);
    t.quietStateWaitStep = scale(t.quietStateWaitStep, factor);
    t.quietStateWaitLimit = scale(t.quietStateWaitLimit, factor);
    t.transferPoll = scale(t.transferPoll, factor);
    t.lensResetPause = scale(t.lensResetPause, factor);
    t.adapterResetPause = scale(t.adapterResetPause, factor);
    t.downloadIdleTimeout = scale(t.downloadIdleTimeout, factor);
    t.downloadTotalTimeout = scale(t.downloadTotalTimeout, factor);
    t.firmwareDownloadTimeout = scale(t.firmwareDownloadTimeout, factor);
    t.dialogAnswerPoll = scale(t.dialogAnswerPoll, factor);
    t.dialogAnswerPollAsync = scale(t.dialogAnswerPollAsync, factor);
    t.progressPanelHidePause = scale(t.progressPanelHidePause, factor);
    t.dialogPlacementWait = scale(t.dialogPlacementWait, factor);
    t.screenFadeDuration = scale(t.screenFadeDuration, factor);
    return t;
}

}  // namespace varnix::platform
