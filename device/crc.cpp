/*
 * Computes the CRC one byte at a time through a table built at compile time, so no start-up order
 * matters.
 */
#include "device/crc.h"

namespace varnix {
namespace {

constexpr std::uint16_t polynomial = 0x1021;

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // The register may grow past 16 bits here; only bit 15 is tested, and the mask below
            // drops the excess. Entry 1 becomes 0x1021.
            reg = (reg & 0x8000U) ? ((reg << 1) ^ polynomial) : (reg << 1);
        }
        t[i] = static_cast<std::uint16_t>(reg & 0xFFFFU);
    }
    return t;
}

constexpr std::array<std::uint16_t, 256> crcTable = makeTable();

}  // namespace

const std::array<std::uint16_t, 256>& Crc::table() { return crcTable; }

std::uint16_t Crc::calc(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0;
    for (std::uint8_t b : bytes) {
        // The register's high byte and the new byte select the entry. An empty input leaves the
        // result at 0.
        const unsigned index = ((reg >> 8) ^ b) & 0xFFU;
        reg = static_cast<std::uint16_t>(((reg << 8) & 0xFFFFU) ^ crcTable[index]);
    }
    return reg;
}

}  // namespace varnix
