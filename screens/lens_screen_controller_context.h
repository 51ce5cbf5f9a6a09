// LensScreenControllerContext: the lens screen's context answered by its controller; a class without widgets.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "device/usb_serial_thread.h"
#include "screens/lens_screen_context.h"
#include "screens/lens_screen_controller.h"

namespace varnix {

// What the file commands and the update offer ask of the lens screen, answered
// by its controller. The controller is held weakly: the offer may still run on a
// download's or an answer's thread after the screen went, and then finds the
// worker thread's state only; its alerts still show.
class LensScreenControllerContext : public LensScreenContext {
public:
    // Opens the lens's update window on the main thread.
    using UpdateWindowOpener =
        std::function<void(const LensFirmwareTarget& target, const std::shared_ptr<UpdateResultDelegate>& resultDelegate)>;

    // `alerts`: the alert members of the controller's services (the same presenter).
    LensScreenControllerContext(UsbSerialThread& thread, const LensScreenController::Services& alerts,
                                UpdateWindowOpener openUpdateWindow);

    void attach(const std::shared_ptr<LensScreenController>& controller);

    ApplicationState requestedState() const override { return thread_.appNewState(); }
    void requestState(ApplicationState state) override { thread_.setAppNewState(state); }
    ProcessingErrorType processingErr() const override { return thread_.processingErr(); }
    void setProcessingErr(ProcessingErrorType error) override { thread_.setProcessingErr(error); }

    bool isConnectView() const override;
    void applyReturnRule() override;
    void processingErrorDialog() override;
    void sendWritePulse() override;
    void sendControlPulse() override;
    DialogResponse showAlert(DialogId id, const std::optional<QString>& reason) override;
    void showAlertAsync(DialogId id, std::function<void(DialogResponse)> onAnswer) override;
    void showDialogView(DialogViewId id) override;
    void hideDialogView() override;
    void setFirmwareVersionLabel(const QString& text) override;
    void openUpdateWindow(const LensFirmwareTarget& target,
                          const std::shared_ptr<UpdateResultDelegate>& resultDelegate) override;

private:
    std::shared_ptr<LensScreenController> controller() const;

    UsbSerialThread& thread_;
    const std::function<DialogResponse(DialogId, const AlertDetail&)> showAlert_;
    const std::function<void(DialogId, const AlertDetail&, AlertAnswerHandler)> showAlertAsync_;
    const UpdateWindowOpener openUpdateWindow_;
    mutable std::mutex mutex_;
    std::weak_ptr<LensScreenController> controller_;
};

}  // namespace varnix
