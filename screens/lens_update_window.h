// openLensUpdateWindow: opens the update window (a widget) for the connected lens.
#pragma once

#include <QPointer>
#include <memory>

#include "firmware/ui/update_window.h"
#include "screens/lens_screen_context.h"

namespace varnix {

// Opens the firmware update window for the lens: a window of its own that stays
// above the main window and is not modal, opened over `owner` (the main window,
// which outlives every screen), or on its own without one; showing it starts
// the update, whose one outcome goes to `resultDelegate`. The window deletes
// itself once the outcome was delivered; the pointer then becomes null. Main
// thread only.
QPointer<UpdateWindow> openLensUpdateWindow(const LensFirmwareTarget& target,
                                            const std::shared_ptr<UpdateResultDelegate>& resultDelegate,
                                            QWidget* owner = nullptr,
                                            std::shared_ptr<ViewControllerUpdate> controller = ViewControllerUpdate::make());

}  // namespace varnix
