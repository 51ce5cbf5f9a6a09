/*
 * Builds and takes apart command packets, builds firmware blocks, and names commands for the log.
 * For received bytes, isCommandPacketComplete tells when enough have arrived, decodeCommandPacket
 * then checks the shape and fills a record, and checkCommandPacketCrc compares the checksum
 * separately. No state is kept between calls. The positions of the CRC and end marker follow from
 * the length field, so both directions rely on the same offset arithmetic.
 */
#include "device/packet_codec.h"

#include "device/crc.h"

namespace varnix {
namespace {

constexpr std::size_t lengthLow = packetOffset(UsbFormatInfo::commandLength);
constexpr std::size_t lengthHigh = lengthLow + 1;
constexpr std::uint8_t startMarker = static_cast<std::uint8_t>(CommandMarker::start);
constexpr std::uint8_t endMarker = static_cast<std::uint8_t>(CommandMarker::end);

// Offsets that follow the data: CRC low, CRC high, end marker.
constexpr std::size_t crcOffset(std::size_t length) { return packetOffset(UsbFormatInfo::funcNumber) + length; }

constexpr std::uint8_t lowByte(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t highByte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

}  // namespace

std::array<std::uint8_t, 2> commandLengthBytes(std::size_t dataSize) {
    // The added 1 is the function byte. For 300 data bytes the length is 301, sent as 0x2D, 0x01.
    // With 65535 data bytes it would be 65536 and both bytes would come out 0, hence the limit of
    // packetMaxPayload.
    const std::size_t length = dataSize + 1;
    return {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
}

std::optional<std::size_t> announcedCommandLength(std::span<const std::uint8_t> frame) {
    if (frame.size() < packetHeaderSize) {
        return std::nullopt;
    }
    return frame[lengthLow] + 256u * frame[lengthHigh];
}

bool isCommandPacketComplete(std::span<const std::uint8_t> frame) {
    const auto length = announcedCommandLength(frame);
    // Three data bytes give length 4 and a frame of 4 + 9 = 13 bytes. The start marker is not
    // looked at, so stray bytes can also count as complete.
    return length && frame.size() >= *length + packetFrameSize;
}

// Length and CRC are worked out afresh: the record's own packetNumber, commandLength and crc are
// not read.
std::vector<std::uint8_t> encodeCommandPacket(const CommDataFormat& packet, std::uint8_t packetNumber) {
    const auto length = commandLengthBytes(packet.data.size());
    std::vector<std::uint8_t> frame;
    // packetFrameSize leaves out the function byte, so 1 is added for it.
    frame.reserve(packet.data.size() + packetFrameSize + 1);
    frame.push_back(startMarker);
    frame.push_back(packetNumber);
    frame.push_back(packet.destination);
    frame.push_back(0);
    frame.push_back(length[0]);
    frame.push_back(length[1]);
    frame.push_back(packet.funcNumber);
    frame.insert(frame.end(), packet.data.begin(), packet.data.end());
    // Must be taken after the data is appended and before the CRC bytes are, since it covers
    // whatever the frame holds at this moment.
    const std::uint16_t crc = Crc::calc(frame);
    frame.push_back(lowByte(crc));
    frame.push_back(highByte(crc));
    frame.push_back(endMarker);
    return frame;
}

DecodedCommandPacket decodeCommandPacket(std::span<const std::uint8_t> frame) {
    DecodedCommandPacket out;
    if (frame.size() < packetHeaderSize) {
        out.fault = PacketShapeFault::tooShort;
        return out;
    }
    if (frame[packetOffset(UsbFormatInfo::startMarker)] != startMarker) {
        out.fault = PacketShapeFault::startMark;
        return out;
    }
    CommDataFormat& record = out.record;
    record.packetNumber = frame[packetOffset(UsbFormatInfo::packetNumber)];
    record.destination = frame[packetOffset(UsbFormatInfo::destination)];
    record.commandLength = {frame[lengthLow], frame[lengthHigh]};
    record.funcNumber = frame[packetOffset(UsbFormatInfo::funcNumber)];
    // Always has a value, as the header size was checked above.
    const std::size_t length = *announcedCommandLength(frame);
    // A length of 0 would leave no room for the function byte: the data range would run backwards.
    if (length == 0 || frame.size() < length + packetFrameSize) {
        out.fault = PacketShapeFault::length;
        return out;
    }
    // For length 4 this is 10: data lies at 7 to 9, the CRC at 10 and 11, the end marker at 12.
    // Bytes after that are ignored.
    const auto crcAt = crcOffset(length);
    record.data.assign(frame.begin() + packetHeaderSize, frame.begin() + static_cast<std::ptrdiff_t>(crcAt));
    record.crc = {frame[crcAt], frame[crcAt + 1]};
    // Tested last, so with this fault the record already holds the data and CRC; after a length
    // fault it holds the header fields only.
    if (frame[crcAt + 2] != endMarker) {
        out.fault = PacketShapeFault::endMark;
    }
    return out;
}

// Checks neither marker and does not refuse a length of 0, so the shape is for decodeCommandPacket
// to judge.
PacketCrcCheck checkCommandPacketCrc(std::span<const std::uint8_t> frame) {
    const auto length = announcedCommandLength(frame);
    if (!length || frame.size() < *length + packetFrameSize) {
        return PacketCrcCheck::unavailable;
    }
    const auto crcAt = crcOffset(*length);
    const std::uint16_t crc = Crc::calc(frame.first(crcAt));
    // The low byte is compared first, so lowByteDiffers is also the result when both bytes differ.
    if (frame[crcAt] != lowByte(crc)) {
        return PacketCrcCheck::lowByteDiffers;
    }
    if (frame[crcAt + 1] != highByte(crc)) {
        return PacketCrcCheck::highByteDiffers;
    }
    return PacketCrcCheck::match;
}

std::optional<std::uint8_t> sentFunctionNumber(std::span<const std::uint8_t> frame) {
    if (frame.size() < packetHeaderSize || frame[packetOffset(UsbFormatInfo::startMarker)] != startMarker) {
        return std::nullopt;
    }
    return frame[packetOffset(UsbFormatInfo::funcNumber)];
}

std::vector<std::uint8_t> encodeFirmwareBlock(const CommFirmwareFormat& block) {
    std::vector<std::uint8_t> frame;
    // Three bytes before the data and two CRC bytes after it.
    frame.reserve(block.fwData.size() + 5);
    frame.push_back(CommFirmwareFormat::stx);
    frame.push_back(block.blockNumber);
    frame.push_back(block.blockCompare);
    frame.insert(frame.end(), block.fwData.begin(), block.fwData.end());
    // Covers the data alone; the three leading bytes are left out, unlike in a command packet.
    const std::uint16_t crc = Crc::calc(block.fwData);
    // Blocks carry their CRC high byte first, unlike command packets.
    frame.push_back(highByte(crc));
    frame.push_back(lowByte(crc));
    return frame;
}

std::string_view commandName(std::uint8_t functionNumber) {
    // The enum has a fixed underlying type, so casting an unlisted byte is well defined; it
    // matches no case and reaches the final return.
    switch (static_cast<FunctionNumber>(functionNumber)) {
        case FunctionNumber::checkLensMounted: return "Check Lens Mounted";
        case FunctionNumber::reqLensConnect: return "Req Lens Connect";
        case FunctionNumber::reqLensDisconnect: return "Req Lens Disconnect";
        case FunctionNumber::getBasicInfo: return "Get Basic Info";
        case FunctionNumber::setAdjData: return "Set Adj Data";
        case FunctionNumber::getAdjData: return "Command Get Adj Data";
        case FunctionNumber::updateFirmware: return "Command Update Firmware";
        case FunctionNumber::commError: return "Command Comm Error";
    }
    return "Command Undefine";
}

}  // namespace varnix
