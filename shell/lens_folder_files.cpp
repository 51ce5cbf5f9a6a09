/*
 * Reads and writes files by name in the folder that FileIO reports, asking for that folder on each
 * call and keeping no state in between. Saving reports success as a bool, while reading gives an
 * empty optional or a null image on failure. Folder and name are joined as they stand, so a name
 * taken from a server path has to pass through localFileNameForServerPath first.
 */
#include "shell/lens_folder_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include "platform/file_system.h"
#include "server/server_path.h"

namespace varnix {
namespace {

std::optional<std::string> lensFolder(const FileIO& fileIO) {
    FileIO io = fileIO;  // an instance per use, as FileIO asks
    return io.lensDirectory().path;
}

}  // namespace

std::optional<std::string> localFileNameForServerPath(std::string_view serverPath) {
    const std::string name = lastPathComponent(serverPath);
    // The name is later appended to the folder, so ".." or an inner slash would lead elsewhere,
    // and a NUL would cut the path short in C file calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

QImage pictureFromData(const std::vector<std::uint8_t>& data) {
    QImage picture;
    if (!data.empty()) {
        picture.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
    }
    return picture;
}

bool savePictureToLensFolder(const FileIO& fileIO, const QImage& picture, const std::string& name) {
    if (picture.isNull()) {
        return false;
    }
    const auto folder = lensFolder(fileIO);
    if (!folder) {
        return false;
    }
    // The picture is encoded in memory first, so a failed encoding leaves an already saved file
    // untouched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture) || png.isEmpty()) {
        return false;
    }
    return !platform::writeFileAtomically(*folder + "/" + name,
                                          std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

QImage loadPictureFromLensFolder(const FileIO& fileIO, const std::string& name) {
    const auto contents = readFileFromLensFolder(fileIO, name);
    if (!contents) {
        return QImage();
    }
    return pictureFromData(std::vector<std::uint8_t>(contents->begin(), contents->end()));
}

bool saveFileToLensFolder(const FileIO& fileIO, const std::string& name, std::string_view contents) {
    const auto folder = lensFolder(fileIO);
    return folder && !platform::writeFileAtomically(*folder + "/" + name, contents);
}

std::optional<std::string> readFileFromLensFolder(const FileIO& fileIO, const std::string& name) {
    const auto folder = lensFolder(fileIO);
    if (!folder) {
        return std::nullopt;
    }
    std::string contents;
    // The result converts to true on failure, as with writeFileAtomically above.
    if (platform::readWholeFile(*folder + "/" + name, contents)) {
        return std::nullopt;
    }
    return contents;
}

}  // namespace varnix
