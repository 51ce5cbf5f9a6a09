#include "shell/adapter_connect_alert.h"

#include "shell/localization.h"

namespace varnix {
namespace {

// The cause of a port that exists but did not open; none when the adapter is
// simply not there (or did not answer once opened).
const char* openFailureMessageKey(PortOpenFailure failure) {
    switch (failure) {
        case PortOpenFailure::permissionDenied:
            return "dialogAdapterOpenErrorMessagePermission";
        case PortOpenFailure::busy:
            return "dialogAdapterOpenErrorMessageBusy";
        case PortOpenFailure::none:
        case PortOpenFailure::notFound:
        case PortOpenFailure::otherFailure:
            break;
    }
    return nullptr;
}

}  // namespace

AlertDetail adapterConnectAlert(PortOpenFailure failure, AdapterConnectRoad road) {
    AlertDetail detail;
    const char* causeKey = openFailureMessageKey(failure);
    if (causeKey != nullptr) {
        detail.title = localized("dialogAdapterOpenErrorTitle");
        detail.message = localized(causeKey);
    }
    switch (road) {
        case AdapterConnectRoad::programEnds:
            detail.reason = localized(causeKey != nullptr ? "dialogAdapterOpenErrorReasonQuit"
                                                          : "dialogAdapterConnectErrorReasonQuit");
            break;
        case AdapterConnectRoad::adapterSoughtAgain:
            detail.reason = localized("dialogAdapterConnectErrorReasonReopen");
            break;
    }
    return detail;
}

}  // namespace varnix
