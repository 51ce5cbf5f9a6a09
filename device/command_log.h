#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnix {

// Logs the command named by a raw packet's function byte, or its length for
// anything that is not a command packet (firmware blocks, one-byte answers).
void debugLogCommand(std::string_view prefix, const std::vector<std::uint8_t>& bytes);

}  // namespace varnix
