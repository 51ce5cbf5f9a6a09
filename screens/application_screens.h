#pragma once

#include "shell/main_window_controller.h"

namespace varnix {

// The two screens of the main window: the start-up screen ("Initial") and the
// lens screen ("Connect").
ScreenFactories applicationScreens();

}  // namespace varnix
