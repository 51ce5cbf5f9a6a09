/*
 * Turns a mount number into a short code or a display name, and keeps one lock-guarded instance of
 * each record type behind its static shared and setShared. Records go in and out whole, so
 * changing one field means shared, edit, setShared; the lock is released between those steps.
 */
#include "device/device_info.h"

namespace varnix {
namespace {

template <typename T>
SharedRecord<T>& sharedRecord() {
    // Each T gets its own static, built on the first call. C++ guarantees that concurrent first
    // calls build it once, so no start-up order has to be arranged.
    static SharedRecord<T> record;
    return record;
}

}  // namespace

std::string AdapterBasicInfo::mountCode() const {
    switch (mountInfo) {
        case 1: return "E0";
        case 2: return "N0";
        case 3: return "S0";
        default: return {};
    }
}

std::string AdapterBasicInfo::mountName() const {
    switch (mountInfo) {
        case 1: return "Canon";
        case 2: return "Nikon";
        case 3: return "SONY";
        default: return {};
    }
}

AdapterBasicInfo AdapterBasicInfo::shared() { return sharedRecord<AdapterBasicInfo>().get(); }
void AdapterBasicInfo::setShared(AdapterBasicInfo info) { sharedRecord<AdapterBasicInfo>().set(std::move(info)); }
LensBasicInfo LensBasicInfo::shared() { return sharedRecord<LensBasicInfo>().get(); }
void LensBasicInfo::setShared(LensBasicInfo info) { sharedRecord<LensBasicInfo>().set(std::move(info)); }
LensModelsInfo LensModelsInfo::shared() { return sharedRecord<LensModelsInfo>().get(); }
void LensModelsInfo::setShared(LensModelsInfo info) { sharedRecord<LensModelsInfo>().set(std::move(info)); }
AdapterModelsInfo AdapterModelsInfo::shared() { return sharedRecord<AdapterModelsInfo>().get(); }
void AdapterModelsInfo::setShared(AdapterModelsInfo info) { sharedRecord<AdapterModelsInfo>().set(std::move(info)); }

}  // namespace varnix
