#include "device/command_log.h"

#include <string>

#include "device/usb_protocol.h"
#include "platform/debug_log.h"

namespace varnix {
namespace {

std::string_view commandName(std::uint8_t function) {
    switch (function) {
        case 0xF7: return "Check Lens Mounted";
        case 0xF8: return "Req Lens Connect";
        case 0xF9: return "Req Lens Disconnect";
        case 0xFA: return "Get Basic Info";
        case 0xFB: return "Set Adj Data";
        case 0xFC: return "Command Get Adj Data";
        case 0xFD: return "Command Update Firmware";
        case 0xFF: return "Command Comm Error";
        default: return "Command Undefine";
    }
}

constexpr std::uint8_t packetStartMarker = 0x0F;
constexpr std::size_t functionByteIndex = 6;

}  // namespace

void debugLogCommand(std::string_view prefix, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return;
    }
    std::string message(prefix);
    if (bytes[0] == packetStartMarker) {
        // A start marker without a function byte is named like an unknown command.
        message += commandName(bytes.size() > functionByteIndex ? bytes[functionByteIndex] : 0);
    } else {
        message += "Length = ";
        message += std::to_string(bytes.size());
    }
    debugLog(logCategoryUsb, message);
}

}  // namespace varnix
