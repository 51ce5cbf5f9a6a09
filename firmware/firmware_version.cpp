/*
 * Orders firmware versions by the integer in their first two characters, ignoring the rest.
 */
#include "firmware/firmware_version.h"

#include "platform/integer_text.h"

namespace varnix {

// Skips UTF-8 continuation bytes (10xxxxxx), so a multi-byte character is never split.
std::string_view firmwareVersionLeadingPair(std::string_view version) {
    std::size_t end = 0;
    int characters = 0;
    while (end < version.size() && characters < 2) {
        ++end;
        while (end < version.size() && (static_cast<unsigned char>(version[end]) & 0xC0) == 0x80) {
            ++end;  // continuation bytes belong to the character before
        }
        ++characters;
    }
    return version.substr(0, end);
}

std::optional<std::int64_t> firmwareVersionNumber(std::string_view version) {
    return platform::integerFromText(firmwareVersionLeadingPair(version));
}

// "1299" is older than "1300" since 12 < 13, but "1301" is not older than "1309". Unusable text on
// either side gives false.
bool isFirmwareVersionOlder(std::string_view deviceVersion, std::string_view serverVersion) {
    if (deviceVersion.size() != firmwareVersionBytes || serverVersion.size() != firmwareVersionBytes) {
        return false;
    }
    const auto device = firmwareVersionNumber(deviceVersion);
    const auto server = firmwareVersionNumber(serverVersion);
    return device && server && *device < *server;
}

}  // namespace varnix
