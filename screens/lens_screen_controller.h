// LensScreenController: the lens screen's decisions, a class without widgets.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "device/usb_serial_thread.h"
#include "screens/lens_screen_view.h"
#include "server/network_interface.h"
#include "shell/alert_detail.h"
#include "shell/dialog_id.h"
#include "shell/lens_screen_commands.h"

namespace varnix {

// The lens screen's decisions: header copies, command guard, pulses, progress
// panel, the worker thread's reports, alerts with their answers, write and
// factory reset.
//
// Threads: the actions, viewDidLoad and viewDidAppear run on the main thread.
// usbThreadStateChanged and stateTransiton run on the USB worker thread and
// downloadFinished on a download's callback thread; they act there, as the
// screen is designed to: an alert shown from there holds that thread until the
// user answers, and the answer handler then runs on it. Every write to the view
// happens on the main thread (queued there by the callers that run elsewhere).
// The fields those threads share are atomics.
class LensScreenController : public UsbSerialThreadDelegate,
                             public NetworkInterfaceNotificationDelegate,
                             public std::enable_shared_from_this<LensScreenController> {
    struct Token {};

public:
    // What the controller is handed besides the worker thread and the downloader.
    // The commands are those that other classes carry out. Each runs on the main
    // thread after the command guard has passed and its requests were made
    // (lensInfoReread requested, write pulse sent), and ends the command itself:
    // with the return rule, an error dialog, or a further request. An empty command
    // does nothing at all, not even the guard's requests.
    // Set once, before viewDidLoad; the commands should hold the controller weakly.
    struct Services {
        // Blocking and non-blocking alerts (showAlert, showAlertAsync in the program).
        std::function<DialogResponse(DialogId, const AlertDetail& detail)> showAlert;
        std::function<void(DialogId, const AlertDetail& detail, AlertAnswerHandler)> showAlertAsync;

        std::function<void()> loadFile;       // open button, File > Open
        std::function<void()> saveFile;       // save button, File > Save As
        std::function<void()> checkFwUpdate;  // update button
        // The first showing of the screen: the update offer, which requests the next
        // state itself (through its answers, or the return rule when it offers nothing).
        // Without it the screen applies the return rule.
        std::function<void()> firstShowing;
        // The view has loaded: refresh the firmware version label.
        std::function<void()> setLensFwVersion;
        // Results of the shared downloader, on its callback thread.
        std::function<void(const DownloadRequest&, const std::optional<std::vector<std::uint8_t>>&,
                           const std::optional<platform::Error>&)>
            downloadFinished;
    };

    using ProcessExit = std::function<void(int)>;

    // The alert presenter; no commands.
    static Services sharedServices();
    // With the shared worker thread, the shared downloader, the real process end and the alert presenter.
    static std::shared_ptr<LensScreenController> make();
    static std::shared_ptr<LensScreenController> make(Services services);
    // Test seam: another worker thread and downloader, and a stand-in for the process end.
    static std::shared_ptr<LensScreenController> make(UsbSerialThread& thread,
                                                      std::shared_ptr<NetworkInterface> networkInterface,
                                                      ProcessExit exit, Services services = sharedServices());

    LensScreenController(Token, UsbSerialThread& thread, std::shared_ptr<NetworkInterface> networkInterface,
                         ProcessExit exit, Services services);
    ~LensScreenController() override;
    LensScreenController(const LensScreenController&) = delete;
    LensScreenController& operator=(const LensScreenController&) = delete;

    // Replaces the services; before viewDidLoad only.
    void setServices(Services services);
    void attachView(std::shared_ptr<LensScreenView> view);

    // ---- Lifecycle (main thread)
    // Shows the texts and the header, takes over the worker thread's and the
    // downloader's delegate roles, makes the progress panel.
    void viewDidLoad();
    // First showing only: the automatic update offer, or the request of the next state.
    void viewDidAppear();
    void releaseAction();

    // ---- Actions (main thread)
    void changeSegment(int selectedSegment);
    // The View menu: selects the segment, then switches as a click would.
    void showSegment(LensTab segment);
    void btnPushLensWrite();
    void btnPushFactory();
    void btnPushLoadFile();
    void btnPushSaveFile();
    void btnPushFwUpdate();

    // ---- Mechanisms the commands share
    // Write pulse (the shown tab stores its controls) and control pulse (it reloads
    // them); from any thread, finished on return only on the main thread.
    void notificationGetAdjustData();
    void notificationSetControl();
    // Main thread: runs the panel modally until hideDialogView; elsewhere queued.
    void showDialogView(DialogViewId id);
    // On the thread that has the outcome: waits the panel's pause, then ends its run.
    void hideDialogView();
    // Shows the alert, waits for the answer (any thread) and runs the answer handler.
    void showDialog(DialogId id, const AlertDetail& detail = {});
    // The dialog for a lost lens or adapter, then its recovery request; nothing for none.
    void processingErrorDialog();
    // Answer handlers, on the thread that waited for the answer.
    void dialogResponseYes(DialogId id);
    void dialogResponseNo(DialogId id);
    // The end of a command without a dialog of its own: lensInfo, or with a lost lens or
    // adapter isConnectView false and lensDisconnect or portReopen. Nothing once an error
    // road has cleared isConnectView: its recovery request stands.
    void applyReturnRule();

    void requestState(ApplicationState state) { thread_.setAppNewState(state); }
    ApplicationState requestedState() const { return thread_.appNewState(); }
    ProcessingErrorType processingErr() const { return thread_.processingErr(); }
    void setProcessingErr(ProcessingErrorType error) { thread_.setProcessingErr(error); }
    bool isConnectView() const { return isConnectView_.load(); }
    bool flgWriteDefault() const { return writeDefault_.load(); }  // the design's name
    // The header's firmware version label; from any thread, written on the main thread.
    void setFirmwareVersionText(const QString& text);

    UsbSerialThread& usbThread() const { return thread_; }
    const std::shared_ptr<NetworkInterface>& networkInterface() const { return networkInterface_; }
    const LensScreenTexts& texts() const { return texts_; }
    const LensScreenHeader& header() const { return header_; }

    // ---- UsbSerialThreadDelegate (worker thread)
    void stateTransiton() override;
    void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                               const std::optional<CommDataFormat>& recvData) override;
    // ---- NetworkInterfaceNotificationDelegate (a download's callback thread)
    void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override;

private:
    bool passCommandGuard();
    void lostConnection(ApplicationState recovery);
    void overCurrent();
    void writeResult(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData);
    void startWrite(DialogViewId panel, bool factory);
    void answer(DialogId id, DialogResponse response);
    // True for a confirmation answered after an error road ended the screen's use.
    bool answersAfterErrorRoad(DialogId id) const;

    UsbSerialThread& thread_;
    std::shared_ptr<NetworkInterface> networkInterface_;
    ProcessExit exit_;
    Services services_;
    const LensScreenTexts texts_;
    const LensScreenHeader header_;

    std::shared_ptr<LensScreenView> view_;    // main thread only
    std::shared_ptr<LensScreenPanel> panel_;  // made on the main thread, then read-only
    std::atomic<bool> writeDefault_{false};
    std::atomic<bool> isConnectView_{true};
    bool appeared_ = false;  // main thread only
};

}  // namespace varnix
