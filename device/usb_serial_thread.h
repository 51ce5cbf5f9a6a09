#pragma once

// The USB worker thread and its report interface. The public operations below
// are what the screens and the update window rely on; the worker-thread work
// fills in the rest.
//
// Threads: the loop, every entry step and every report run on the worker
// thread. The serial link's callbacks only record what arrived (the reply,
// the failure, or that the port vanished); the loop acts on it at the start
// of its next pass, before it adopts a request, so two entry steps never
// interleave and one lost port leads to one stateTransiton at most (a removal
// that arrives after a refused send already moved to portReopen, or after the
// port was opened again, is not applied a second time). Screens may call the
// setters from any thread; a terminate request is never overwritten, also not
// by a concurrent request or by the thread's own moves.
//
// Ending: the thread ends after the terminate report (also when the lens
// disconnect could not be sent). A screen's handler of that report may end
// the process with platform::exitProcess(0); tests call join() instead.
//
// Firmware update hand-over: the update window waits for
// isQuietForFirmwareUpdate() before it starts the transfer thread. The
// transfer thread records UsbSerialInterface::shared().delegate() (which is
// linkDelegate() of this thread), installs itself for the transfer and
// installs the recorded one again when it ends. While the thread sits in
// firmwareUpdate it leaves that state (for terminate or any other request)
// only once the serial link's delegate is linkDelegate() again, so nothing is
// sent on a link that the transfer holds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/application_state.h"
#include "device/comm_data_format.h"
#include "device/port_open_failure.h"
#include "device/usb_protocol.h"

namespace varnix {

struct LensAdjustData;
class UsbSerialDelegate;

class UsbSerialThreadDelegate {
public:
    virtual ~UsbSerialThreadDelegate() = default;
    // (The design's spelling.) Entering portReopen or lensDisconnect, before
    // that state's command is prepared: the screens leave the lens screen.
    virtual void stateTransiton() = 0;
    // The outcome of the current state's command; called on the worker thread.
    virtual void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                       const std::optional<CommDataFormat>& recvData) = 0;
};

class UsbSerialThread {
public:
    static UsbSerialThread& shared();

    UsbSerialThread();
    // Stops a loop that is still running (without sending) and joins it.
    ~UsbSerialThread();
    UsbSerialThread(const UsbSerialThread&) = delete;
    UsbSerialThread& operator=(const UsbSerialThread&) = delete;

    // Passes skipped between two polls of the adapter or the lens.
    static constexpr int countMax = 10;

    // Runs the loop on a new thread unless it is executing. A thread whose
    // loop has ended is joined first and the fields start from their initial
    // values again.
    void start();
    bool isExecuting() const;
    // Waits until the loop has ended (after the terminate report). Not from
    // the worker thread itself (a report handler); there it returns at once.
    void join();

    // Held strongly: the screens put their controllers here (they outlive
    // their windows, so a late report such as terminate still reaches one).
    void setDelegate(std::shared_ptr<UsbSerialThreadDelegate> delegate);
    std::shared_ptr<UsbSerialThreadDelegate> delegate() const;

    ApplicationState appState() const;
    ApplicationState appNewState() const;
    // Requests a state; once terminate was requested it stays requested.
    void setAppNewState(ApplicationState state);
    // True once the loop has adopted firmwareUpdate and sends nothing (update window).
    bool isQuietForFirmwareUpdate() const;

    // The failure kept for the screens ("processing error"): the lens stopped
    // answering its polls, or the adapter was lost while a write, idle, reread
    // or firmware update was requested. While it is set the lens polls and
    // the write send nothing; none again on entering portReopen or lensDisconnect.
    ProcessingErrorType processingErr() const;
    void setProcessingErr(ProcessingErrorType error);
    // "Wait until not attached": while true the mount check accepts no lens
    // until it has seen the lens taken off once (set by the screens after a
    // failed connection, so the same lens is not taken up again at once).
    bool waitNotAdhesion() const;
    void setWaitNotAdhesion(bool wait);

    // Read-only views of the loop's own fields (diagnostics and tests).
    ThreadState threadState() const;
    UsbThreadErrorCode errorCode() const;
    std::string path() const;
    bool adapterReConnectSuccess() const;
    // Why the port search or open at start (or the last re-open attempt) left
    // no port open; none once a port is open. Set before the report of the
    // failure, so its receiver can tell the user the cause.
    PortOpenFailure portOpenFailure() const;

    // The receiver this thread installs on UsbSerialInterface::shared(); the
    // firmware transfer gives this object back when it ends.
    std::shared_ptr<UsbSerialDelegate> linkDelegate() const;

    // Range check of settings before a write: LensAdjustData::checkIntegrity
    // against the connected lens, its lines logged in the Thread category;
    // false without a line while no delegate is set.
    bool checkIntegrity(const LensAdjustData& adjust) const;

    // How the screens read the first data byte of a Check Lens Mounted or
    // Req Lens Connect reply: 1 means mounted / connected; a reply without
    // data, or none at all, means not.
    static bool replyFirstByteIsOne(const std::optional<CommDataFormat>& reply);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace varnix
