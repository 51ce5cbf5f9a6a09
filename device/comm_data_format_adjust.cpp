// The Get Adj Data / Set Adj Data payload: 35 bytes, the same layout both ways.
//
//  0 full-time manual level (0 off)   1 KX mode   2 reserved
//  3 limiter 1 near  4 limiter 1 far  5 limiter 1 mode  6 reserved
//  7 limiter 2 near  8 limiter 2 far  9 limiter 2 mode 10 reserved
// 11..18 close offsets, 19..26 middle offsets, 27..34 infinity offsets (signed)
//
// Limiter ends travel counted from the other end of the slider.
#include <algorithm>

#include "device/comm_data_format.h"
#include "device/lens_adjust_data.h"
#include "device/packet_codec.h"
#include "device/usb_protocol.h"
#include "platform/debug_log.h"

namespace varnix {
namespace {

using Int = LensAdjustData::Int;

constexpr auto setAdjDataFunction = static_cast<std::uint8_t>(FunctionNumber::setAdjData);
constexpr auto lensDestination = static_cast<std::uint8_t>(DestinationMachine::lens);

// (divide - 1) - value, as the low byte; unsigned arithmetic so that no
// stored value, however large, can overflow.
std::uint8_t mirroredLimiterByte(int divide, Int value) {
    // For 10 positions, value 2 is sent as 7 and value 9 as 0. The subtraction of 1 is done in the
    // wide signed type before the conversion, so a count of 0 wraps in a defined way.
    const auto last = static_cast<std::uint64_t>(static_cast<Int>(divide) - 1);
    return static_cast<std::uint8_t>(last - static_cast<std::uint64_t>(value));
}

// Inverse of mirroredLimiterByte for values from 0 to divide - 1: byte 7 of 10 positions gives 2
// again.
Int mirroredLimiterValue(int divide, std::uint8_t byte) { return static_cast<Int>(divide) - 1 - byte; }

// Keeps the two's complement low byte, so -3 is sent as 0xFD. Values from -128 to 127 survive the
// way back through the signed read in toLensAdjustData.
std::uint8_t lowByte(Int value) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(value)); }

// Writes one byte for every entry of the row, sent or not, because the next row must start at its
// fixed offset. With a zoom count of 3, the entries from the fourth on go out as 0.
void appendRow(std::vector<std::uint8_t>& out, const LensAdjustData::Row& row, bool send, int zoomCount) {
    // The clamp comes before the cast, as a negative count would turn into a huge unsigned one.
    const auto used = static_cast<std::size_t>(std::clamp(zoomCount, 0, zoomCountMax));
    for (std::size_t i = 0; i < row.size(); ++i) {
        out.push_back(send && i < used ? lowByte(row[i]) : 0);
    }
}

}  // namespace

// The payload does not carry the slider's position count, so the shared record must already
// describe the lens that sent this reply.
std::optional<LensAdjustData> CommDataFormat::toLensAdjustData() const {
    return toLensAdjustData(LensBasicInfo::shared());
}

void CommDataFormat::fromLensAdjustData(const LensAdjustData& adjust) { fromLensAdjustData(adjust, LensBasicInfo::shared()); }

std::optional<LensAdjustData> CommDataFormat::toLensAdjustData(const LensBasicInfo& lens) const {
    LensAdjustData adjust;
    if (data.size() < static_cast<std::size_t>(LensAdjustData::commDataLength)) {
        errorLog(logCategoryComm, "Adjust data convert error");
        return std::nullopt;
    }
    const int divide = lens.focusLimitSliderDivideCount;
    adjust.fullTimeManual = data[0];
    // The payload has no separate enable flag; a level of 0 means off. Sending a disabled setting
    // writes 0, so its stored level does not come back in the read-back.
    adjust.isFullTimeManualEnable = adjust.fullTimeManual != 0;
    adjust.kxMode = data[1];
    adjust.focusLimitFirstNear = mirroredLimiterValue(divide, data[3]);
    adjust.focusLimitFirstFar = mirroredLimiterValue(divide, data[4]);
    adjust.focusLimitFirstMode = data[5];
    adjust.focusLimitSecondNear = mirroredLimiterValue(divide, data[7]);
    adjust.focusLimitSecondFar = mirroredLimiterValue(divide, data[8]);
    adjust.focusLimitSecondMode = data[9];
    std::size_t index = 11;
    for (LensAdjustData::Row* row : {&adjust.focusZoomClose, &adjust.focusZoomCenter, &adjust.focusZoomInfinite}) {
        for (Int& entry : *row) {
            // The signed cast comes first, so 0xFD becomes -3 and not 253. The index runs on
            // across the three rows, which must stay in payload order.
            entry = static_cast<std::int8_t>(data[index++]);
        }
    }
    return adjust;
}

void CommDataFormat::fromLensAdjustData(const LensAdjustData& adjust, const LensBasicInfo& lens) {
    const int divide = lens.focusLimitSliderDivideCount;

    destination = lensDestination;
    funcNumber = setAdjDataFunction;
    // Clearing first lets a record be filled again; leftover bytes would shift every offset.
    data.clear();
    data.reserve(static_cast<std::size_t>(LensAdjustData::commDataLength));

    data.push_back(lens.isFullTimeManualEnable && adjust.isFullTimeManualEnable ? lowByte(adjust.fullTimeManual) : 0);
    data.push_back(lowByte(adjust.kxMode));
    data.push_back(0);

    // An unsupported limiter gets a plain 0 in both ends, not a mirrored one. Decoded again, that
    // 0 reads as the last slider position, divide - 1.
    const bool sendFirst = lens.isFocusLimitEnable && lens.focusLimitCount >= 1;
    data.push_back(sendFirst ? mirroredLimiterByte(divide, adjust.focusLimitFirstNear) : 0);
    data.push_back(sendFirst ? mirroredLimiterByte(divide, adjust.focusLimitFirstFar) : 0);
    data.push_back(lowByte(adjust.focusLimitFirstMode));
    data.push_back(0);
    const bool sendSecond = lens.isFocusLimitEnable && lens.focusLimitCount >= 2;
    data.push_back(sendSecond ? mirroredLimiterByte(divide, adjust.focusLimitSecondNear) : 0);
    data.push_back(sendSecond ? mirroredLimiterByte(divide, adjust.focusLimitSecondFar) : 0);
    data.push_back(lowByte(adjust.focusLimitSecondMode));
    data.push_back(0);

    const bool zoom = lens.isFocusZoomEnable;
    // Rows are enabled in the order close, middle, infinity: a focus count of 2 sends the first
    // two and fills the third with zeros.
    appendRow(data, adjust.focusZoomClose, zoom && lens.focusCount >= 1, lens.zoomCount);
    appendRow(data, adjust.focusZoomCenter, zoom && lens.focusCount >= 2, lens.zoomCount);
    appendRow(data, adjust.focusZoomInfinite, zoom && lens.focusCount >= 3, lens.zoomCount);

    // The length is taken from the finished payload, so this must follow the last byte appended.
    commandLength = commandLengthBytes(data.size());
}

}  // namespace varnix
