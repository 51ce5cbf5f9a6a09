/*
 * Converts raw integers to the update enums, giving none for values without an enumerator.
 */
#include "firmware/fw_update_types.h"

namespace varnix {

std::optional<FwUpdateTarget> fwUpdateTargetFromRaw(int rawValue) {
    if (rawValue == 0 || rawValue == 1) return static_cast<FwUpdateTarget>(rawValue);
    return std::nullopt;
}

// The range test relies on the states being numbered 0 to 7 without a gap.
std::optional<FwUpdateState> fwUpdateStateFromRaw(int rawValue) {
    if (rawValue >= 0 && rawValue <= 7) return static_cast<FwUpdateState>(rawValue);
    return std::nullopt;
}

std::optional<FwErrorCode> fwErrorCodeFromRaw(int rawValue) {
    // The codes have a gap at -2, so they are listed singly; a new code must be added here too.
    switch (rawValue) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case -1: case -3: case -4:
            return static_cast<FwErrorCode>(rawValue);
        default:
            return std::nullopt;
    }
}

}  // namespace varnix
