#include "device/command_log.h"

#include <string>

#include "device/packet_codec.h"
#include "platform/debug_log.h"

namespace varnix {

void debugLogCommand(std::string_view prefix, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return;
    }
    std::string message(prefix);
    if (bytes[packetOffset(UsbFormatInfo::startMarker)] == CommDataFormat::startMarker) {
        // A start marker without a function byte is named like an unknown command.
        const std::size_t function = packetOffset(UsbFormatInfo::funcNumber);
        message += commandName(bytes.size() > function ? bytes[function] : 0);
    } else {
        message += "Length = ";
        message += std::to_string(bytes.size());
    }
    debugLog(logCategoryUsb, message);
}

}  // namespace varnix
