#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace varnix {

// What the host sends during a firmware block transfer.
enum class CommandCode : std::uint8_t { stx = 0x02, eot = 0x04, can = 0x18 };

// The device's one-byte answers during a firmware block transfer.
enum class ResponseCode : std::uint8_t { crcRequest = 0x43, ack = 0x06, nak = 0x15, can = 0x18 };

// One firmware block as handed to the sender; on the wire it is
// 02, number, 255 - number, 1024 data bytes, CRC high, CRC low.
struct CommFirmwareFormat {
    static constexpr std::uint8_t stx = 0x02;
    std::uint8_t blockNumber = 0;
    std::uint8_t blockCompare = 0;
    std::vector<std::uint8_t> fwData;
    std::array<std::uint8_t, 2> crc{0, 0};  // not read by the sender
};

inline constexpr std::size_t firmwareBlockDataSize = 1024;
inline constexpr std::uint8_t firmwareBlockFill = 0x1A;

}  // namespace varnix
