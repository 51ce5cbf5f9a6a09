/*
 * Two independent text functions without shared state: one escapes free text into a single URL
 * path segment, the other cuts a URL down to its last segment, leaving escapes undecoded.
 */
#include "server/server_path.h"

namespace varnix {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string encodePathSegment(std::string_view text) {
    // Dots are unreserved, so the loop would pass these two through, and URL handling would
    // resolve them as the current or parent folder.
    if (text == "." || text == "..") {
        return text.size() == 1 ? "%2E" : "%2E%2E";
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A signed char could make the shift below a negative index. Byte 0xC3 gives digits 12 and
        // 3, so "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
}

std::string lastPathComponent(std::string_view url) {
    std::string_view rest = url;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        const auto pathStart = rest.find_first_of("/?#");
        // Dropping the host keeps it from being returned as a file name.
        rest = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
    }
    if (const auto end = rest.find_first_of("?#"); end != std::string_view::npos) {
        rest = rest.substr(0, end);
    }
    while (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    const auto slash = rest.rfind('/');
    return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

}  // namespace varnix
