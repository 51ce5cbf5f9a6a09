#include "screens/lens_screen_assembly.h"

#include <QPointer>
#include <mutex>

#include "screens/adjust_file_commands.h"
#include "screens/lens_screen_context.h"
#include "screens/lens_screen_widget.h"
#include "screens/lens_update_offer.h"
#include "screens/lens_update_window.h"
#include "shell/alert_presenter.h"

namespace varnix {
namespace {

// What the file commands and the update offer ask of the lens screen, answered
// by its controller. The controller is held weakly: the offer may still run on a
// download's or an answer's thread after the screen went, and then finds the
// worker thread's state only.
class ControllerContext : public LensScreenContext {
public:
    explicit ControllerContext(UsbSerialThread& thread) : thread_(thread) {}

    void attach(const std::shared_ptr<LensScreenController>& controller) {
        std::lock_guard lock(mutex_);
        controller_ = controller;
    }

    ApplicationState requestedState() const override { return thread_.appNewState(); }
    void requestState(ApplicationState state) override { thread_.setAppNewState(state); }
    ProcessingErrorType processingErr() const override { return thread_.processingErr(); }
    void setProcessingErr(ProcessingErrorType error) override { thread_.setProcessingErr(error); }

    bool isConnectView() const override {
        const auto c = controller();
        return c != nullptr && c->isConnectView();
    }
    void applyReturnRule() override {
        if (const auto c = controller()) c->applyReturnRule();
    }
    void processingErrorDialog() override {
        if (const auto c = controller()) c->processingErrorDialog();
    }
    void sendWritePulse() override {
        if (const auto c = controller()) c->notificationGetAdjustData();
    }
    void sendControlPulse() override {
        if (const auto c = controller()) c->notificationSetControl();
    }
    DialogResponse showAlert(DialogId id, const std::optional<QString>& reason) override {
        return varnix::showAlert(id, reason);
    }
    void showAlertAsync(DialogId id, std::function<void(DialogResponse)> onAnswer) override {
        varnix::showAlertAsync(id, std::nullopt,
                               [onAnswer = std::move(onAnswer)](DialogId, DialogResponse answer) { onAnswer(answer); });
    }
    void showDialogView(DialogViewId id) override {
        if (const auto c = controller()) c->showDialogView(id);
    }
    void hideDialogView() override {
        if (const auto c = controller()) c->hideDialogView();
    }
    void setFirmwareVersionLabel(const QString& text) override {
        if (const auto c = controller()) c->setFirmwareVersionText(text);
    }
    void openUpdateWindow(const LensFirmwareTarget& target,
                          const std::shared_ptr<UpdateResultDelegate>& resultDelegate) override {
        // The window owns itself and closes when its update has ended; it opens
        // over the window the dialogs belong to.
        windowUpdate_ = openLensUpdateWindow(target, resultDelegate, dialogParentWindow());
    }

private:
    std::shared_ptr<LensScreenController> controller() const {
        std::lock_guard lock(mutex_);
        return controller_.lock();
    }

    UsbSerialThread& thread_;
    mutable std::mutex mutex_;
    std::weak_ptr<LensScreenController> controller_;
    QPointer<UpdateWindow> windowUpdate_;  // main thread only
};

}  // namespace

std::unique_ptr<QWidget> makeLensScreen() {
    return makeLensScreen([](QWidget* dialogParent) -> std::unique_ptr<AdjustFileChooser> {
        return std::make_unique<QtAdjustFileChooser>(dialogParent);
    });
}

std::unique_ptr<QWidget> makeLensScreen(AdjustFileChooserFactory choosers) {
    auto context = std::make_shared<ControllerContext>(UsbSerialThread::shared());
    auto offer = LensUpdateOffer::make(context);
    // The file dialogs are modal to the screen, which exists once the hooks can run.
    auto dialogParent = std::make_shared<QPointer<QWidget>>();
    auto files = std::make_shared<std::unique_ptr<AdjustFileCommands>>();
    auto fileCommands = [context, dialogParent, files, choosers = std::move(choosers)]() -> AdjustFileCommands& {
        if (!*files) *files = AdjustFileCommands::make(*context, choosers(dialogParent->data()));
        return **files;
    };

    LensScreenHooks hooks;
    hooks.loadFile = [fileCommands] { fileCommands().openFile(); };
    hooks.saveFile = [fileCommands] { fileCommands().saveFile(); };
    hooks.checkFwUpdate = [offer] { offer->checkForUpdate(); };
    // The offer decides the whole first showing: its offer, or the first request.
    hooks.automaticUpdateOffer = [offer] {
        offer->viewDidAppear();
        return true;
    };
    hooks.startLensFwUpdate = [offer] { offer->startLensFwUpdate(FwUpdateTarget::lens); };
    hooks.setLensFwVersion = [offer] { offer->setLensFwVersion(); };
    hooks.downloadFinished = [offer](DownloadType type, const std::optional<std::vector<std::uint8_t>>& data,
                                     const std::optional<platform::Error>& error) {
        offer->downloadFinished(type, data, error);
    };

    auto screen = LensScreenWidget::make(std::move(hooks));
    context->attach(screen->controller());
    *dialogParent = screen.get();
    return screen;
}

}  // namespace varnix
