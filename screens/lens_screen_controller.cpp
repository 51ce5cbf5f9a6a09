#include "screens/lens_screen_controller.h"

#include "device/lens_adjust_data.h"
#include "device/device_info.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/process_exit.h"
#include "platform/timing.h"
#include "shell/adapter_connect_alert.h"
#include "shell/alert_presenter.h"
#include "shell/app_delegate.h"
#include "shell/localization.h"
#include "shell/startup_results.h"

namespace varnix {
namespace {

// Runs once per controller, from the constructor, so a later change of language does not reach a
// screen that already exists.
LensScreenTexts lookUpTexts() {
    LensScreenTexts t;
    t.infoModel = localized("infoModel");
    t.infoMount = localized("infoMount");
    t.infoFirmware = localized("infoFirmware");
    t.btnUpdate = localized("btnUpdate");
    t.tabFocusAdjustment = localized("tabFocusAdjustment");
    // The one key that differs from its field name; a search for the field name will not find the
    // text.
    t.tabFocusLimiter = localized("tabLimiter");
    t.tabMiscellaneous = localized("tabMiscellaneous");
    t.btnCustomLoad = localized("btnCustomLoad");
    t.btnCustomSave = localized("btnCustomSave");
    t.btnFactoryDefault = localized("btnFactoryDefault");
    t.btnCustomSet = localized("btnCustomSet");
    return t;
}

// What follows a lost lens or adapter: the state that recovers from it and its
// alert with the alert's words for it; none without a processing error.
struct Recovery {
    ApplicationState state;
    DialogId alert;
    AlertDetail detail;
};
std::optional<Recovery> recoveryFor(ProcessingErrorType error) {
    switch (error) {
        case ProcessingErrorType::lensDisconnected:
            return Recovery{ApplicationState::lensDisconnect, DialogId::dialogLensDisconnectedError, {}};
        case ProcessingErrorType::adapterConnectError:
            // The adapter was there and went: OK opens the port again, the alert says so.
            return Recovery{ApplicationState::portReopen, DialogId::dialogAdapterConnectError,
                            adapterConnectAlert(PortOpenFailure::none, AdapterConnectRoad::adapterSoughtAgain)};
        case ProcessingErrorType::none:
            break;
    }
    return std::nullopt;
}

// Takes copies, so the header keeps the values of the moment the controller was made, even if the
// shared lens and adapter data change afterwards.
LensScreenHeader copyHeader() {
    LensScreenHeader h;
    h.lensImage = StartupResults::downloadedLensImage();
    h.machineName = QString::fromStdString(LensModelsInfo::shared().machineName);
    h.modelName = QString::fromStdString(LensBasicInfo::shared().modelName);
    h.mountName = QString::fromStdString(AdapterBasicInfo::shared().mountName());
    return h;
}

}  // namespace

LensScreenController::Services LensScreenController::sharedServices() {
    Services s;
    s.showAlert = [](DialogId id, const AlertDetail& detail) { return varnix::showAlert(id, detail); };
    s.showAlertAsync = [](DialogId id, const AlertDetail& detail, AlertAnswerHandler onAnswer) {
        varnix::showAlertAsync(id, detail, std::move(onAnswer));
    };
    return s;
}

std::shared_ptr<LensScreenController> LensScreenController::make() { return make(sharedServices()); }

std::shared_ptr<LensScreenController> LensScreenController::make(Services services) {
    return make(UsbSerialThread::shared(), NetworkInterface::shared(), [](int code) { platform::exitProcess(code); },
                std::move(services));
}

std::shared_ptr<LensScreenController> LensScreenController::make(UsbSerialThread& thread,
                                                                 std::shared_ptr<NetworkInterface> networkInterface,
                                                                 ProcessExit exit, Services services) {
    // make_shared gives the object its shared owner at once; without one, shared_from_this in
    // viewDidLoad would throw and the weak pointers taken for queued calls would be empty.
    return std::make_shared<LensScreenController>(Token{}, thread, std::move(networkInterface), std::move(exit),
                                                  std::move(services));
}

// Keeps the worker thread by reference, so that thread object must outlive the controller. No
// delegate role is taken here, because shared_from_this does not work until construction has
// finished.
LensScreenController::LensScreenController(Token, UsbSerialThread& thread,
                                           std::shared_ptr<NetworkInterface> networkInterface, ProcessExit exit,
                                           Services services)
    : thread_(thread),
      networkInterface_(std::move(networkInterface)),
      exit_(std::move(exit)),
      services_(std::move(services)),
      texts_(lookUpTexts()),
      header_(copyHeader()) {}

LensScreenController::~LensScreenController() = default;

void LensScreenController::setServices(Services services) { services_ = std::move(services); }

void LensScreenController::attachView(std::shared_ptr<LensScreenView> view) { view_ = std::move(view); }

// ---- Lifecycle

void LensScreenController::viewDidLoad() {
    if (view_) {
        view_->showTexts(texts_);
        view_->showHeader(header_);
        // Made before the delegate roles are taken, so a report never finds it missing.
        panel_ = view_->makeProgressPanel();
    }
    // Comes after showHeader, so the version label is refreshed on a header that is already filled
    // in.
    if (services_.setLensFwVersion) {
        services_.setLensFwVersion();
    }
    if (networkInterface_) {
        networkInterface_->setNotificationDelegate(shared_from_this());
    }
    thread_.setDelegate(shared_from_this());
    isConnectView_ = true;
}

void LensScreenController::viewDidAppear() {
    if (appeared_) {
        return;
    }
    appeared_ = true;
    if (services_.firstShowing) {
        services_.firstShowing();
        return;
    }
    // The start-up screen handed over with lensInfoReread requested: this opens the commands.
    applyReturnRule();
}

void LensScreenController::releaseAction() {
    if (view_) {
        view_->releaseActions();
    }
}

// ---- Actions

void LensScreenController::changeSegment(int selectedSegment) {
    // Must come before selectTab: the write pulse makes the shown tab store its controls, and
    // after the switch that would be the new tab, leaving the edits on the old one unstored.
    notificationGetAdjustData();
    if (view_) {
        view_->selectTab(selectedSegment);
    }
}

void LensScreenController::showSegment(LensTab segment) {
    if (!view_) {
        return;
    }
    view_->setSelectedSegment(segment);
    // Reads the index back from the view, so the tab that is switched to is the one the segment
    // control really shows.
    changeSegment(view_->selectedSegment());
}

// Admits one command at a time. The first press finds lensInfo, changes the request to
// lensInfoReread and returns true; a second press finds lensInfoReread and returns false. Each
// caller that gets true must therefore see to it that some later step requests a state again, or
// the buttons stay dead.
bool LensScreenController::passCommandGuard() {
    if (requestedState() != ApplicationState::lensInfo || !isConnectView()) {
        return false;
    }
    requestState(ApplicationState::lensInfoReread);
    // Stores the shown tab's controls in the working data before the command uses them, so a write
    // or a save includes the latest edits.
    notificationGetAdjustData();
    return true;
}

void LensScreenController::btnPushLensWrite() {
    if (passCommandGuard()) {
        showDialog(DialogId::dialogCustomizeCaution);
    }
}

void LensScreenController::btnPushFactory() {
    if (passCommandGuard()) {
        showDialog(DialogId::dialogInitializeCaution);
    }
}

void LensScreenController::btnPushLoadFile() {
    // The command is tested before the guard, and && stops there if it is empty. The other way
    // round, the guard would request lensInfoReread with nothing left to end the command.
    if (services_.loadFile && passCommandGuard()) {
        services_.loadFile();
    }
}

void LensScreenController::btnPushSaveFile() {
    if (services_.saveFile && passCommandGuard()) {
        services_.saveFile();
    }
}

void LensScreenController::btnPushFwUpdate() {
    if (services_.checkFwUpdate && passCommandGuard()) {
        services_.checkFwUpdate();
    }
}

// ---- Pulses and the progress panel

void LensScreenController::notificationGetAdjustData() { AppDelegate::pulseWrite(); }

void LensScreenController::notificationSetControl() { AppDelegate::pulseControl(); }

void LensScreenController::showDialogView(DialogViewId id) {
    if (!platform::mainQueue().isMainThread()) {
        std::weak_ptr<LensScreenController> weak = weak_from_this();
        // The queued call comes back into this method on the main thread and takes the direct
        // path. The weak pointer lets the controller go away first; the call then does nothing.
        platform::asyncOnMainViaGlobal([weak, id] {
            if (auto self = weak.lock()) {
                self->showDialogView(id);
            }
        });
        return;
    }
    if (panel_) {
        panel_->run(id);
    }
}

void LensScreenController::hideDialogView() {
    platform::sleepFor(platform::timing().progressPanelHidePause);
    if (panel_) {
        panel_->stop();
    }
}

void LensScreenController::setFirmwareVersionText(const QString& text) {
    if (!platform::mainQueue().isMainThread()) {
        std::weak_ptr<LensScreenController> weak = weak_from_this();
        platform::mainQueue().async([weak, text] {
            if (auto self = weak.lock()) {
                self->setFirmwareVersionText(text);
            }
        });
        return;
    }
    if (view_) {
        view_->setFirmwareVersionText(text);
    }
}

// ---- Alerts and their answers

// Without an alert presenter every alert counts as declined: nothing is written.
void LensScreenController::showDialog(DialogId id, const AlertDetail& detail) {
    answer(id, services_.showAlert ? services_.showAlert(id, detail) : DialogResponse::no);
}

void LensScreenController::answer(DialogId id, DialogResponse response) {
    if (response == DialogResponse::yes) {
        dialogResponseYes(id);
    } else {
        dialogResponseNo(id);
    }
}

void LensScreenController::dialogResponseYes(DialogId id) {
    if (answersAfterErrorRoad(id)) {
        return;
    }
    switch (id) {
        case DialogId::dialogCustomizeCaution:
            if (processingErr() == ProcessingErrorType::none) {
                startWrite(DialogViewId::dialogSetAdjustData, false);
            } else {
                processingErrorDialog();
            }
            break;
        case DialogId::dialogInitializeCaution:
            if (processingErr() == ProcessingErrorType::none) {
                LensAdjustData::working().set(LensAdjustData::factoryDefault().get());
                notificationSetControl();
                startWrite(DialogViewId::dialogLensInitialize, true);
            } else {
                processingErrorDialog();
            }
            break;
        default:
            break;
    }
}

void LensScreenController::dialogResponseNo(DialogId id) {
    if (answersAfterErrorRoad(id)) {
        return;
    }
    switch (id) {
        case DialogId::dialogCustomizeCaution:
        case DialogId::dialogInitializeCaution:
            applyReturnRule();
            break;
        default:
            break;
    }
}

bool LensScreenController::answersAfterErrorRoad(DialogId id) const {
    switch (id) {
        case DialogId::dialogCustomizeCaution:
        case DialogId::dialogInitializeCaution:
            // A report cleared the connected view while the confirmation was open and
            // requested the recovery state; nothing may replace that request now.
            return !isConnectView();
        default:
            return false;
    }
}

void LensScreenController::startWrite(DialogViewId panel, bool factory) {
    // Set before the request: the worker thread reads it with the result.
    writeDefault_ = factory;
    // The request has to precede the panel: on the main thread showDialogView returns only once
    // the panel is stopped, and the report on this very request is what stops it.
    requestState(ApplicationState::adjustDataWrite);
    showDialogView(panel);
}

void LensScreenController::lostConnection(ApplicationState recovery) {
    // Cleared before the request, so once the recovery state is requested no late answer can pass
    // the isConnectView checks and put lensInfo in its place.
    isConnectView_ = false;
    requestState(recovery);
}

void LensScreenController::processingErrorDialog() {
    if (const auto recovery = recoveryFor(processingErr())) {
        isConnectView_ = false;
        showDialog(recovery->alert, recovery->detail);
        requestState(recovery->state);
    }
}

void LensScreenController::applyReturnRule() {
    if (!isConnectView()) {
        return;  // an error road has requested the recovery state already
    }
    if (const auto recovery = recoveryFor(processingErr())) {
        lostConnection(recovery->state);
    } else {
        requestState(ApplicationState::lensInfo);
    }
}

// ---- Worker thread reports

void LensScreenController::stateTransiton() { AppDelegate::assignConnected(false); }

void LensScreenController::usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                                 const std::optional<CommDataFormat>& recvData) {
    switch (appState) {
        case ApplicationState::terminate:
            if (exit_) {
                exit_(0);
            }
            break;
        case ApplicationState::adjustDataWrite:
            writeResult(errorCode, recvData);
            break;
        case ApplicationState::lensInfo:
            if (errorCode == UsbThreadErrorCode::overCurrent) {
                overCurrent();
            } else if (errorCode != UsbThreadErrorCode::none) {
                lostConnection(ApplicationState::lensDisconnect);
            }
            break;
        default:
            // lensInfoReread above all: its polls go on while a command waits for the user.
            break;
    }
}

