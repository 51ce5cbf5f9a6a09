#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnix {

struct CommDataFormat;
struct CommFirmwareFormat;
struct LensAdjustData;

// Multi-line dumps written as plain lines (no time, no category). Lines of
// other threads may fall between the lines of one dump.

// Rows of 16 bytes in hex, each labelled with its row number.
void debugDumpHex(std::string_view title, const std::vector<std::uint8_t>& bytes);
// The fields of a command packet, one line each.
void debugDumpPacket(std::string_view title, const CommDataFormat& packet);
// The fields of a firmware block, with the data's length only.
void debugDumpFirmwareBlock(std::string_view title, const CommFirmwareFormat& block);
// The lens adjustment settings.
void debugDumpAdjustData(const LensAdjustData& data);

}  // namespace varnix
