#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/lens_adjust_data.h"
#include "platform/error.h"

namespace varnix {

// The adjustment file's type: the only one the file dialogs offer, the extension a
// loaded file must have and the one added to a saved name that lacks it.
inline constexpr std::string_view adjustDataExtension = "vxld";

// The extension of the path's last component: what follows its last "." (none
// when the component has no "." after its first character).
std::string pathExtension(std::string_view path);
// The path itself when its extension is exactly "vxld" (case-sensitive), else
// the path, a "." and "vxld".
std::string pathWithAdjustExtension(std::string_view path);

// Outcome of loading an adjustment file.
enum class FileAccessErrorType : int {
    noError = 0,
    readError = 1,    // not readable as UTF-8 text; the error object says why
    formatError = 2,  // element count, date length, version length or identifier
    valueError = 3,   // a value that is not an integer, or a bad full-time manual flag
};
std::optional<FileAccessErrorType> fileAccessErrorTypeFromRaw(int raw);
constexpr int raw(FileAccessErrorType v) { return static_cast<int>(v); }

// Domain of the error objects that the adjustment file makes itself (the
// platform's file errors keep their own domain).
inline constexpr std::string_view adjustFileErrorDomain = "AdjustFile";
enum class AdjustFileErrorCode : int {
    badModelOrVersion = 1,  // model name or version not 4 bytes long: nothing written
    notUtf8 = 2,            // the file's bytes are not UTF-8
};

// Writes `data` to `path` as one line of 37 comma-separated elements: the
// identifier, the time of saving (platform::now(), local time), model name,
// version and the settings, writing "0" for what `lens` does not support.
// The file is replaced atomically; a failed save leaves an existing file as
// it was. Returns true when written; on false `error` always describes why.
bool saveAdjustData(const LensAdjustData& data, const LensBasicInfo& lens, const std::string& path,
                    const std::string& modelName, const std::string& version, std::optional<platform::Error>& error);
// The same for the connected lens (LensBasicInfo::shared()).
bool saveAdjustData(const LensAdjustData& data, const std::string& path, const std::string& modelName,
                    const std::string& version, std::optional<platform::Error>& error);

// Reads the adjustment file at `path` into `data`, handing back the file's
// model name and version (set once the element count and the date passed,
// also when a later check fails). `data` is unchanged unless the load got to
// the values; on valueError it holds the values stored before the bad one.
// `error` is set only for readError.
FileAccessErrorType loadAdjustData(LensAdjustData& data, const std::string& path, std::string& modelName,
                                   std::string& version, std::optional<platform::Error>& error);

}  // namespace varnix
