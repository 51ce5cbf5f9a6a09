#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnix {

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first,
// no final xor. Command packets carry the result low byte first, firmware
// blocks high byte first: that choice is the caller's.
class Crc {
public:
    Crc() = default;

    // [crc & 0xFF, crc >> 8]. Always has a value; callers still treat none as failure.
    std::optional<std::vector<std::uint8_t>> calc(std::span<const std::uint8_t> bytes) const;
    // The register value itself.
    static std::uint16_t value(std::span<const std::uint8_t> bytes);
    static const std::array<std::uint16_t, 256>& table();

private:
    std::uint16_t crcMask_ = 0;
};

}  // namespace varnix
