// LensScreenContext: what the file commands and the update offer ask of the lens screen; no widgets.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/application_state.h"
#include "firmware/fw_update_types.h"
#include "shell/dialog_id.h"

namespace varnix {

// What the update window needs to update the connected lens, read when it opens.
struct LensFirmwareTarget {
    std::string mountCode;  // the adapter's "E0", "N0", "S0"
    std::string modelName;  // the lens's model name
    std::string version;    // the server's firmware version
    std::string decodeKey;  // the server's decryption key

    bool operator==(const LensFirmwareTarget&) const = default;
};

// What the lens screen's file commands and its lens update offer ask of the
// lens screen. The lens screen implements it; tests use a fake.
//
// Threads: the operations marked "any thread" are called from the main thread,
// from the USB worker thread or from the downloader's callback threads; the
// others only on the main thread.
class LensScreenContext {
public:
    virtual ~LensScreenContext() = default;

    // ---- USB worker thread (any thread)
    virtual ApplicationState requestedState() const = 0;
    virtual void requestState(ApplicationState state) = 0;
    virtual ProcessingErrorType processingErr() const = 0;
    virtual void setProcessingErr(ProcessingErrorType error) = 0;

    // ---- The screen's own state (any thread)
    virtual bool isConnectView() const = 0;
    // The ending of a command that shows nothing of its own: lensInfo with no
    // processing error, otherwise isConnectView false and lensDisconnect or portReopen.
    virtual void applyReturnRule() = 0;
    // The error alert for the processing error (waiting for its answer), isConnectView
    // false and the recovery state; nothing without a processing error.
    virtual void processingErrorDialog() = 0;

    // ---- Pulses (any thread; from another thread they are queued and not awaited)
    virtual void sendWritePulse() = 0;
    virtual void sendControlPulse() = 0;

    // ---- Alerts (shell/alert_presenter.h): showAlert from any thread, holding a
    // thread other than the main thread until the answer; showAlertAsync returns at
    // once and hands the answer to `onAnswer` on a global-queue thread.
    virtual DialogResponse showAlert(DialogId id, const std::optional<QString>& reason = std::nullopt) = 0;
    virtual void showAlertAsync(DialogId id, std::function<void(DialogResponse)> onAnswer) = 0;

    // ---- Progress panel. showDialogView on the main thread runs the panel
    // modally and returns once it was stopped (from another thread it is queued);
    // hideDialogView, from the thread that has the outcome, waits the panel's pause,
    // stops the run and queues the closing of the window.
    virtual void showDialogView(DialogViewId id) = 0;
    virtual void hideDialogView() = 0;

    // ---- Header and update window (main thread)
    virtual void setFirmwareVersionLabel(const QString& text) = 0;
    // Opens the lens's update window (stays on top, not modal) whose outcome goes
    // to `resultDelegate`; the caller has requested firmwareUpdate first.
    virtual void openUpdateWindow(const LensFirmwareTarget& target,
                                  const std::shared_ptr<UpdateResultDelegate>& resultDelegate) = 0;
};

}  // namespace varnix
