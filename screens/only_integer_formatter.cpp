#include "screens/only_integer_formatter.h"

#include <charconv>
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
        if (!isDigit(c) && !(i == 0 && isSign(c))) {
            return false;
        }
    }
    return true;
}

std::optional<std::int64_t> parseIntegerText(std::string_view text) {
    bool negative = false;
    if (!text.empty() && isSign(text.front())) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
    }
    // Digits only from here; from_chars reads the magnitude with the sign put back
    // so that the most negative value is still in range.
    std::int64_t value = 0;
    std::string buffer;
    buffer.reserve(text.size() + 1);
    if (negative) {
        buffer.push_back('-');
    }
    buffer.append(text);
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc() || end != buffer.data() + buffer.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace varnix
