#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnix {

// The keystroke rule of the focus offset fields: the text a keystroke would
// leave must be empty or digits after at most one leading sign, and shorter
// than 20 characters. A lone sign and out-of-range values pass here; the check
// at the end of editing refuses them.
class OnlyIntegerFormatter {
public:
    static constexpr std::size_t maximumLength = 19;

    // `partial` is UTF-8. Any character outside ASCII is refused, so counting
    // bytes counts the characters of every text that can pass.
    static bool isPartialStringValid(std::string_view partial);
};

}  // namespace varnix
