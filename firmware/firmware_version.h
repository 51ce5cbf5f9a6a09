#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varnix {

// Firmware versions as both update offers compare them: texts of exactly four
// bytes, of which only the first two characters count, read as an integer.
inline constexpr std::size_t firmwareVersionBytes = 4;

// The first two characters (code points) of UTF-8 text, or less when it is shorter.
std::string_view firmwareVersionLeadingPair(std::string_view version);
// That pair as an integer; none when it is no integer text.
std::optional<std::int64_t> firmwareVersionNumber(std::string_view version);
// True when both are four bytes, both pairs are integers and the device's is the smaller.
bool isFirmwareVersionOlder(std::string_view deviceVersion, std::string_view serverVersion);

}  // namespace varnix
