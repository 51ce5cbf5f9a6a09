#include "device/port_open_failure.h"

#include <cerrno>

#include "platform/file_system.h"

namespace varnix {

PortOpenFailure portOpenFailureFromErrno(int errnoValue) {
    switch (errnoValue) {
        case 0: return PortOpenFailure::none;
        case EACCES:
        case EPERM: return PortOpenFailure::permissionDenied;
        case EBUSY: return PortOpenFailure::busy;
        case ENOENT:
        case ENODEV:
        case ENXIO: return PortOpenFailure::notFound;
        default: return PortOpenFailure::otherFailure;
    }
}

PortOpenFailure portOpenFailureFrom(const platform::Error& error) {
    // Another domain's code may equal an errno number by coincidence and must not be looked up as
    // one.
    if (error.domain != platform::posixErrorDomain) return PortOpenFailure::otherFailure;
    const PortOpenFailure failure = portOpenFailureFromErrno(error.code);
    // An error record always stands for a failure, also one without a number.
    return failure == PortOpenFailure::none ? PortOpenFailure::otherFailure : failure;
}

}  // namespace varnix
