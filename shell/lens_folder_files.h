#pragma once

#include <QImage>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/file_io.h"

namespace varnix {

// The local name of a downloaded lens file: the last component of the server
// path the downloader recorded, used only when it is a plain file name (not
// empty, no "/", not "." or "..", no NUL); none otherwise, and then nothing is
// saved or looked for.
std::optional<std::string> localFileNameForServerPath(std::string_view serverPath);

// A picture decoded by Qt's image readers; a null image when the data is none.
QImage pictureFromData(const std::vector<std::uint8_t>& data);

// Writes `picture` as PNG to the lens folder under `name`, atomically; false
// when there is no folder, no picture or the write failed.
bool savePictureToLensFolder(const FileIO& fileIO, const QImage& picture, const std::string& name);

// The saved picture of that name in the lens folder; a null image when there is
// no folder or no such file, or it is no picture.
QImage loadPictureFromLensFolder(const FileIO& fileIO, const std::string& name);

// Writes `contents` to the lens folder under `name`, atomically; false when
// there is no folder or the write failed.
bool saveFileToLensFolder(const FileIO& fileIO, const std::string& name, std::string_view contents);

// The file of that name in the lens folder; none when there is no folder or it cannot be read.
std::optional<std::string> readFileFromLensFolder(const FileIO& fileIO, const std::string& name);

}  // namespace varnix
