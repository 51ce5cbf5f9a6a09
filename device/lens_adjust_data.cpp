/*
 * Compares, corrects and checks lens adjustment settings against what a lens reports, and owns the
 * two program-wide instances. Comparison skips features the lens lacks, while correction and the
 * integrity check cover every offset and both limiters regardless. Correction repairs values in
 * place and tells whether it had to; the integrity check leaves the record alone and stops at the
 * first value out of range. The overloads without a lens argument work on a snapshot of
 * LensBasicInfo::shared().
 */
#include "device/lens_adjust_data.h"

#include <algorithm>
#include <string>

namespace varnix {
namespace {

using Int = LensAdjustData::Int;

// Number of zoom positions a lens's row covers, within 0..zoomCountMax.
std::size_t usedZoomPositions(const LensBasicInfo& lens) {
    // Clamping comes before the cast: a negative count would otherwise become a huge size and run
    // the comparison past the row. A count of 12 gives 8, and -1 gives 0.
    return static_cast<std::size_t>(std::clamp(lens.zoomCount, 0, zoomCountMax));
}

// n must not exceed the row length. With n = 0 the rows count as equal.
bool rowPrefixEqual(const LensAdjustData::Row& a, const LensAdjustData::Row& b, std::size_t n) {
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

// Collects whether a correction rule changed anything. A rule that assigns the
// value a field already holds changes nothing, which keeps a record that was
// corrected once stable even when the lens reports an empty range.
class Corrector {
public:
    void assign(Int& field, Int value) {
        if (field != value) {
            field = value;
            unchanged_ = false;
        }
    }
    bool unchanged() const { return unchanged_; }

private:
    bool unchanged_ = true;
};

// Brings one limiter into range. The ends are first tested one by one, then as a pair, because two
// values that are each in range can still be in the wrong order. With sliderLast 9, near 3 and far
// 20 become 3 and 9, while near 5 and far 5 become 0 and 9.
void correctLimiter(Corrector& c, Int& near, Int& far, Int& mode, Int sliderLast) {
    if (mode < 1 || mode > 2) {
        c.assign(mode, 1);
    }
    if (near < 0 || near > sliderLast) {
        c.assign(near, 0);
    }
    if (far < 0 || far > sliderLast) {
        c.assign(far, sliderLast);
    }
    // Runs after the single repairs, so it sees the corrected ends. Both ends are reset together,
    // which opens the full slider range instead of guessing which end was wrong.
    if (far <= near) {
        c.assign(near, 0);
        c.assign(far, sliderLast);
    }
}

}  // namespace

void LensAdjustData::copyAdjustData(LensAdjustData& target) const { target = *this; }

bool LensAdjustData::compareAdjustData(const LensAdjustData& other) const {
    return compareAdjustData(other, LensBasicInfo::shared());
}

bool LensAdjustData::compareAdjustData(const LensAdjustData& other, const LensBasicInfo& lens) const {
    if (lens.isFocusZoomEnable) {
        // Positions past the lens's zoom count are ignored, so leftovers there do not make two
        // records differ.
        const std::size_t n = usedZoomPositions(lens);
        if (lens.focusCount >= 1 && !rowPrefixEqual(focusZoomClose, other.focusZoomClose, n)) {
            return false;
        }
        // Rows are used in the order close, center, infinite: a lens with focusCount 2 has its
        // infinite row skipped.
        if (lens.focusCount >= 2 && !rowPrefixEqual(focusZoomCenter, other.focusZoomCenter, n)) {
            return false;
        }
        if (lens.focusCount >= 3 && !rowPrefixEqual(focusZoomInfinite, other.focusZoomInfinite, n)) {
            return false;
        }
    }
    if (lens.isFullTimeManualEnable) {
        if (isFullTimeManualEnable != other.isFullTimeManualEnable) {
            return false;
        }
        // The flags are equal at this point, so testing one is enough. When both are off, the
        // level has no effect on the result.
        if (isFullTimeManualEnable && fullTimeManual != other.fullTimeManual) {
            return false;
        }
    }
    if (lens.isFocusLimitEnable) {
        if (lens.focusLimitCount >= 1 &&
            (focusLimitFirstNear != other.focusLimitFirstNear || focusLimitFirstFar != other.focusLimitFirstFar ||
             focusLimitFirstMode != other.focusLimitFirstMode)) {
            return false;
        }
        if (lens.focusLimitCount >= 2 &&
            (focusLimitSecondNear != other.focusLimitSecondNear || focusLimitSecondFar != other.focusLimitSecondFar ||
             focusLimitSecondMode != other.focusLimitSecondMode)) {
            return false;
        }
    }
    if (lens.isKxModeEnable && kxMode != other.kxMode) {
        return false;
    }
    return true;
}

bool LensAdjustData::correctLensAdjustValueRange() { return correctLensAdjustValueRange(LensBasicInfo::shared()); }

// Overwrites only the limiter fields, but the correction that follows covers the whole record. A
// false result can therefore also come from an offset, fullTimeManual or kxMode that was already
// out of range.
bool LensAdjustData::adoptLensLimiterDefaults(const LensBasicInfo& lens) {
    focusLimitFirstNear = lens.focusLimit1NearDefault;
    focusLimitFirstFar = lens.focusLimit1FarDefault;
    focusLimitSecondNear = lens.focusLimit2NearDefault;
    focusLimitSecondFar = lens.focusLimit2FarDefault;
    focusLimitFirstMode = lens.focusLimitSwMode[0];
    focusLimitSecondMode = lens.focusLimitSwMode[1];
    return correctLensAdjustValueRange(lens);
}

bool LensAdjustData::correctLensAdjustValueRange(const LensBasicInfo& lens) {
    // Wide arithmetic: the lens's values are plain ints and must not overflow here.
    const Int minimum = lens.focusMinimum;
    const Int maximum = lens.focusMaximum;
    // For -30..31 this gives 0. With a reversed range such as 10..-10 the middle, 0, is itself
    // outside, but assigning it again changes nothing, so the second call reports true.
    const Int middle = (minimum + maximum) / 2;  // truncates toward zero
    // Can be 0 or negative when the divide count is below 2; correctLimiter then settles on near 0
    // and far equal to this value.
    const Int sliderLast = static_cast<Int>(lens.focusLimitSliderDivideCount) - 1;

    Corrector c;
    for (Row* row : {&focusZoomClose, &focusZoomCenter, &focusZoomInfinite}) {
        for (Int& entry : *row) {
            if (entry < minimum || entry > maximum) {
                c.assign(entry, middle);
            }
        }
    }
    correctLimiter(c, focusLimitFirstNear, focusLimitFirstFar, focusLimitFirstMode, sliderLast);
    correctLimiter(c, focusLimitSecondNear, focusLimitSecondFar, focusLimitSecondMode, sliderLast);
    // Also catches the 0 that marks a group left out of a file; here it becomes level 2, whereas
    // kxMode below falls back to 1.
    if (fullTimeManual < 1 || fullTimeManual > 3) {
        c.assign(fullTimeManual, 2);
    }
    if (kxMode < 1 || kxMode > 3) {
        c.assign(kxMode, 1);
    }
    return c.unchanged();
}

// Stricter than the correction where the slider has fewer than two positions: far must lie above
// near here, so a record that the correction leaves unchanged can still be refused.
bool LensAdjustData::checkIntegrity(const LensBasicInfo& lens, std::vector<std::string>& faults) const {
    // The first offset outside ends the check, so faults names one offset even if several are
    // wrong.
    const auto offsetsInRange = [&](const auto& offsets, const char* label) {
        for (const auto value : offsets) {
            if (value < lens.focusMinimum || value > lens.focusMaximum) {
                faults.push_back(std::string("Error adjust check ") + label + " = " + std::to_string(value));
                return false;
            }
        }
        return true;
    };
    if (!offsetsInRange(focusZoomClose, "zoomClose")) return false;
    if (!offsetsInRange(focusZoomCenter, "zoomCenter")) return false;
    if (!offsetsInRange(focusZoomInfinite, "zoomInfinite")) return false;

    if (fullTimeManual < 1 || fullTimeManual > 3) {
        faults.push_back("Error adjust check fullTimeManual = " + std::to_string(fullTimeManual));
        return false;
    }

    const auto limiterValid = [&](auto mode, auto nearEnd, auto farEnd, const std::string& name) {
        const std::string prefix = "Error adjust check " + name;
        if (mode < 1 || mode > 2) {
            faults.push_back(prefix + " Mode = " + std::to_string(mode));
            return false;
        }
        if (nearEnd < 0) {
            faults.push_back(prefix + " Near = " + std::to_string(nearEnd));
            return false;
        }
        // Tested before the upper limit of far. Together the two tests also bound near from above,
        // which is why near has no upper test of its own. Both ends are logged because either may
        // be the wrong one.
        if (farEnd <= nearEnd) {
            faults.push_back(prefix + " Near = " + std::to_string(nearEnd));
            faults.push_back(prefix + " Far = " + std::to_string(farEnd));
            return false;
        }
        if (farEnd > lens.focusLimitSliderDivideCount - 1) {
            faults.push_back(prefix + " Far = " + std::to_string(farEnd));
            return false;
        }
        return true;
    };
    if (!limiterValid(focusLimitFirstMode, focusLimitFirstNear, focusLimitFirstFar, "Limit1")) {
        return false;
    }
    if (!limiterValid(focusLimitSecondMode, focusLimitSecondNear, focusLimitSecondFar, "Limit2")) {
        return false;
    }

    if (kxMode < 1 || kxMode > 3) {
        faults.push_back("Error adjust check kxMode = " + std::to_string(kxMode));
        return false;
    }
    return true;
}


// Has its own mutex, separate from factoryDefault, so copying one into the other takes two locks
// in turn and is not one atomic step.
SharedLensAdjustData& LensAdjustData::working() {
    static SharedLensAdjustData instance;
    return instance;
}

SharedLensAdjustData& LensAdjustData::factoryDefault() {
    static SharedLensAdjustData instance;
    return instance;
}

}  // namespace varnix
