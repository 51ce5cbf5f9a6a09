/*
 * Reads the data size from a part header and loads whole firmware files.
 */
#include "firmware/fw_header_info.h"

#include "platform/file_system.h"

namespace varnix {

// The bytes 00 10 00 00 give 0x1000 = 4096. Widening before the shift keeps the top byte out of a
// signed int's sign bit.
std::uint32_t FwHeaderInfo::dataSize(std::span<const std::uint8_t> header) {
    return static_cast<std::uint32_t>(header[offsetDataSize]) |
           (static_cast<std::uint32_t>(header[offsetDataSize + 1]) << 8) |
           (static_cast<std::uint32_t>(header[offsetDataSize + 2]) << 16) |
           (static_cast<std::uint32_t>(header[offsetDataSize + 3]) << 24);
}

std::optional<std::vector<std::uint8_t>> readFirmwareFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (platform::readRegularFileBytes(path, bytes)) return std::nullopt;
    return bytes;
}

}  // namespace varnix
