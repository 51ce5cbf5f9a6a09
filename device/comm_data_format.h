#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/device_info.h"
#include "device/usb_protocol.h"

namespace varnix {

struct LensAdjustData;

// Payload offsets of the adapter's Get Basic Info reply.
enum class UsbGetBasicInfoAdapter : int {
    fwVersion = 35,
    mountInfo = 47,
    hwVersion = 48,
    communicationVersion = 49,
    dataLength = 63,
};

// Payload offsets of the lens's Get Basic Info reply.
enum class UsbGetBasicInfoLens : int {
    lensAttachedConvertionLens = 0,
    modelName = 3,
    serialNumber = 19,
    main0FwVersion = 35,
    main1FwVersion = 37,
    sub0FwVersion = 39,
    sub1FwVersion = 41,
    hwVersion = 47,
    communicationVersion = 49,
    enableFlags = 51,
    kxAdjType = 52,
    zoomCount = 53,
    focusCount = 54,
    focusLimitInfo = 55,
    focusLimitSliderDivideCount = 56,
    focusMaximum = 63,
    focusMinimum = 64,
    focusLimit1Default = 65,
    focusLimit2Default = 67,
    focusDistance = 69,
    dataLength = 85,
};

std::optional<UsbGetBasicInfoAdapter> usbGetBasicInfoAdapterFromRaw(int raw);
std::optional<UsbGetBasicInfoLens> usbGetBasicInfoLensFromRaw(int raw);
constexpr int raw(UsbGetBasicInfoAdapter v) { return static_cast<int>(v); }
constexpr int raw(UsbGetBasicInfoLens v) { return static_cast<int>(v); }

// One command packet of the serial protocol, outgoing or received, with the
// conversions of its payload into the device and settings records.
struct CommDataFormat {
    static constexpr std::uint8_t startMarker = static_cast<std::uint8_t>(CommandMarker::start);
    std::uint8_t packetNumber = 0;
    std::uint8_t destination = 0;  // DestinationMachine raw value
    std::uint8_t reserved = 0;
    std::array<std::uint8_t, 2> commandLength{0, 0};  // low byte, high byte
    std::uint8_t funcNumber = 0;  // FunctionNumber raw value
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 2> crc{0, 0};  // wire order
    static constexpr std::uint8_t endMarker = static_cast<std::uint8_t>(CommandMarker::end);
    // Masks of the lens's feature byte.
    static constexpr std::uint8_t bitEnableFocusZoom = 1;
    static constexpr std::uint8_t bitEnableFullTimeManual = 2;
    static constexpr std::uint8_t bitEnableFocusLimit = 4;
    static constexpr std::uint8_t bitEnableKxMode = 8;

    // Get Adj Data reply into settings, the limiter ends mirrored on `lens`'s
    // slider; none (and an error line) when too short.
    std::optional<LensAdjustData> toLensAdjustData(const LensBasicInfo& lens) const;
    // Fills this record as the Set Adj Data command for `adjust`, gated by what `lens` supports.
    void fromLensAdjustData(const LensAdjustData& adjust, const LensBasicInfo& lens);
    // The same for the connected lens (LensBasicInfo::shared()).
    std::optional<LensAdjustData> toLensAdjustData() const;
    void fromLensAdjustData(const LensAdjustData& adjust);

    // All-or-nothing conversions of the Get Basic Info replies.
    std::optional<LensBasicInfo> toLensBasicInfo() const;
    std::optional<AdapterBasicInfo> toAdapterBasicInfo() const;

    // Two BCD digits as text ("07"); none when either nibble is above 9.
    static std::optional<std::string> bcdToString(std::uint8_t byte);
};

// The character of Unicode number `code` (0..255) appended as UTF-8.
void appendLatin1AsUtf8(std::string& out, std::uint8_t code);

}  // namespace varnix
