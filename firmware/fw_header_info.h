#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnix {

// Where the fields of a firmware part header lie. A firmware file is parts
// back to back, each a 1024-byte header followed by its data section. The
// decryption and the transfer read these constants through the type; they
// keep no copy of their own.
struct FwHeaderInfo {
    static constexpr std::size_t headerLength = 1024;
    static constexpr std::size_t offsetDataSize = 64;      // u32, least significant byte first
    static constexpr std::size_t offsetVersion = 68;       // two bytes, not read
    static constexpr std::size_t offsetDataCrc = 70;       // CRC-16 of the plain data, low byte first
    static constexpr std::size_t offsetTargetDevice = 72;
    static constexpr std::size_t offsetTargetArea = 73;

    // The fields of a whole (plain) header; the span must hold headerLength bytes.
    static std::uint32_t dataSize(std::span<const std::uint8_t> header);
    static std::uint8_t targetDevice(std::span<const std::uint8_t> header) { return header[offsetTargetDevice]; }
    static std::uint8_t targetArea(std::span<const std::uint8_t> header) { return header[offsetTargetArea]; }
};

// Reads a whole file in one allocation of its size; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> readFirmwareFile(const std::string& path);

}  // namespace varnix
