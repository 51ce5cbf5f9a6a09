/*
 * Forwards each call of the StartupWorkerThread interface to the one UsbSerialThread behind
 * UsbSerialThread::shared(). The forwarding object has no state of its own, so dropping it leaves
 * the thread as it is.
 */
#include "shell/startup_worker_thread.h"

namespace varnix {
namespace {

class SharedWorkerThread : public StartupWorkerThread {
public:
    bool isExecuting() const override { return thread().isExecuting(); }
    void start() override { thread().start(); }
    void setDelegate(std::shared_ptr<UsbSerialThreadDelegate> delegate) override {
        thread().setDelegate(std::move(delegate));
    }
    ApplicationState appState() const override { return thread().appState(); }
    ApplicationState appNewState() const override { return thread().appNewState(); }
    void setAppNewState(ApplicationState state) override { thread().setAppNewState(state); }
    ProcessingErrorType processingErr() const override { return thread().processingErr(); }
    void setProcessingErr(ProcessingErrorType error) override { thread().setProcessingErr(error); }
    bool waitNotAdhesion() const override { return thread().waitNotAdhesion(); }
    void setWaitNotAdhesion(bool wait) override { thread().setWaitNotAdhesion(wait); }
    PortOpenFailure portOpenFailure() const override { return thread().portOpenFailure(); }

private:
    static UsbSerialThread& thread() { return UsbSerialThread::shared(); }
};

}  // namespace

// Each call makes a new object, yet all of them act on the same thread: a delegate set through one
// replaces that of another. Comparing the pointers therefore says nothing about the thread.
std::shared_ptr<StartupWorkerThread> StartupWorkerThread::shared() { return std::make_shared<SharedWorkerThread>(); }

}  // namespace varnix
