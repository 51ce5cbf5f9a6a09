#pragma once

#include "platform/error.h"

namespace varnix {

// Why the adapter's port is not open: what the start-up alert tells the user
// beyond "not found". Taken from the error number of the failed open, never
// from a message text.
enum class PortOpenFailure : int {
    none = 0,              // the port opened
    notFound = 1,          // no adapter port was found, or its node vanished before the open
    permissionDenied = 2,  // the node exists but this user may not open it (udev rule or dialout group)
    busy = 3,              // another program holds the port
    otherFailure = 4,      // any other reason; the log names it
};

constexpr int raw(PortOpenFailure f) { return static_cast<int>(f); }

PortOpenFailure portOpenFailureFromErrno(int errnoValue);
// The serial port's error record of a failed open; errors of other domains are otherFailure.
PortOpenFailure portOpenFailureFrom(const platform::Error& error);

}  // namespace varnix
