// A class without widgets: the start-up screen's logic, the delegate the USB
// worker thread and the downloader report to. It hands each report to one of
// its three parts: the connection sequence (StartupSequence), the start-up
// downloads with the reading of their records (StartupDownloads) and the
// adapter update offer (AdapterUpdateOffer), and it shows their alerts and
// hands each answer to the part that asked.
//
// Threads, as the reports come:
//   viewDidLoad, updateFinished, the opening of the update window: main thread
//   usbThreadStateChanged, stateTransiton: the USB worker thread
//   downloadFinished and the reading of both records: the downloads' threads
// Alerts shown with showDialog hold the calling thread until they are answered
// (a report handler holds the worker thread, a download result its thread), and
// the answer is acted on by that thread. No report hops to the main queue
// except the connected flag, the update window's opening, and the alerts themselves.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/file_io.h"
#include "device/usb_serial_thread.h"
#include "firmware/fw_update_types.h"
#include "server/network_interface.h"
#include "shell/adapter_update_offer.h"
#include "shell/alert_presenter.h"
#include "shell/initial_view.h"
#include "shell/startup_downloads.h"
#include "shell/startup_sequence.h"
#include "shell/startup_worker_thread.h"

namespace varnix {

// Opens the firmware update window for the adapter on the main thread and makes
// `resultDelegate` its receiver (kept alive until the window has closed).
using AdapterUpdateWindowOpener = std::function<void(const std::string& version, const std::string& decodeKey,
                                                     std::shared_ptr<UpdateResultDelegate> resultDelegate)>;

class InitialViewController : public UsbSerialThreadDelegate,
                              public NetworkInterfaceNotificationDelegate,
                              public UpdateResultDelegate,
                              public std::enable_shared_from_this<InitialViewController> {
    struct Token {};

public:
    // What the controller is made with; make() uses the shared instances.
    struct Services {
        std::shared_ptr<StartupWorkerThread> worker;
        std::shared_ptr<NetworkInterface> network;
        FileIO fileIO;
        // Blocking and non-blocking alerts (showAlert, showAlertAsync in the program).
        std::function<DialogResponse(DialogId, const AlertDetail& detail)> showAlert;
        std::function<void(DialogId, AlertAnswerHandler)> showAlertAsync;
        AdapterUpdateWindowOpener openAdapterUpdateWindow;
        std::function<bool()> portClose;       // UsbSerialInterface::shared().portClose()
        std::function<void(int)> exitProcess;  // platform::exitProcess
    };

    // The program's services: the shared worker thread and downloader, the user's
    // lens folder, the alert presenter, the shared port and the safe exit.
    static Services sharedServices(AdapterUpdateWindowOpener openAdapterUpdateWindow);
    static std::shared_ptr<InitialViewController> make(AdapterUpdateWindowOpener openAdapterUpdateWindow);
    static std::shared_ptr<InitialViewController> make(Services services);

    InitialViewController(Token, Services services);

    // The five fixed texts' keys ("notConnectMessage" for notConnectText).
    static constexpr std::string_view notConnectTextKey = "notConnectMessage";
    static constexpr std::string_view notConnect1TextKey = "notConnect1";
    static constexpr std::string_view notConnect2TextKey = "notConnect2";
    static constexpr std::string_view notConnectLensTextKey = "notConnectLens";
    static constexpr std::string_view notConnectPCTextKey = "notConnectPC";

    // Main thread: the view's texts, then the start: no pictures, this screen
    // receives the downloads and the worker thread's reports, the thread runs.
    void viewDidLoad(std::shared_ptr<InitialView> view);

    // ---- Worker thread reports (UsbSerialThreadDelegate)
    void stateTransiton() override;  // the design's spelling
    void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                               const std::optional<CommDataFormat>& recvData) override;

    // ---- Downloads (NetworkInterfaceNotificationDelegate)
    void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override;
    void downloadCompleteCheckLens();

    // ---- Adapter update offer
    bool isAdapterFwUpdate() const;
    void startAdapterFwUpdate(FwUpdateTarget target);
    void cancelAdapterFwUpdate();
    void updateFinished(FwErrorCode code) override;  // main thread

    // ---- Alerts and their answers
    // Shows the alert and acts on its answer before returning (any thread).
    void showDialog(DialogId id, const AlertDetail& detail = {});
    // Shows the alert and returns; the answer is acted on by a global-queue thread.
    void showDialogAsync(DialogId id);
    void dialogResponseYes(DialogId id);
    void dialogResponseNo(DialogId id);

    // AppDelegate's connected := true, on the main thread (hopping there from others).
    void stateTransitionConnect();

    // ---- State and parts (tests)
    bool flgConnectedFirst() const { return sequence_.connectedFirst(); }
    const StartupSequence& sequence() const { return sequence_; }
    const StartupDownloads& downloads() const { return downloads_; }
    const AdapterUpdateOffer& updateOffer() const { return offer_; }

private:
    void openAdapterUpdateWindow();
    AdapterUpdateOffer::Services offerServices();
    StartupDownloads::Services downloadsServices();
    StartupSequence::Services sequenceServices();

    Services services_;
    std::shared_ptr<InitialView> view_;
    // Made in this order: the sequence starts downloads, the downloads hand the adapter's record to the offer.
    AdapterUpdateOffer offer_;
    StartupDownloads downloads_;
    StartupSequence sequence_;
};

}  // namespace varnix
