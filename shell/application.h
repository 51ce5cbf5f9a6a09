#pragma once

namespace varnix {

// Builds the application and runs its event loop; the process's exit code.
int runApplication(int argc, char** argv);

}  // namespace varnix
