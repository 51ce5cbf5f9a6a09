// The conversions of reply payloads into the device and settings records, with
// any payload. The settings payload goes both ways: converted back it must give
// the bytes it came from.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/lens_adjust_data.h"
#include "device/comm_data_format.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace varnix;
    fuzz::QuietLog quiet;
    CommDataFormat reply;
    reply.data.assign(bytes, bytes + size);

    const auto adapter = reply.toAdapterBasicInfo();
    if (adapter) {
        fuzz::require(adapter->fwVersion.size() == 4, "an adapter version is four digits");
    }
    const auto lens = reply.toLensBasicInfo();
    if (lens) {
        fuzz::require(lens->focusLimitSliderDivideCount >= 2, "a limiter slider has two steps at least");
        fuzz::require(lens->main0FwVersion.size() == 4, "a lens version is four digits");
    }
    for (std::size_t i = 0; i < size && i < 4; ++i) {
        if (const auto text = CommDataFormat::bcdToString(bytes[i])) {
            fuzz::require(text->size() == 2, "a BCD byte is two digits");
        }
    }

    // A lens with every feature, whose slider may come from this payload too.
    LensBasicInfo full = lens.value_or(LensBasicInfo{});
    full.isFocusZoomEnable = full.isFullTimeManualEnable = full.isFocusLimitEnable = full.isKxModeEnable = true;
    full.zoomCount = zoomCountMax;
    full.focusCount = focusCountMax;
    full.focusLimitCount = 2;
    LensBasicInfo::setShared(full);
    const auto settings = reply.toLensAdjustData();
    fuzz::require(settings.has_value() == (size >= static_cast<std::size_t>(LensAdjustData::commDataLength)),
                  "a settings payload converts exactly when it is long enough");
    if (!settings) return 0;

    CommDataFormat command;
    command.fromLensAdjustData(*settings);
    std::vector<std::uint8_t> expected(bytes, bytes + LensAdjustData::commDataLength);
    for (const std::size_t reserved : {2u, 6u, 10u}) expected[reserved] = 0;
    fuzz::require(command.data == expected, "settings converted back give the payload");
    fuzz::require(command.commandLength[0] == LensAdjustData::commDataLength + 1 && command.commandLength[1] == 0,
                  "the command length counts the function byte");
    return 0;
}
