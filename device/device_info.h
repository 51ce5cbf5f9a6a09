/*
 * Defines plain records that describe an adapter, a lens and their models, and the holder that
 * guards one value with a mutex. Readers call shared for a snapshot and writers hand a complete
 * record to setShared; before the first setShared, shared returns the defaults written here. The
 * record types are stored independently, so two snapshots of different types may come from
 * different moments.
 */
#pragma once

#include <array>
#include <mutex>
#include <string>

namespace varnix {

inline constexpr int focusCountMax = 3;
// Fixes the array sizes below and the row length in LensAdjustData. The zoomCount fields are plain
// ints that nothing here holds to this limit, so code that turns one into an index bound must
// clamp it first.
inline constexpr int zoomCountMax = 8;

// One program-wide value that is only ever replaced as a whole; readers get a
// copy, so they see either the old or the new set and never a mix.
template <typename T>
class SharedRecord {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    // Mutable so that the const get can lock it too.
    mutable std::mutex mutex_;
    T value_{};
};

struct AdapterBasicInfo {
    std::string fwVersion = "0000";
    int mountInfo = 1;  // 1 Canon, 2 Nikon, 3 SONY
    std::string hwVersion = "00";
    std::string communicationVersion = "0000";

    std::string mountCode() const;  // "E0", "N0", "S0" or empty
    std::string mountName() const;  // "Canon", "Nikon", "SONY" or empty

    static AdapterBasicInfo shared();
    static void setShared(AdapterBasicInfo info);

    // Defaulted, so a field added later takes part in the comparison without further edits.
    bool operator==(const AdapterBasicInfo&) const = default;
};

struct LensBasicInfo {
    std::string modelName = "A000";  // UTF-8
    std::string serialNumber = std::string(16, '0');
    std::string main0FwVersion = "0000";
    std::string main1FwVersion = "0000";
    std::string sub0FwVersion = "0000";
    std::string sub1FwVersion = "0000";
    std::string hwVersion = "0000";
    std::string communicationVersion = "0000";
    bool isFocusZoomEnable = false;
    bool isFullTimeManualEnable = false;
    bool isFocusLimitEnable = false;
    bool isKxModeEnable = false;
    int kxAdjType = 0;
    int zoomCount = 8;
    int focusCount = 3;
    int focusLimitCount = 2;
    int focusLimitSwType = 1;
    // Entries 0 and 1 become the first and second limiter's mode in adoptLensLimiterDefaults.
    std::array<int, 4> focusLimitSwMode{1, 1, 1, 1};
    int focusLimitSliderDivideCount = 10;
    // With focusMinimum, the inclusive range for a focus offset; correction replaces an offset
    // outside it with the middle, 0 for -30..30.
    int focusMaximum = 30;
    int focusMinimum = -30;
    int focusLimit1NearDefault = 0;
    // Limiter ends are slider positions counted from 0, so a divide count of 10 makes 9 the last
    // one.
    int focusLimit1FarDefault = 9;
    int focusLimit2NearDefault = 0;
    int focusLimit2FarDefault = 9;
    std::array<int, zoomCountMax> focusDistance{};
    int lensAttachedConvertionLens = 0;

    static LensBasicInfo shared();
    static void setShared(LensBasicInfo info);

    bool operator==(const LensBasicInfo&) const = default;
};

struct LensModelsInfo {
    std::string updateDate = "2000/01/01 00:00:00";
    std::string modelName = "A000";
    std::string machineName;
    std::string fwVersion = "0000";
    bool isFocusZoomEnable = false;
    bool isFullTimeManualEnable = false;
    bool isFocusLimitEnable = false;
    bool isKxModeEnable = false;
    int zoomCount = 8;
    int focusCount = 3;
    std::array<int, zoomCountMax> focusLength{};
    int focusMaximum = 30;
    int focusMinimum = -30;
    int focusLimitCount = 2;
    int focusLimitSliderDivideCount = 10;
    int focusLimit1NearDefault = 0;
    int focusLimit1FarDefault = 9;
    int focusLimit2NearDefault = 0;
    int focusLimit2FarDefault = 9;
    std::string decodeKey;

    static LensModelsInfo shared();
    static void setShared(LensModelsInfo info);

    bool operator==(const LensModelsInfo&) const = default;
};

struct AdapterModelsInfo {
    std::string updateDate = "2000/01/01 00:00:00";
    std::string fwVersion = "0000";
    std::string decodeKey;

    static AdapterModelsInfo shared();
    static void setShared(AdapterModelsInfo info);

    bool operator==(const AdapterModelsInfo&) const = default;
};

}  // namespace varnix
