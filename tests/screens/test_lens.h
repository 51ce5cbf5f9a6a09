#pragma once

#include "device/device_info.h"

namespace varnix::testsupport {

// The lens the lens screen's tests connect: "VX50" at firmware 0102 on a Canon
// mount ("E0"), with the features of `lens`.
inline void connectTestLens(LensBasicInfo lens = {}) {
    lens.modelName = "VX50";
    lens.main0FwVersion = "0102";
    LensBasicInfo::setShared(lens);
    AdapterBasicInfo adapter;
    adapter.mountInfo = 1;
    AdapterBasicInfo::setShared(adapter);
}

}  // namespace varnix::testsupport