void LensScreenController::overCurrent() {
    // Leaves lensInfo before the alert starts waiting, so no new command gets through the guard
    // meanwhile. The recovery request follows once the alert is answered.
    requestState(ApplicationState::lensInfoReread);
    isConnectView_ = false;
    // The lens must come off before the mount check reports one again.
    thread_.setWaitNotAdhesion(true);
    showDialog(DialogId::dialogOverCurrentError);
    requestState(ApplicationState::lensDisconnect);
}

void LensScreenController::writeResult(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData) {
    // The panel goes first, since the result alert below waits for an answer and the panel would
    // otherwise keep running modally behind it.
    hideDialogView();
    bool success = false;
    // Success needs all of these: no thread error, a reply, a reply that converts to adjust data,
    // and values that match the working data. A write without an error whose read-back differs by
    // one value that the comparison covers still ends in dialogSetAdjustError, or
    // dialogSetDefaultError after a factory reset.
    if (errorCode == UsbThreadErrorCode::none && recvData) {
        if (const std::optional<LensAdjustData> readBack = recvData->toLensAdjustData()) {
            success = LensAdjustData::working().get().compareAdjustData(*readBack);
        }
    }
    const bool factory = writeDefault_.load();
    DialogId result = DialogId::dialogSetAdjustError;
    if (factory) {
        result = success ? DialogId::dialogSetDefaultDataComplete : DialogId::dialogSetDefaultError;
    } else if (success) {
        result = DialogId::dialogSetAdjustDataComplete;
    }
    showDialog(result);
    // Reset before the request below. Once lensInfo is requested the buttons work again, and a
    // factory reset started then could have its fresh flag wiped by a later reset here.
    writeDefault_ = false;
    if (processingErr() == ProcessingErrorType::adapterConnectError) {
        lostConnection(ApplicationState::portReopen);
    } else {
        requestState(ApplicationState::lensInfo);
    }
}

// ---- Downloader

void LensScreenController::downloadFinished(const DownloadRequest& request,
                                            const std::optional<std::vector<std::uint8_t>>& data,
                                            const std::optional<platform::Error>& error) {
    if (services_.downloadFinished) {
        services_.downloadFinished(request, data, error);
    }
}

}  // namespace varnix
