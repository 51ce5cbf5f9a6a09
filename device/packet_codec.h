#pragma once

// The wire form of command packets and firmware blocks, as pure functions:
// the serial link keeps the port, the reply wait and the resends.
//
// Command packet: 0F, packet number, destination, 0, length low, length high,
// function, data..., CRC low, CRC high, F0. The length counts the function
// byte and the data; the CRC covers everything before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "device/comm_data_format.h"
#include "device/comm_firmware_format.h"
#include "device/usb_protocol.h"

namespace varnix {

// Byte offset of a field of a command packet.
constexpr std::size_t packetOffset(UsbFormatInfo field) { return static_cast<std::size_t>(field); }

// Bytes up to and including the function byte.
inline constexpr std::size_t packetHeaderSize = packetOffset(UsbFormatInfo::data);
// Bytes of a packet besides its length field's count: header without function, CRC, end marker.
inline constexpr std::size_t packetFrameSize = packetHeaderSize - 1 + 2 + 1;
// The most data bytes the two length bytes can announce (the function byte counts too).
inline constexpr std::size_t packetMaxPayload = 0xFFFF - 1;

// The length field for `dataSize` data bytes: low byte, high byte.
std::array<std::uint8_t, 2> commandLengthBytes(std::size_t dataSize);
// The length field's value in `frame` (function byte plus data); none before the header is in.
std::optional<std::size_t> announcedCommandLength(std::span<const std::uint8_t> frame);
// True once `frame` holds all the bytes its header announces (or more).
bool isCommandPacketComplete(std::span<const std::uint8_t> frame);

// `packet` framed with `packetNumber`. The caller refuses data above packetMaxPayload.
std::vector<std::uint8_t> encodeCommandPacket(const CommDataFormat& packet, std::uint8_t packetNumber);

// What is wrong with a received frame's shape, in the order it is checked.
enum class PacketShapeFault { none, tooShort, startMark, length, endMark };

struct DecodedCommandPacket {
    PacketShapeFault fault = PacketShapeFault::none;
    CommDataFormat record;  // filled as far as the checks got
};

// Unframes a received packet (no CRC check: see checkCommandPacketCrc).
DecodedCommandPacket decodeCommandPacket(std::span<const std::uint8_t> frame);

// `unavailable`: the frame ends before the CRC its length announces.
enum class PacketCrcCheck { match, unavailable, lowByteDiffers, highByteDiffers };
// Compares the CRC a well-shaped frame carries with the one of its bytes.
PacketCrcCheck checkCommandPacketCrc(std::span<const std::uint8_t> frame);

// The function number of a command frame that was sent; none for anything else.
std::optional<std::uint8_t> sentFunctionNumber(std::span<const std::uint8_t> frame);

// A firmware block as sent: 02, number, 255 - number, data, CRC high, CRC low.
std::vector<std::uint8_t> encodeFirmwareBlock(const CommFirmwareFormat& block);

// The log name of a command ("Get Basic Info"); "Command Undefine" for unknown numbers.
std::string_view commandName(std::uint8_t functionNumber);

}  // namespace varnix
