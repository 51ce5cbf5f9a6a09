// A class without widgets: the start-up screen's connection sequence, from
// program start (or from a lost lens or adapter) until the lens's settings are
// read: the adapter's information, the lens's mount check and connection, its
// first information (which starts the lens's downloads) and its settings, then
// AppDelegate's `connected` is set and the main window shows the lens screen.
//
// Threads: the reports come on the USB worker thread, whose own state
// connectedFirst is; an alert shown there holds the worker thread until it is
// answered. The answer to the adapter connection error comes on the thread that
// showed it. Only the connected flag hops to the main queue.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "shell/alert_detail.h"
#include "shell/dialog_id.h"
#include "shell/startup_downloads.h"
#include "shell/startup_worker_thread.h"

namespace varnix {

class StartupSequence {
public:
    struct Services {
        std::shared_ptr<StartupWorkerThread> worker;
        // Shows the alert and acts on its answer before returning (any thread).
        std::function<void(DialogId, const AlertDetail& detail)> showDialog;
        std::function<bool()> portClose;       // UsbSerialInterface::shared().portClose()
        std::function<void(int)> exitProcess;  // platform::exitProcess
    };

    // The adapter's and the lens's downloads are started through `downloads`.
    StartupSequence(Services services, StartupDownloads& downloads);

    // ---- Worker thread reports
    void stateTransiton();
    void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                               const std::optional<CommDataFormat>& recvData);

    // Shows the adapter connection error, worded for why the adapter cannot be
    // used and for what its OK does (adapterConnectErrorAccepted), and acts on it.
    void showAdapterConnectError();
    // The adapter connection error was accepted: at program start the program
    // ends, otherwise the port is opened again.
    void adapterConnectErrorAccepted();

    // AppDelegate's connected := true, on the main thread (hopping there from others).
    void stateTransitionConnect();

    bool connectedFirst() const { return connectedFirst_; }

private:
    void handleAdapterInfo(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void handleLensConnect(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void handleLensInfo(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void handleFirstLensInfo(const CommDataFormat& recvData);
    void handleAdjustDataRead(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void startNewLens();

    void request(ApplicationState state) { services_.worker->setAppNewState(state); }
    void showDialog(DialogId id, const AlertDetail& detail = {}) { services_.showDialog(id, detail); }
    // No adapter answered at program start: OK on the connection error ends the program.
    bool adapterErrorEndsProgram() const;

    Services services_;
    StartupDownloads& downloads_;
    bool connectedFirst_ = true;  // worker thread only
};

}  // namespace varnix
