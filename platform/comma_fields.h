#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace varnix::platform {

// The text split at ","; nothing is trimmed, empty fields are kept ("a,,b,"
// gives "a", "", "b", ""). Splitting stops at `fieldCount` + 1 fields, the last
// holding the rest of the text: enough to tell a line of `fieldCount` fields
// from any other, while a text of nothing but commas costs no more than itself.
std::vector<std::string_view> splitCommaFields(std::string_view text, std::size_t fieldCount);

}  // namespace varnix::platform
