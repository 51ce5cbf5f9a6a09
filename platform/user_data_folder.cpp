/*
 * Picks the data folder from the environment, falling back to the home folder and then to the
 * password database. It only builds the path and does not create or check the folder.
 */
#include "platform/user_data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace varnix::platform {
namespace {

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// A home of "/" becomes empty here, so the result is "/.local/share" without a double slash.
std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::optional<std::string> homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) {
        return std::string(home);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        isAbsolute(result->pw_dir)) {
        // Copied into a string because pw_dir points into the local buffer.
        return std::string(result->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> userDataFolder() {
    // The base directory rules ignore a relative XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (isAbsolute(xdg)) {
        return withoutTrailingSlashes(xdg);
    }
    const auto home = homeFolder();
    if (!home) {
        return std::nullopt;
    }
    return withoutTrailingSlashes(*home) + "/.local/share";
}

}  // namespace varnix::platform
