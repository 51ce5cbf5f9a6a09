#pragma once

#include "device/device_info.h"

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

}  // namespace varnix::testsupport
