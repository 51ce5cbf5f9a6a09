/*
 * Writes packets, firmware blocks and lens settings to the log as readable text, one plain line
 * per field or row. The dumps only format what the records hold: no checksum or length is computed
 * or compared, so a wrong value appears as it is.
 */
#include "device/debug_dump.h"

#include <cstdio>
#include <string>

#include "device/comm_data_format.h"
#include "device/comm_firmware_format.h"
#include "device/lens_adjust_data.h"
#include "platform/debug_log.h"

namespace varnix {
namespace {

// Two digits are the minimum, not a limit: 7 gives "07", but 256 gives "100".
std::string hexByte(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Labels come already padded, so that the colons line up; a new label needs the same width.
std::string field(std::string_view label, const std::string& value) { return std::string(label) + value; }

void fieldTitle(std::string_view title) { logPlainLine("-------- " + std::string(title) + " ---------"); }

// Entries are signed decimals, as in "[0, -3, 5]".
std::string rowText(const LensAdjustData::Row& row) {
    std::string text = "[";
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += std::to_string(row[i]);
    }
    return text + "]";
}

}  // namespace

void debugDumpHex(std::string_view title, const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t rowLength = 16;
    logPlainLine("------------------ " + std::string(title) + " -------------------");
    // The column digits stand over the second digit of each byte, which depends on the
    // four-character row label plus one space.
    logPlainLine("      0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
    for (std::size_t start = 0; start < bytes.size(); start += rowLength) {
        // The label is the row number, not the byte offset: row 01, column 3 is byte 19. Empty
        // input prints no rows, just the title, the column heads and the closing rule.
        std::string line = hexByte(static_cast<unsigned>(start / rowLength)) + " :";
        for (std::size_t i = start; i < bytes.size() && i < start + rowLength; ++i) {
            line += ' ';
            line += hexByte(bytes[i]);
        }
        logPlainLine(line);
    }
    logPlainLine(std::string(52, '-'));
}

void debugDumpPacket(std::string_view title, const CommDataFormat& packet) {
    fieldTitle(title);
    // The markers are constants of the format, not received bytes, so this line and the end marker
    // look the same for every packet.
    logPlainLine(field("startMarker    : ", hexByte(CommDataFormat::startMarker)));
    logPlainLine(field("packetNumber   : ", hexByte(packet.packetNumber)));
    logPlainLine(field("destination    : ", hexByte(packet.destination)));
    logPlainLine(field("reserved       : ", hexByte(packet.reserved)));
    // The bytes are shown in stored order, low byte first, so a length of 35 prints as 2300.
    logPlainLine(field("commandLength  : ", hexByte(packet.commandLength[0]) + hexByte(packet.commandLength[1])));
    logPlainLine(field("funcNumber     : ", hexByte(packet.funcNumber)));
    for (std::size_t i = 0; i < packet.data.size(); ++i) {
        char label[48];
        // The index is decimal, unlike the value after it, and the label widens from index 100 on.
        std::snprintf(label, sizeof label, "data[%02zu]       : ", i);
        logPlainLine(field(label, hexByte(packet.data[i])));
    }
    logPlainLine(field("crc            : ", hexByte(packet.crc[0]) + hexByte(packet.crc[1])));
    logPlainLine(field("endMarker      : ", hexByte(CommDataFormat::endMarker)));
    logPlainLine(std::string(33, '-'));
}

void debugDumpFirmwareBlock(std::string_view title, const CommFirmwareFormat& block) {
    fieldTitle(title);
    logPlainLine(field("stx            : ", hexByte(CommFirmwareFormat::stx)));
    logPlainLine(field("blockNumber    : ", hexByte(block.blockNumber)));
    logPlainLine(field("blockCompare   : ", hexByte(block.blockCompare)));
    // Only the size of the block data is shown; debugDumpHex can list the bytes themselves.
    logPlainLine(field("data           : ", std::to_string(block.fwData.size()) + " byte"));
    logPlainLine(field("crc            : ", hexByte(block.crc[0]) + hexByte(block.crc[1])));
    logPlainLine(std::string(33, '-'));
}

void debugDumpAdjustData(const LensAdjustData& data) {
    logPlainLine("----- Adjust Data Dump -----");
    // The three rows share one label and are told apart by their order: close, middle, infinity.
    logPlainLine("focus val   : " + rowText(data.focusZoomClose));
    logPlainLine("focus val   : " + rowText(data.focusZoomCenter));
    logPlainLine("focus val   : " + rowText(data.focusZoomInfinite));
    logPlainLine(std::string("manu enable : ") + (data.isFullTimeManualEnable ? "true" : "false"));
    logPlainLine("manu val    : " + std::to_string(data.fullTimeManual));
    // Limiter ends are printed as stored in the settings. For a record from toLensAdjustData they
    // are already mirrored, so they differ from the bytes in a packet dump: with 10 positions,
    // payload byte 7 shows here as 2.
    logPlainLine("limit1 near : " + std::to_string(data.focusLimitFirstNear));
    logPlainLine("limit1 far  : " + std::to_string(data.focusLimitFirstFar));
    logPlainLine("limit1 mode : " + std::to_string(data.focusLimitFirstMode));
    logPlainLine("limit2 near : " + std::to_string(data.focusLimitSecondNear));
    logPlainLine("limit2 far  : " + std::to_string(data.focusLimitSecondFar));
    logPlainLine("limit2 mode : " + std::to_string(data.focusLimitSecondMode));
    logPlainLine("KX mode val : " + std::to_string(data.kxMode));
    logPlainLine(std::string(28, '-'));
}

}  // namespace varnix
