#pragma once

// A stand-in for the screens that receive the USB worker thread's reports.
// It records every report and state transition, and (unless told to stay
// passive) requests the next state the way the start-up screen does until the
// settings were read, then the way the lens screen does.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "device/usb_serial_thread.h"
#include "tests/support/recorder.h"

namespace varnix::testsupport {

struct ThreadReport {
    ApplicationState state = ApplicationState::adapterInfo;
    UsbThreadErrorCode error = UsbThreadErrorCode::none;
    std::optional<CommDataFormat> packet;
    ApplicationState appStateSeen = ApplicationState::adapterInfo;     // thread's appState during the call
    ApplicationState appNewStateSeen = ApplicationState::adapterInfo;  // and its request
    std::chrono::steady_clock::time_point at;
};

class ScreenRoadDelegate : public UsbSerialThreadDelegate {
public:
    enum class Road {
        passive,  // records only
        screens,  // start-up screen, then lens screen after the settings were read
    };

    explicit ScreenRoadDelegate(Road road = Road::screens, UsbSerialThread& thread = UsbSerialThread::shared());

    void stateTransiton() override;
    void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                               const std::optional<CommDataFormat>& recvData) override;

    std::vector<ThreadReport> reports() const;
    std::vector<ThreadReport> reportsOf(ApplicationState state) const;
    int stateTransitions() const;
    // True once the lens screen took over (after the settings were read).
    bool lensScreenShown() const;

    // Wait until `done` holds over the reports; false when the limit ran out.
    bool waitFor(const std::function<bool(const std::vector<ThreadReport>&)>& done,
                 std::chrono::milliseconds limit) const;
    bool waitForReport(ApplicationState state, std::chrono::milliseconds limit, std::size_t count = 1) const;

    // Called at the end of every report (after the road's own handling), on the worker thread.
    void setAfterReport(std::function<void(const ThreadReport&)> hook);

private:
    void startupScreen(const ThreadReport& r);
    void lensScreen(const ThreadReport& r);

    UsbSerialThread& thread_;
    Road road_;
    // Recorded once the road has handled a report, so a waiter sees its requests made.
    Recorder<ThreadReport> reports_;
    mutable std::mutex mutex_;  // the road's own state below
    int transitions_ = 0;
    bool lensScreen_ = false;
    bool lensInfoSeenAfterConnect_ = false;
    std::function<void(const ThreadReport&)> afterReport_;
};

// Waits until `done()` is true, polling; false when the limit ran out.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace varnix::testsupport
