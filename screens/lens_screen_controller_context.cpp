/*
 * Answers the lens screen's context interface by passing calls on to a controller that is held
 * weakly. A forwarded call first takes a strong reference through controller() and does nothing,
 * or reports false, once the controller is gone or before attach() has supplied one. Alerts and
 * the update window take another way: they use functions copied at construction, so they work
 * without a controller.
 */
#include "screens/lens_screen_controller_context.h"

namespace varnix {

LensScreenControllerContext::LensScreenControllerContext(UsbSerialThread& thread,
                                                         const LensScreenController::Services& alerts,
                                                         UpdateWindowOpener openUpdateWindow)
    : thread_(thread),
      showAlert_(alerts.showAlert),
      showAlertAsync_(alerts.showAlertAsync),
      openUpdateWindow_(std::move(openUpdateWindow)) {}

void LensScreenControllerContext::attach(const std::shared_ptr<LensScreenController>& controller) {
    std::lock_guard lock(mutex_);
    controller_ = controller;
}

// False also stands for a controller that is gone, which makes the update offer's answer handlers
// stop without requesting anything.
bool LensScreenControllerContext::isConnectView() const {
    const auto c = controller();
    return c != nullptr && c->isConnectView();
}

void LensScreenControllerContext::applyReturnRule() {
    if (const auto c = controller()) c->applyReturnRule();
}

void LensScreenControllerContext::processingErrorDialog() {
    if (const auto c = controller()) c->processingErrorDialog();
}

void LensScreenControllerContext::sendWritePulse() {
    if (const auto c = controller()) c->notificationGetAdjustData();
}

void LensScreenControllerContext::sendControlPulse() {
    if (const auto c = controller()) c->notificationSetControl();
}

// Without an alert presenter every alert counts as declined, as on the controller.
DialogResponse LensScreenControllerContext::showAlert(DialogId id, const std::optional<QString>& reason) {
    return showAlert_ ? showAlert_(id, reason) : DialogResponse::no;
}

void LensScreenControllerContext::showAlertAsync(DialogId id, std::function<void(DialogResponse)> onAnswer) {
    if (!showAlertAsync_) {
        // The answer comes before this call returns, on the caller's own thread, so a caller must
        // have its state in order before asking.
        onAnswer(DialogResponse::no);
        return;
    }
    showAlertAsync_(id, std::nullopt,
                    [onAnswer = std::move(onAnswer)](DialogId, DialogResponse answer) { onAnswer(answer); });
}

void LensScreenControllerContext::showDialogView(DialogViewId id) {
    if (const auto c = controller()) c->showDialogView(id);
}

void LensScreenControllerContext::hideDialogView() {
    if (const auto c = controller()) c->hideDialogView();
}

void LensScreenControllerContext::setFirmwareVersionLabel(const QString& text) {
    if (const auto c = controller()) c->setFirmwareVersionText(text);
}

void LensScreenControllerContext::openUpdateWindow(const LensFirmwareTarget& target,
                                                   const std::shared_ptr<UpdateResultDelegate>& resultDelegate) {
    if (openUpdateWindow_) {
        openUpdateWindow_(target, resultDelegate);
    }
}

// The mutex covers only the promotion to a strong reference. Callers use the result after it is
// released, so a long controller call never blocks attach(), and the reference keeps the
// controller alive until that call ends.
std::shared_ptr<LensScreenController> LensScreenControllerContext::controller() const {
    std::lock_guard lock(mutex_);
    return controller_.lock();
}

}  // namespace varnix
