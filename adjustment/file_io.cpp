/*
 * Builds the program's folder paths and creates each folder on request, and deletes single files.
 * The adapter and lens folders go through subdirectory, which asks baseDirectory first, so a
 * missing data root or a failed creation ends in the same pathless result with error set.
 */
#include "adjustment/file_io.h"

#include "platform/debug_log.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/user_data_folder.h"

namespace varnix {
namespace {

FileIO::Folder noFolder() { return {std::nullopt, true}; }

// A folder that cannot be made is reported from another thread, so the caller
// goes on without waiting for the log.
FileIO::Folder createFolder(const std::string& path) {
    if (auto error = platform::createFolderWithParents(path)) {
        // The description is moved into the task, which may run after this function has returned.
        platform::globalQueue().async(
            [description = std::move(error->description)] { errorLog(logCategoryFile, description); });
        return noFolder();
    }
    return {path, false};
}

}  // namespace

FileIO::FileIO() : dataRoot_(platform::userDataFolder()) {}

FileIO::FileIO(std::optional<std::string> dataRoot) : dataRoot_(std::move(dataRoot)) {
    // Stops the joined paths from getting a double slash: "/data/" becomes "/data". A root of "/"
    // shrinks to an empty string, which still gives "/Ostrel".
    while (dataRoot_ && !dataRoot_->empty() && dataRoot_->back() == '/') {
        dataRoot_->pop_back();
    }
}

FileIO::Folder FileIO::baseDirectory() const {
    if (!dataRoot_) {
        return noFolder();
    }
    return createFolder(*dataRoot_ + "/" + ostrelDir);
}

FileIO::Folder FileIO::adapterDirectory() const { return subdirectory(adapterDir_); }

FileIO::Folder FileIO::lensDirectory() const { return subdirectory(lensDir_); }

FileIO::Folder FileIO::subdirectory(const std::string& name) const {
    const Folder base = baseDirectory();
    if (base.error) {
        return noFolder();
    }
    return createFolder(*base.path + "/" + name);
}

std::optional<platform::Error> FileIO::deleteFile(const std::string& path) const {
    if (!platform::itemExists(path)) {
        return std::nullopt;
    }
    return platform::removeFile(path);
}

}  // namespace varnix
