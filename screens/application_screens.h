// applicationScreens: the factories of the main window's two screens (widgets).
#pragma once

#include "screens/lens_screen_assembly.h"
#include "shell/main_window_controller.h"

namespace varnix {

// The two screens of the main window: the start-up screen ("Initial") and the
// lens screen ("Connect").
ScreenFactories applicationScreens();
// The same, the lens screen's file dialogs made by `choosers`.
ScreenFactories applicationScreens(AdjustFileChooserFactory choosers);

}  // namespace varnix
