#pragma once

// The start-up screen's logic: it drives the connection sequence from program
// start (or from a lost lens or adapter) until the lens's settings are read,
// then sets AppDelegate's `connected`, and the main window shows the lens screen.
//
// Threads, as the reports come:
//   viewDidLoad, updateFinished, the opening of the update window: main thread
//   usbThreadStateChanged, stateTransiton: the USB worker thread
//   downloadFinished and the reading of both records: the downloads' threads
// Alerts shown with showDialog hold the calling thread until they are answered
// (a report handler holds the worker thread, a download result its thread), and
// the answer is acted on by that thread. The fields the reports share are the
// worker thread's own (flgConnectedFirst) or guarded (the lens downloads'
// flags and result, the pending local copy); the four lens downloads are
// settled one at a time and the lens's record is read once, after the last.
// No report hops to the main queue except the connected flag, the update
// window's opening, and the alerts themselves.

#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/file_io.h"
#include "device/usb_serial_thread.h"
#include "firmware/fw_update_types.h"
#include "server/network_interface.h"
#include "shell/alert_presenter.h"
#include "shell/initial_view.h"
#include "server/model_info_records.h"

namespace varnix {

// What the start-up screen uses of the USB worker thread.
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

// Opens the firmware update window for the adapter on the main thread and makes
// `resultDelegate` its receiver (kept alive until the window has closed).
using AdapterUpdateWindowOpener = std::function<void(const std::string& version, const std::string& decodeKey,
                                                     std::shared_ptr<UpdateResultDelegate> resultDelegate)>;

class InitialViewController : public UsbSerialThreadDelegate,
                              public NetworkInterfaceNotificationDelegate,
                              public UpdateResultDelegate,
                              public StartupRecordActions,
                              public std::enable_shared_from_this<InitialViewController> {
    struct Token {};

public:
    // What the controller is made with; make() uses the shared instances.
    struct Services {
        std::shared_ptr<StartupWorkerThread> worker;
        std::shared_ptr<NetworkInterface> network;
        FileIO fileIO;
        // Blocking and non-blocking alerts (showAlert, showAlertAsync in the program).
        std::function<DialogResponse(DialogId, const std::optional<QString>& reason)> showAlert;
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

    // Resource pictures for a lens picture that neither downloaded nor was saved.
    static constexpr const char* lensImageResource = ":/images/LensImage.png";
    static constexpr const char* focusAdjustmentImageResource = ":/images/FocusAdjustment.png";
    static constexpr const char* focusLimitImageResource = ":/images/FocusLimit.png";

    // Main thread: the view's texts, then the start: no pictures, this screen
    // receives the downloads and the worker thread's reports, the thread runs.
    void viewDidLoad(std::shared_ptr<InitialView> view);

    // ---- Worker thread reports (UsbSerialThreadDelegate)
    void stateTransiton() override;  // the design's spelling
    void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                               const std::optional<CommDataFormat>& recvData) override;

    // ---- Downloads (NetworkInterfaceNotificationDelegate)
    void downloadFinished(DownloadType type, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override;
    void downloadCompleteCheckLens();

    // ---- Adapter update offer
    bool isAdapterFwUpdate() const;
    void startAdapterFwUpdate(FwUpdateTarget target);
    void cancelAdapterFwUpdate();
    void updateFinished(FwErrorCode code) override;  // main thread

    // ---- Alerts and their answers
    // The reason line of the adapter connection error for a port that exists
    // but did not open: what the user can do about it. None for the others.
    static std::optional<QString> adapterConnectReason(PortOpenFailure failure);
    // Shows the alert and acts on its answer before returning (any thread).
    void showDialog(DialogId id, const std::optional<QString>& reason = std::nullopt);
    // Shows the alert and returns; the answer is acted on by a global-queue thread.
    void showDialogAsync(DialogId id);
    void dialogResponseYes(DialogId id);
    void dialogResponseNo(DialogId id);

    // AppDelegate's connected := true, on the main thread (hopping there from others).
    void stateTransitionConnect();

    // ---- What the records' reader hands over (StartupRecordActions)
    void adapterRecordTaken() override;
    void adapterDocumentFailed() override;
    void lensRecordTaken() override;
    void lensDocumentFailed() override;

    // ---- State (tests)
    bool flgConnectedFirst() const { return flgConnectedFirst_; }
    struct LensDownloads {
        bool lensImage = false;
        bool focusAdjustmentImage = false;
        bool focusLimitImage = false;
        bool getLocalImageFailed = false;
    };
    LensDownloads lensDownloads() const;
    const StartupRecordReader& recordReader() const { return reader_; }

private:
    void handleAdapterInfo(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void handleLensConnect(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void handleLensInfo(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void handleFirstLensInfo(const CommDataFormat& recvData);
    void handleAdjustDataRead(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void startNewLens();

    void adapterModelsInfoFinished(const std::optional<std::vector<std::uint8_t>>& data,
                                   const std::optional<platform::Error>& error);
    void lensModelsInfoFinished(const std::optional<std::vector<std::uint8_t>>& data,
                                const std::optional<platform::Error>& error);
    void pictureFinished(DownloadType type, const std::optional<std::vector<std::uint8_t>>& data,
                         const std::optional<platform::Error>& error);
    void adapterModelsInfoUnavailable();
    bool useLensCopyInstead();

    void request(ApplicationState state) { services_.worker->setAppNewState(state); }
    bool linkSound() const { return services_.worker->processingErr() == ProcessingErrorType::none; }
    void openAdapterUpdateWindow();

    Services services_;
    std::shared_ptr<InitialView> view_;
    StartupRecordReader reader_{*this};

    bool flgConnectedFirst_ = true;  // worker thread only

    // The lens's four downloads, settled one at a time.
    mutable std::mutex downloadsMutex_;
    LensDownloads flags_;
    bool lensRecordStarted_ = false;  // the settled downloads were acted on
    // The downloaded document, saved as the local copy once its record was taken.
    struct PendingCopy {
        std::string name;
        std::string text;
    };
    std::optional<PendingCopy> pendingLensCopy_;
    // The saved copy's name while the downloaded document is the one to read.
    std::optional<std::string> lensCopyName_;
    // The saved copy to read once a downloaded document gave no record.
    std::shared_ptr<platform::XmlReader> lensCopyInstead_;
};

}  // namespace varnix
