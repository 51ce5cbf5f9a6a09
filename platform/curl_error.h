#pragma once

#include <string_view>

#include "platform/error.h"

namespace varnix::platform {

// Domain of the errors that the HTTP transport itself reports; their code is
// libcurl's result code (for example 7: no connection, 28: timed out).
inline constexpr std::string_view transportErrorDomain = "libcurl";

// A transport failure as an error object: a readable description (with
// libcurl's own detail when it gave one) and the URL that failed.
Error transportError(int curlCode, std::string_view detail, std::string_view failingUrl);

}  // namespace varnix::platform
