#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnix::platform {

// The program's one rule for an integer read from text (adjustment files, model
// information, versions, typed values): an optional "+" or "-" followed by one
// or more ASCII digits and nothing else, within the signed 64-bit range; none
// for any other text, the empty text included.
std::optional<std::int64_t> integerFromText(std::string_view text);

}  // namespace varnix::platform
