#pragma once

#include <cstddef>
#include <string_view>

namespace varnix::platform {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Number of Unicode code points in valid UTF-8 text.
std::size_t utf8CodePointCount(std::string_view text);

}  // namespace varnix::platform
