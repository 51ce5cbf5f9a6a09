#include "screens/lens_update_window.h"

namespace varnix {

QPointer<UpdateWindow> openLensUpdateWindow(const LensFirmwareTarget& target,
                                            const std::shared_ptr<UpdateResultDelegate>& resultDelegate,
                                            std::shared_ptr<ViewControllerUpdate> controller) {
    // No parent: the window outlives a swap of the main window's screen while it runs.
    auto window = std::make_unique<UpdateWindow>(std::move(controller));
    window->controller()->setDelegate(resultDelegate);
    window->controller()->setFwTargetLensWithMountName(target.mountCode, target.modelName, target.version,
                                                       target.decodeKey);
    QPointer<UpdateWindow> shown(window.release());  // deletes itself on close
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

}  // namespace varnix
