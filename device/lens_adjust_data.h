#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "device/device_info.h"

namespace varnix {

class SharedLensAdjustData;

// The lens's user-adjustable settings: the focus-adjustment table, full-time
// manual focus, the KX mode and the two focus limiters.
//
// A plain value: copies are independent. The program-wide instances are
// `LensAdjustData::working()` (the connected lens's settings as the screens
// edit them) and `LensAdjustData::factoryDefault()` (the lens's factory
// values); see SharedLensAdjustData for how to use them from any thread.
//
// The value 0 in `fullTimeManual`, `kxMode` or a limiter mode marks a group
// that an adjustment file left out; correctLensAdjustValueRange replaces it.
struct LensAdjustData {
    using Int = std::int64_t;
    using Row = std::array<Int, zoomCountMax>;

    static constexpr std::string_view identifier = "VXLAD";
    static constexpr std::string_view dateFormatStr = "yyyyMMddHHmmss";
    static constexpr Int dataCount = 33;       // value elements of an adjustment file
    static constexpr Int commDataLength = 35;  // least length of a Get Adj Data payload
    static constexpr Int fileDataCount = 37;   // elements of an adjustment file

    bool isFullTimeManualEnable = true;
    Int fullTimeManual = 2;  // level 1..3
    Int kxMode = 2;          // 1..3
    Int focusLimitFirstNear = 0;
    Int focusLimitFirstFar = 9;
    Int focusLimitFirstMode = 1;  // 1 or 2
    Int focusLimitSecondNear = 0;
    Int focusLimitSecondFar = 9;
    Int focusLimitSecondMode = 1;
    Row focusZoomClose{};
    Row focusZoomCenter{};
    Row focusZoomInfinite{};

    // Copies every setting into `target` (the constants are shared anyway).
    void copyAdjustData(LensAdjustData& target) const;

    // True when every value that the lens supports is equal in both records;
    // values of features the lens lacks are not looked at. Without a lens
    // argument the connected lens (LensBasicInfo::shared()) is used.
    bool compareAdjustData(const LensAdjustData& other) const;
    bool compareAdjustData(const LensAdjustData& other, const LensBasicInfo& lens) const;

    // Forces every value into the lens's ranges (all 24 offsets and both
    // limiters, whatever the lens supports); true when nothing had to change.
    // An empty range reported by the lens (minimum above maximum, a divide
    // count below 1) still gives a fixed result, so a second call returns true.
    bool correctLensAdjustValueRange();
    bool correctLensAdjustValueRange(const LensBasicInfo& lens);

    // The range check before a write: true when every value lies inside the
    // lens's ranges. Otherwise false, with the log lines that name the first
    // value outside appended to `faults` ("Error adjust check kxMode = 4").
    bool checkIntegrity(const LensBasicInfo& lens, std::vector<std::string>& faults) const;

    // Takes the lens's factory limiter ends and the first two limiter modes, then
    // corrects into the lens's ranges (what the factory-default record gets after
    // every lens information read); the correction's result.
    bool adoptLensLimiterDefaults(const LensBasicInfo& lens);

    // The two program-wide instances, created with the values above on first use.
    static SharedLensAdjustData& working();
    static SharedLensAdjustData& factoryDefault();

    bool operator==(const LensAdjustData&) const = default;
};

// One program-wide LensAdjustData guarded by a mutex, safe from any thread
// (main thread, USB worker thread, firmware transfer thread).
//
//   LensAdjustData d = LensAdjustData::working().get();    // a copy
//   LensAdjustData::working().set(d);                      // replace whole
//   LensAdjustData::working().set(LensAdjustData::factoryDefault().get());
//   bool ok = LensAdjustData::factoryDefault().update([](LensAdjustData& d) {
//       d.focusLimitFirstNear = 1;
//       return d.correctLensAdjustValueRange();
//   });                                                    // in place, atomically
//
// `update` runs the function under the lock and returns its result; the
// function must not use working() or factoryDefault() itself.
class SharedLensAdjustData {
public:
    LensAdjustData get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(const LensAdjustData& value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

    template <typename Fn>
    std::invoke_result_t<Fn&, LensAdjustData&> update(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(value_);
    }

    // Back to the values at creation (tests, and a new lens session).
    void reset() { set(LensAdjustData{}); }

private:
    mutable std::mutex mutex_;
    LensAdjustData value_{};
};

}  // namespace varnix
