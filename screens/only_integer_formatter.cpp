/*
 * Tests a candidate text byte by byte and stops at the first byte that breaks the rule.
 */
#include "screens/only_integer_formatter.h"

#include <string>

namespace varnix {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }

}  // namespace

bool OnlyIntegerFormatter::isPartialStringValid(std::string_view partial) {
    if (partial.size() > maximumLength) {
        return false;
    }
    for (std::size_t i = 0; i < partial.size(); ++i) {
        const char c = partial[i];
        // The sign counts at index 0 alone: "-12" passes, "1-2" and "--1" fail.
        if (!isDigit(c) && !(i == 0 && isSign(c))) {
            return false;
        }
    }
    return true;
}


}  // namespace varnix
