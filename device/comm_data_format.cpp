/*
 * Decodes the Get Basic Info replies of the adapter and the lens from fixed payload offsets into
 * device records. Each conversion checks the payload length first, since the reads after it are
 * unchecked, then turns version bytes from BCD into text and gives none if a digit or a range is
 * wrong. The record is built in a local variable, so a failed reply leaves nothing half filled.
 */
#include "device/comm_data_format.h"

#include <cstdio>

namespace varnix {

std::optional<UsbGetBasicInfoAdapter> usbGetBasicInfoAdapterFromRaw(int rawValue) {
    switch (rawValue) {
        case 35: case 47: case 48: case 49: case 63:
            return static_cast<UsbGetBasicInfoAdapter>(rawValue);
        default:
            return std::nullopt;
    }
}

// Only offsets that have an enumerator pass; the second byte of a two-byte field, such as 36,
// gives none.
std::optional<UsbGetBasicInfoLens> usbGetBasicInfoLensFromRaw(int rawValue) {
    switch (rawValue) {
        case 0: case 3: case 19: case 35: case 37: case 39: case 41: case 47: case 49: case 51:
        case 52: case 53: case 54: case 55: case 56: case 63: case 64: case 65: case 67: case 69:
        case 85:
            return static_cast<UsbGetBasicInfoLens>(rawValue);
        default:
            return std::nullopt;
    }
}

void appendLatin1AsUtf8(std::string& out, std::uint8_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else {
        // Codes from 0x80 up need two bytes: the top two bits go into the first, the low six into
        // the second. 0xE9 becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::optional<std::string> CommDataFormat::bcdToString(std::uint8_t byte) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    // Each nibble must be a decimal digit: 0x12 gives "12", while 0x1A gives none.
    if (high > 9 || low > 9) {
        return std::nullopt;
    }
    char text[3] = {static_cast<char>('0' + high), static_cast<char>('0' + low), '\0'};
    return std::string(text);
}

namespace {

// 0xFF is not valid BCD but is accepted here as the mark of blank firmware, which the mount check
// in toAdapterBasicInfo looks for.
std::optional<std::string> adapterFirmwareDigits(std::uint8_t byte) {
    if (byte == 0xFF) {
        return std::string("ff");
    }
    return CommDataFormat::bcdToString(byte);
}

// Joins two bytes in payload order, so 01 23 gives "0123". The caller must have checked that
// offset + 1 lies inside the payload.
std::optional<std::string> bcdPair(const std::vector<std::uint8_t>& d, std::size_t offset) {
    auto first = CommDataFormat::bcdToString(d[offset]);
    auto second = CommDataFormat::bcdToString(d[offset + 1]);
    if (!first || !second) {
        return std::nullopt;
    }
    return *first + *second;
}

int signedByte(std::uint8_t b) { return static_cast<int>(static_cast<std::int8_t>(b)); }

}  // namespace

std::optional<AdapterBasicInfo> CommDataFormat::toAdapterBasicInfo() const {
    if (data.size() < static_cast<std::size_t>(raw(UsbGetBasicInfoAdapter::dataLength))) {
        return std::nullopt;
    }
    const auto fw0 = adapterFirmwareDigits(data[35]);
    const auto fw1 = adapterFirmwareDigits(data[36]);
    // The hardware and communication versions have no blank form, so 0xFF in any of these three
    // bytes makes the whole conversion fail.
    const auto hw = bcdToString(data[48]);
    const auto comm0 = bcdToString(data[49]);
    const auto comm1 = bcdToString(data[50]);
    if (!fw0 || !fw1) {
        return std::nullopt;
    }
    AdapterBasicInfo info;
    info.fwVersion = *fw0 + *fw1;
    info.mountInfo = data[raw(UsbGetBasicInfoAdapter::mountInfo)];
    // An adapter with blank firmware may report any mount.
    if (*fw0 != "ff" && (info.mountInfo < 1 || info.mountInfo > 3)) {
        return std::nullopt;
    }
    if (!hw) {
        return std::nullopt;
    }
    info.hwVersion = *hw;
    if (!comm0 || !comm1) {
        return std::nullopt;
    }
    info.communicationVersion = *comm0 + *comm1;
    return info;
}

std::optional<LensBasicInfo> CommDataFormat::toLensBasicInfo() const {
    if (data.size() < static_cast<std::size_t>(raw(UsbGetBasicInfoLens::dataLength))) {
        return std::nullopt;
    }
    LensBasicInfo info;
    info.modelName.clear();
    // The name ends at the first zero byte or after 16 characters, so a name that fills the field
    // needs no terminator.
    for (std::size_t i = 3; i < 19 && data[i] != 0; ++i) {
        appendLatin1AsUtf8(info.modelName, data[i]);
    }
    info.serialNumber.clear();
    // Unlike the name, the serial number takes all 16 bytes; a zero byte stays in the string as a
    // character.
    for (std::size_t i = 19; i < 35; ++i) {
        appendLatin1AsUtf8(info.serialNumber, data[i]);
    }
    const auto main0 = bcdPair(data, 35);
    const auto main1 = bcdPair(data, 37);
    const auto sub0 = bcdPair(data, 39);
    const auto sub1 = bcdPair(data, 41);
    const auto hw = bcdPair(data, 47);
    const auto comm = bcdPair(data, 49);
    if (!main0 || !main1 || !sub0 || !sub1 || !hw || !comm) {
        return std::nullopt;
    }
    info.main0FwVersion = *main0;
    info.main1FwVersion = *main1;
    info.sub0FwVersion = *sub0;
    info.sub1FwVersion = *sub1;
    info.hwVersion = *hw;
    info.communicationVersion = *comm;

    const std::uint8_t flags = data[raw(UsbGetBasicInfoLens::enableFlags)];
    info.isFocusZoomEnable = (flags & bitEnableFocusZoom) == bitEnableFocusZoom;
    info.isFullTimeManualEnable = (flags & bitEnableFullTimeManual) == bitEnableFullTimeManual;
    info.isFocusLimitEnable = (flags & bitEnableFocusLimit) == bitEnableFocusLimit;
    info.isKxModeEnable = (flags & bitEnableKxMode) == bitEnableKxMode;
    info.kxAdjType = data[raw(UsbGetBasicInfoLens::kxAdjType)];
    info.zoomCount = data[raw(UsbGetBasicInfoLens::zoomCount)];
    info.focusCount = data[raw(UsbGetBasicInfoLens::focusCount)];

    // One byte packs three fields: count in bits 0 and 1, switch type in bits 2 and 3, one mode
    // bit per switch position above. 0x56 gives count 2, type 1 and modes 2, 1, 2, 1.
    const std::uint8_t limitInfo = data[raw(UsbGetBasicInfoLens::focusLimitInfo)];
    info.focusLimitCount = limitInfo & 3;
    info.focusLimitSwType = (limitInfo >> 2) & 3;
    for (int i = 0; i < 4; ++i) {
        info.focusLimitSwMode[static_cast<std::size_t>(i)] = ((limitInfo >> (4 + i)) & 1) + 1;
    }

    info.focusLimitSliderDivideCount = data[raw(UsbGetBasicInfoLens::focusLimitSliderDivideCount)];
    // With fewer than two positions the slider has no separate ends, and the mirroring below needs
    // a last position of at least 1.
    if (info.focusLimitSliderDivideCount < 2) {
        return std::nullopt;
    }
    // The focus range is signed, so 0xF6 is read as -10 and not as 246.
    info.focusMaximum = signedByte(data[raw(UsbGetBasicInfoLens::focusMaximum)]);
    info.focusMinimum = signedByte(data[raw(UsbGetBasicInfoLens::focusMinimum)]);
    // The lens counts limiter positions from the other end of the slider.
    const int top = info.focusLimitSliderDivideCount - 1;
    // With 10 positions the last is 9, so a received 2 is stored as 7.
    // CommDataFormat::toLensAdjustData mirrors the limiter ends the same way, which keeps defaults
    // and settings comparable.
    info.focusLimit1NearDefault = top - data[65];
    info.focusLimit1FarDefault = top - data[66];
    info.focusLimit2NearDefault = top - data[67];
    info.focusLimit2FarDefault = top - data[68];
    for (std::size_t i = 0; i < static_cast<std::size_t>(zoomCountMax); ++i) {
        // Distances are 16-bit, low byte first: 2C 01 gives 44 + 256 = 300.
        info.focusDistance[i] = data[69 + 2 * i] + 256 * data[70 + 2 * i];
    }
    info.lensAttachedConvertionLens = data[raw(UsbGetBasicInfoLens::lensAttachedConvertionLens)];
    return info;
}

}  // namespace varnix
