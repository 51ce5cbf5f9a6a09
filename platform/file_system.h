#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace varnix::platform {

// Domain of the errors below; `code` is the errno value and `failingUrl`
// holds the path that failed.
inline constexpr std::string_view posixErrorDomain = "POSIX";

// An error object for errno value `code`, described as `<action> "<path>": <reason>`.
Error posixError(int code, std::string_view action, const std::string& path);

// Writes `contents` to `path` so that the file is either the old one or the
// new one whole: a temporary file beside the target is written, synced and
// renamed over it. On failure the temporary file is removed and the target
// is left as it was. A symbolic link is written through (the file it points
// to is replaced, the link stays), a replaced file keeps its mode, and
// temporary files of the same target left by a killed save are removed.
std::optional<Error> writeFileAtomically(const std::string& path, std::string_view contents);

// Reads the whole regular file at `path` into `contents`. Anything else (a
// folder: EISDIR; a device, a pipe: EINVAL) and a file of more than
// `maxBytes` (EFBIG) are refused without reading.
std::optional<Error> readWholeFile(const std::string& path, std::string& contents,
                                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Reads the whole regular file at `path` into `bytes` (also what is appended
// while it is read); anything else than a regular file is refused.
std::optional<Error> readRegularFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// True for a name that stays inside the folder it is joined to: not empty,
// not "." or "..", no "/" and no NUL.
bool isPlainFileName(std::string_view name);

// Creates the folder at `path` with any missing parents; an existing folder is fine.
std::optional<Error> createFolderWithParents(const std::string& path);

// True when anything (file, folder, link) stands at `path`.
bool itemExists(const std::string& path);

// Removes the file (or link) at `path`; a folder is refused with EISDIR and
// never removed.
std::optional<Error> removeFile(const std::string& path);

}  // namespace varnix::platform
