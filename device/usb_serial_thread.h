#pragma once

// The USB worker thread and its report interface. The public operations below
// are what the screens and the update window rely on; the worker-thread work
// fills in the rest.

#include <memory>
#include <optional>

#include "device/application_state.h"
#include "device/comm_data_format.h"

namespace varnix {

class UsbSerialThreadDelegate {
public:
    virtual ~UsbSerialThreadDelegate() = default;
    // Entering portReopen or lensDisconnect, before that state's command is prepared.
    virtual void stateTransiton() = 0;
    // The outcome of the current state's command; called on the worker thread.
    virtual void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                       const std::optional<CommDataFormat>& recvData) = 0;
};

class UsbSerialThread {
public:
    static UsbSerialThread& shared();

    void start();  // runs the loop on a new thread unless it is executing
    bool isExecuting() const;

    void setDelegate(std::shared_ptr<UsbSerialThreadDelegate> delegate);
    std::shared_ptr<UsbSerialThreadDelegate> delegate() const;

    ApplicationState appState() const;
    ApplicationState appNewState() const;
    // Requests a state; once terminate was requested it stays requested.
    void setAppNewState(ApplicationState state);
    // True once the loop has adopted firmwareUpdate and sends nothing (update window).
    bool isQuietForFirmwareUpdate() const;

    ProcessingErrorType processingErr() const;
    void setProcessingErr(ProcessingErrorType error);
    bool waitNotAdhesion() const;
    void setWaitNotAdhesion(bool wait);
};

}  // namespace varnix
