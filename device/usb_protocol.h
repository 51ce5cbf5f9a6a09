#pragma once

#include <cstdint>

namespace varnix {

// Byte offsets of a command packet on the wire.
enum class UsbFormatInfo : int {
    startMarker = 0,
    packetNumber = 1,
    destination = 2,
    reserved = 3,
    commandLength = 4,
    funcNumber = 6,
    data = 7,
};

enum class CommandMarker : std::uint8_t { start = 0x0F, end = 0xF0 };

enum class FunctionNumber : std::uint8_t {
    checkLensMounted = 0xF7,
    reqLensConnect = 0xF8,
    reqLensDisconnect = 0xF9,
    getBasicInfo = 0xFA,
    setAdjData = 0xFB,
    getAdjData = 0xFC,
    updateFirmware = 0xFD,
    commError = 0xFF,
};

enum class DestinationMachine : std::uint8_t { lens = 0, adapter = 1 };

// The data byte of Req Lens Connect. Every sender uses normal; reserved1 is
// part of the protocol but is never sent.
enum class CommunicationMode : std::uint8_t { normal = 0, reserved1 = 1 };

// The payload of Req Lens Connect.
struct CommReqConnectData {
    CommunicationMode mode = CommunicationMode::normal;
};

// The payload of Update Firmware: the target device and area, in this order.
struct CommUpdateFirmwareData {
    std::uint8_t targetDevice = 0;
    std::uint8_t targetArea = 0;
};

enum class TimeoutParam : std::uint32_t { response = 20000 };

enum class ReSendCountParam : int { max = 3, none = 0 };

enum class UsbSendErrorCode : int {
    success = 0,
    portNotOpen = 1,
    responseWaiting = 2,
    noData = 3,
    crcFailed = 4,
    sendFailed = 5,
};

enum class UsbSerialErrorCode : int {
    none = 0,
    formatError = 2,
    functionNumberError = 3,
    destinationError = 4,
    crcError = 5,
    packetZero = 6,
    packetNumberError = 7,
    unexpectedReply = 8,
    nak = 9,
    timeout = 10,
    overCurrent = 11,
    canceled = 12,
};

constexpr std::uint8_t raw(FunctionNumber f) { return static_cast<std::uint8_t>(f); }
constexpr std::uint8_t raw(DestinationMachine d) { return static_cast<std::uint8_t>(d); }
constexpr int raw(UsbSendErrorCode c) { return static_cast<int>(c); }
constexpr int raw(UsbSerialErrorCode c) { return static_cast<int>(c); }

}  // namespace varnix
