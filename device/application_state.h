/*
 * Defines the states and error kinds used around the USB worker thread, with conversions to and
 * from their numbers. Going to a number is a plain cast; coming back is checked and may give none.
 */
#pragma once

#include <optional>

namespace varnix {

// The state a screen requests from the USB worker thread.
enum class ApplicationState : int {
    // The numbers are explicit and leave a gap at 9, so inserting a state must not renumber the
    // others.
    adapterInfo = 0,
    portReopen = 1,
    adapterInfoAfterReopen = 2,
    lensMountCheck = 3,
    lensConnect = 4,
    lensInfo = 5,
    adjustDataRead = 6,
    adjustDataWrite = 7,
    lensDisconnect = 8,
    idle = 10,
    lensInfoReread = 11,
    firmwareUpdate = 12,
    terminate = 255,
};

// These values run from 0 without gaps, and the range check in threadStateFromRaw relies on that.
enum class ThreadState : int { idle = 0, waiting = 1, responded = 2 };

enum class ProcessingErrorType : int { none = 0, lensDisconnected = 1, adapterConnectError = 2 };

enum class UsbThreadErrorCode : int { none = 0, communicationError = 1, overCurrent = 2 };

std::optional<ApplicationState> applicationStateFromRaw(int raw);
std::optional<ThreadState> threadStateFromRaw(int raw);
std::optional<ProcessingErrorType> processingErrorTypeFromRaw(int raw);
std::optional<UsbThreadErrorCode> usbThreadErrorCodeFromRaw(int raw);

constexpr int raw(ApplicationState s) { return static_cast<int>(s); }
constexpr int raw(ThreadState s) { return static_cast<int>(s); }
constexpr int raw(ProcessingErrorType e) { return static_cast<int>(e); }
constexpr int raw(UsbThreadErrorCode e) { return static_cast<int>(e); }

}  // namespace varnix
