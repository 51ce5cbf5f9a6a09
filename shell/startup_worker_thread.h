// A class without widgets: what the start-up screen uses of the USB worker thread.
#pragma once

#include <memory>

#include "device/usb_serial_thread.h"

namespace varnix {

class StartupWorkerThread {
public:
    virtual ~StartupWorkerThread() = default;
    virtual bool isExecuting() const = 0;
    virtual void start() = 0;
    virtual void setDelegate(std::shared_ptr<UsbSerialThreadDelegate> delegate) = 0;
    virtual ApplicationState appState() const = 0;
    virtual ApplicationState appNewState() const = 0;
    virtual void setAppNewState(ApplicationState state) = 0;
    virtual ProcessingErrorType processingErr() const = 0;
    virtual void setProcessingErr(ProcessingErrorType error) = 0;
    virtual bool waitNotAdhesion() const = 0;
    virtual void setWaitNotAdhesion(bool wait) = 0;
    // Why no port is open, when the adapter's information was not read.
    virtual PortOpenFailure portOpenFailure() const = 0;

    // UsbSerialThread::shared() behind this interface.
    static std::shared_ptr<StartupWorkerThread> shared();
};

}  // namespace varnix
