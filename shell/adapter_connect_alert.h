// The words of the adapter's connection error: why the adapter cannot be used
// and what pressing OK does next.
#pragma once

#include "device/port_open_failure.h"
#include "shell/alert_detail.h"

namespace varnix {

// What OK on the adapter's connection error leads to.
enum class AdapterConnectRoad {
    programEnds,         // no adapter at program start: the program ends
    adapterSoughtAgain,  // the port is opened again (portReopen) until the adapter answers
};

// For dialogAdapterConnectError. A port that is there but did not open
// (permission, busy) is named as such, with its cause as the message; an adapter
// not found or not answering keeps the alert's own title and message. The line
// of the road follows either.
AlertDetail adapterConnectAlert(PortOpenFailure failure, AdapterConnectRoad road);

}  // namespace varnix
