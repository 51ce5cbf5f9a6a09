#pragma once

#include <optional>
#include <string>

namespace varnix::platform {

// The user's data folder, where the program keeps its downloaded files:
// $XDG_DATA_HOME when it is set to an absolute path, otherwise
// <home>/.local/share. Never ends with "/". None when no home is known.
std::optional<std::string> userDataFolder();

}  // namespace varnix::platform
