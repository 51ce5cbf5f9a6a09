/*
 * Plays the part of the two screens towards a UsbSerialThread: each report is answered on
 * Road::screens by asking for the next state, passed to the test's hook and then recorded. The
 * start-up side leads from adapterInfo through lensMountCheck and lensConnect to lensInfo and
 * idle. An adjustDataRead report hands over to the lens screen; a lensInfo error there, or
 * stateTransiton, hands back. The flags, the transition count and the hook share mutex_, while the
 * recorder has its own lock.
 */
#include "tests/support/usb_thread_road.h"

#include <algorithm>
#include <thread>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"

namespace varnix::testsupport {

ScreenRoadDelegate::ScreenRoadDelegate(Road road, UsbSerialThread& thread) : thread_(thread), road_(road) {}

void ScreenRoadDelegate::stateTransiton() {
    std::lock_guard lock(mutex_);
    ++transitions_;
    lensScreen_ = false;  // the lens screen hands back to the start-up screen
}

void ScreenRoadDelegate::usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                               const std::optional<CommDataFormat>& recvData) {
    // The thread's states are read before a screen answers, so the report does not show the state
    // this answer asks for.
    ThreadReport r{appState, errorCode, recvData, thread_.appState(), thread_.appNewState(),
                   std::chrono::steady_clock::now()};
    if (road_ == Road::screens) {
        lensScreenShown() ? lensScreen(r) : startupScreen(r);
    }
    std::function<void(const ThreadReport&)> hook;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the hook runs without mutex_ held: it may call lensScreenShown() or
        // setAfterReport(), which take the same lock.
        hook = afterReport_;
    }
    if (hook) hook(r);
    // Recorded last, so a test woken by waitForReport finds the answer given and the hook
    // finished.
    reports_.record(std::move(r));
}

void ScreenRoadDelegate::startupScreen(const ThreadReport& r) {
    const bool ok = r.error == UsbThreadErrorCode::none;
    switch (r.state) {
        case ApplicationState::adapterInfo:
        case ApplicationState::adapterInfoAfterReopen:
            if (ok && r.packet) {
                if (auto info = r.packet->toAdapterBasicInfo()) {
                    AdapterBasicInfo::setShared(*info);
                    thread_.setAppNewState(ApplicationState::lensMountCheck);
                }
            }
            break;
        case ApplicationState::lensMountCheck:
            if (ok) thread_.setAppNewState(ApplicationState::lensConnect);
            break;
        case ApplicationState::lensConnect:
            if (ok && UsbSerialThread::replyFirstByteIsOne(r.packet)) {
                std::lock_guard lock(mutex_);
                // Cleared before lensInfo is asked for, so that the first good report after this
                // connect is taken in.
                lensInfoSeenAfterConnect_ = false;
                thread_.setAppNewState(ApplicationState::lensInfo);
            } else {
                thread_.setWaitNotAdhesion(true);
                thread_.setAppNewState(ApplicationState::lensMountCheck);
            }
            break;
        case ApplicationState::lensInfo: {
            if (!ok || !r.packet) {
                thread_.setWaitNotAdhesion(true);
                thread_.setAppNewState(ApplicationState::lensDisconnect);
                break;
            }
            {
                std::lock_guard lock(mutex_);
                // Leaves the whole switch: a second good lensInfo report after one connect changes
                // neither the state nor the shared records. A failed one has gone to
                // lensDisconnect above, whatever the flag says.
                if (lensInfoSeenAfterConnect_) break;
                lensInfoSeenAfterConnect_ = true;
            }
            thread_.setAppNewState(ApplicationState::idle);
            if (auto lens = r.packet->toLensBasicInfo()) {
                LensBasicInfo::setShared(*lens);
                // These defaults are what adjustDataRead falls back on when it gets no settings.
                LensAdjustData::factoryDefault().update(
                    [&](LensAdjustData& d) { return d.adoptLensLimiterDefaults(*lens); });
            }
            break;
        }
        case ApplicationState::adjustDataRead: {
            std::optional<LensAdjustData> read;
            if (r.error == UsbThreadErrorCode::none && r.packet) read = r.packet->toLensAdjustData();
            // A failed or unreadable reply still opens the lens screen, with the factory defaults;
            // the range correction runs on either source before the settings become the working
            // ones.
            LensAdjustData settings = read ? *read : LensAdjustData::factoryDefault().get();
            settings.correctLensAdjustValueRange();
            LensAdjustData::working().set(settings);
            thread_.setAppNewState(ApplicationState::lensInfoReread);
            std::lock_guard lock(mutex_);
            lensScreen_ = true;
            break;
        }
        case ApplicationState::lensDisconnect:
            thread_.setAppNewState(ApplicationState::lensMountCheck);
            break;
        default:
            break;
    }
}

void ScreenRoadDelegate::lensScreen(const ThreadReport& r) {
    switch (r.state) {
        case ApplicationState::adjustDataWrite:
            // The choice rests on the thread's processing error, not on the report's own error
            // code.
            thread_.setAppNewState(thread_.processingErr() == ProcessingErrorType::adapterConnectError
                                       ? ApplicationState::portReopen
                                       : ApplicationState::lensInfo);
            break;
        case ApplicationState::lensInfo:
            if (r.error == UsbThreadErrorCode::none) break;
            if (r.error == UsbThreadErrorCode::overCurrent) {
                thread_.setAppNewState(ApplicationState::lensInfoReread);
                thread_.setWaitNotAdhesion(true);
            }
            {
                std::lock_guard lock(mutex_);
                lensScreen_ = false;
            }
            // With lensScreen_ now false, the lensDisconnect report goes to startupScreen, which
            // asks for lensMountCheck; this function has no case for it.
            thread_.setAppNewState(ApplicationState::lensDisconnect);
            break;
        default:
            break;
    }
}

std::vector<ThreadReport> ScreenRoadDelegate::reports() const { return reports_.snapshot(); }

std::vector<ThreadReport> ScreenRoadDelegate::reportsOf(ApplicationState state) const {
    std::vector<ThreadReport> out;
    for (const auto& r : reports()) {
        if (r.state == state) out.push_back(r);
    }
    return out;
}

int ScreenRoadDelegate::stateTransitions() const {
    std::lock_guard lock(mutex_);
    return transitions_;
}

bool ScreenRoadDelegate::lensScreenShown() const {
    std::lock_guard lock(mutex_);
    return lensScreen_;
}

bool ScreenRoadDelegate::waitFor(const std::function<bool(const std::vector<ThreadReport>&)>& done,
                                 std::chrono::milliseconds limit) const {
    return reports_.waitFor(done, limit);
}

bool ScreenRoadDelegate::waitForReport(ApplicationState state, std::chrono::milliseconds limit,
                                       std::size_t count) const {
    // Counts over the list it is handed, since reportsOf would lock the recorder again. Reports
    // from before the call count too: with two of a state recorded, a count of 2 returns at once
    // and 3 waits for another.
    return waitFor(
        [&](const std::vector<ThreadReport>& all) {
            return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const ThreadReport& r) {
                       return r.state == state;
                   })) >= count;
        },
        limit);
}

void ScreenRoadDelegate::setAfterReport(std::function<void(const ThreadReport&)> hook) {
    std::lock_guard lock(mutex_);
    afterReport_ = std::move(hook);
}

// Polls, for conditions that wake nobody when they change. The condition is tested ahead of the
// deadline, so even a zero limit tests it once.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace varnix::testsupport
