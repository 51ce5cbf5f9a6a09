#pragma once

#include <cstddef>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"

namespace varnix::testsupport {

// A lens with every adjustable feature, at the default counts and ranges.
inline LensBasicInfo fullLens() {
    LensBasicInfo lens;
    lens.isFocusZoomEnable = true;
    lens.isFullTimeManualEnable = true;
    lens.isFocusLimitEnable = true;
    lens.isKxModeEnable = true;
    return lens;
}

// The full lens with six zoom positions and their focal lengths, as the pictures show it.
inline LensBasicInfo zoomLens() {
    LensBasicInfo lens = fullLens();
    lens.modelName = "VX50";
    lens.zoomCount = 6;
    lens.focusDistance = {18, 24, 35, 50, 70, 105, 0, 0};
    return lens;
}

// A lens without any adjustable feature.
inline LensBasicInfo bareLens() {
    LensBasicInfo lens;
    lens.modelName = "VX50";
    lens.focusLimitSwType = 0;
    return lens;
}

// Every field set, every offset distinct, both signs and the ends of a byte
// present: a field stored or sent in the wrong place shows.
inline LensAdjustData distinctSettings() {
    LensAdjustData d;
    d.isFullTimeManualEnable = true;
    d.fullTimeManual = 3;
    d.kxMode = 1;
    d.focusLimitFirstNear = 1;
    d.focusLimitFirstFar = 8;
    d.focusLimitFirstMode = 2;
    d.focusLimitSecondNear = 3;
    d.focusLimitSecondFar = 6;
    d.focusLimitSecondMode = 1;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto k = static_cast<LensAdjustData::Int>(i);
        d.focusZoomClose[i] = -128 + k;
        d.focusZoomCenter[i] = 120 + k;
        d.focusZoomInfinite[i] = k * 5 - 21;  // never 0, the value at creation
    }
    return d;
}

// Settings as a user might have left them, for the pictures of the screens.
inline LensAdjustData sampleSettings() {
    LensAdjustData d;
    d.focusZoomClose = {3, -2, 0, 7, -10, 20, 0, 0};
    d.focusZoomCenter = {1, 4, -6, 2, 0, -1, 0, 0};
    d.focusZoomInfinite = {-3, 0, 12, -8, 5, 9, 0, 0};
    d.focusLimitFirstNear = 2;
    d.focusLimitFirstFar = 6;
    d.focusLimitSecondMode = 2;
    d.focusLimitSecondNear = 1;
    d.focusLimitSecondFar = 8;
    d.fullTimeManual = 3;
    d.kxMode = 1;
    return d;
}

}  // namespace varnix::testsupport
