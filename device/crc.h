#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace varnix {

// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first,
// no final xor. Command packets carry the result low byte first, firmware
// blocks high byte first: that choice is the caller's.
class Crc {
public:
    // The register value after `bytes`; "123456789" gives 0x31C3.
    static std::uint16_t calc(std::span<const std::uint8_t> bytes);
    static const std::array<std::uint16_t, 256>& table();
};

}  // namespace varnix
