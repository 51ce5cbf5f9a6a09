#pragma once

#include "shell/main_window_controller.h"

namespace varnix {

// Builds the application and runs its event loop with the main window showing
// `screens`; the process's exit code.
int runApplication(int argc, char** argv, ScreenFactories screens);

// What closing the main window asks for: the USB worker thread winds down and
// ends the process; without a running worker the event loop ends.
TerminateRequest applicationTerminateRequest();

}  // namespace varnix
