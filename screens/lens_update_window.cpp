#include "screens/lens_update_window.h"

namespace varnix {

QPointer<UpdateWindow> openLensUpdateWindow(const LensFirmwareTarget& target,
                                            const std::shared_ptr<UpdateResultDelegate>& resultDelegate,
                                            QWidget* owner, std::shared_ptr<ViewControllerUpdate> controller) {
    // Never the lens screen as parent: the window outlives a swap of the main
    // window's screen while it runs.
    auto window = std::make_unique<UpdateWindow>(std::move(controller), owner);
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
