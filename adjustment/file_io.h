#pragma once

#include <optional>
#include <string>

#include "platform/error.h"

namespace varnix {

// The program's folders under the user's data folder:
//   <data>/Ostrel, <data>/Ostrel/adapter, <data>/Ostrel/lens
// Each is created (with its parents) when asked for. Make one FileIO where it
// is needed and drop it afterwards; an instance is not shared between threads.
class FileIO {
public:
    // path and error: error is true exactly when there is no path. A path never ends with "/".
    struct Folder {
        std::optional<std::string> path;
        bool error = true;
    };

    // Uses the user's data folder of this system.
    FileIO();
    // Uses `dataRoot` in place of the user's data folder (tests); none stands
    // for a system without one.
    explicit FileIO(std::optional<std::string> dataRoot);

    std::string ostrelDir = "Ostrel";
    const std::string& adapterDir() const { return adapterDir_; }
    const std::string& lensDir() const { return lensDir_; }

    Folder baseDirectory() const;
    Folder adapterDirectory() const;
    Folder lensDirectory() const;

    // Removes the file at `path`; nothing there is no error, and a folder is
    // refused (never removed with its contents).
    std::optional<platform::Error> deleteFile(const std::string& path) const;

private:
    Folder subdirectory(const std::string& name) const;

    std::optional<std::string> dataRoot_;
    std::string adapterDir_ = "adapter";
    std::string lensDir_ = "lens";
};

}  // namespace varnix
