/*
 * Turns plain integers into the enums, giving none for a number that has no enumerator, so a
 * caller never holds an undefined state.
 */
#include "device/application_state.h"

namespace varnix {

std::optional<ApplicationState> applicationStateFromRaw(int rawValue) {
    switch (rawValue) {
        // Numbers 9 and 13 to 254 have no enumerator, so each valid value is listed; a new state
        // must be added here too.
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 12: case 255:
            return static_cast<ApplicationState>(rawValue);
        default:
            return std::nullopt;
    }
}

std::optional<ThreadState> threadStateFromRaw(int rawValue) {
    if (rawValue >= 0 && rawValue <= 2) return static_cast<ThreadState>(rawValue);
    return std::nullopt;
}

std::optional<ProcessingErrorType> processingErrorTypeFromRaw(int rawValue) {
    if (rawValue >= 0 && rawValue <= 2) return static_cast<ProcessingErrorType>(rawValue);
    return std::nullopt;
}

std::optional<UsbThreadErrorCode> usbThreadErrorCodeFromRaw(int rawValue) {
    if (rawValue >= 0 && rawValue <= 2) return static_cast<UsbThreadErrorCode>(rawValue);
    return std::nullopt;
}

}  // namespace varnix
