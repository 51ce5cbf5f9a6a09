#pragma once

#include <string>
#include <string_view>

namespace varnix {

// Makes `text` exactly one path segment of a URL: every byte that is not an
// unreserved character (letters, digits, "-", ".", "_", "~") is percent-encoded,
// and a segment of only "." or ".." gets its dots encoded as well. Text made
// of unreserved characters comes back unchanged.
std::string encodePathSegment(std::string_view text);

// The last path component of a URL (query and fragment left out, a trailing
// "/" ignored); empty when the URL has no path. Percent-escapes stay as they
// are, so the result never holds a "/" and serves as a local file name.
std::string lastPathComponent(std::string_view url);

}  // namespace varnix
