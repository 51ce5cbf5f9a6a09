#include "screens/lens_screen_assembly.h"

#include <QPointer>

#include "screens/lens_screen_controller_context.h"
#include "screens/lens_screen_services.h"
#include "screens/lens_screen_widget.h"
#include "screens/lens_update_window.h"
#include "screens/qt_adjust_file_chooser.h"
#include "shell/alert_presenter.h"

namespace varnix {

std::unique_ptr<QWidget> makeLensScreen() {
    return makeLensScreen([](QWidget* dialogParent) -> std::unique_ptr<AdjustFileChooser> {
        return std::make_unique<QtAdjustFileChooser>(dialogParent);
    });
}

std::unique_ptr<QWidget> makeLensScreen(AdjustFileChooserFactory choosers) {
    LensScreenController::Services services = LensScreenController::sharedServices();
    // The window owns itself and closes when its update has ended; it opens over
    // the window the dialogs belong to.
    auto windowUpdate = std::make_shared<QPointer<UpdateWindow>>();  // main thread only
    auto context = std::make_shared<LensScreenControllerContext>(
        UsbSerialThread::shared(), services,
        [windowUpdate](const LensFirmwareTarget& target, const std::shared_ptr<UpdateResultDelegate>& resultDelegate) {
            *windowUpdate = openLensUpdateWindow(target, resultDelegate, dialogParentWindow());
        });
    auto offer = LensUpdateOffer::make(context);
    // The file dialogs are modal to the screen, which exists once the commands can run.
    auto dialogParent = std::make_shared<QPointer<QWidget>>();
    auto files = std::make_shared<std::unique_ptr<AdjustFileCommands>>();
    std::function<AdjustFileCommands&()> fileCommands = [context, dialogParent, files,
                                                         choosers = std::move(choosers)]() -> AdjustFileCommands& {
        if (!*files) *files = AdjustFileCommands::make(context, choosers(dialogParent->data()));
        return **files;
    };

    addLensScreenCommands(services, fileCommands, offer);

    auto screen = LensScreenWidget::make(std::move(services));
    context->attach(screen->controller());
    *dialogParent = screen.get();
    return screen;
}

}  // namespace varnix
