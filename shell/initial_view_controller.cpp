#include "shell/initial_view_controller.h"

#include "device/usb_serial_interface.h"
#include "platform/dispatch.h"
#include "platform/process_exit.h"
#include "shell/startup_results.h"

namespace varnix {

InitialViewController::Services InitialViewController::sharedServices(AdapterUpdateWindowOpener opener) {
    Services s;
    s.worker = StartupWorkerThread::shared();
    s.network = NetworkInterface::shared();
    s.showAlert = [](DialogId id, const AlertDetail& detail) { return showAlert(id, detail); };
    s.showAlertAsync = [](DialogId id, AlertAnswerHandler onAnswer) {
        showAlertAsync(id, std::nullopt, std::move(onAnswer));
    };
    s.openAdapterUpdateWindow = std::move(opener);
    s.portClose = [] { return UsbSerialInterface::shared().portClose(); };
    s.exitProcess = [](int code) { platform::exitProcess(code); };
    return s;
}

std::shared_ptr<InitialViewController> InitialViewController::make(AdapterUpdateWindowOpener opener) {
    return make(sharedServices(std::move(opener)));
}

std::shared_ptr<InitialViewController> InitialViewController::make(Services services) {
    // make_shared needs a public constructor; the private Token type keeps other code from naming
    // its first argument.
    return std::make_shared<InitialViewController>(Token{}, std::move(services));
}

// The parts are members: what they are handed may call back into this controller.
InitialViewController::InitialViewController(Token, Services services)
    : services_(std::move(services)),
      offer_(offerServices()),
      downloads_(downloadsServices(), offer_),
      sequence_(sequenceServices(), downloads_) {}

AdapterUpdateOffer::Services InitialViewController::offerServices() {
    AdapterUpdateOffer::Services s;
    s.worker = services_.worker;
    s.showDialog = [this](DialogId id) { showDialog(id); };
    s.showAdapterConnectError = [this] { sequence_.showAdapterConnectError(); };
    s.showDialogAsync = [this](DialogId id) { showDialogAsync(id); };
    // The screen is kept alive until the window has opened (and then by the window).
    s.openUpdateWindow = [this] {
        platform::mainQueue().async([self = shared_from_this()] { self->openAdapterUpdateWindow(); });
    };
    return s;
}

StartupDownloads::Services InitialViewController::downloadsServices() {
    StartupDownloads::Services s;
    s.worker = services_.worker;
    s.network = services_.network;
    s.fileIO = services_.fileIO;
    s.showDialog = [this](DialogId id, const AlertDetail& detail) { showDialog(id, detail); };
    return s;
}

StartupSequence::Services InitialViewController::sequenceServices() {
    StartupSequence::Services s;
    s.worker = services_.worker;
    s.showDialog = [this](DialogId id, const AlertDetail& detail) { showDialog(id, detail); };
    s.portClose = services_.portClose;
    s.exitProcess = services_.exitProcess;
    return s;
}

void InitialViewController::viewDidLoad(std::shared_ptr<InitialView> view) {
    view_ = std::move(view);
    if (view_) {
        view_->setTexts(notConnectTextKey, notConnect1TextKey, notConnect2TextKey, notConnectLensTextKey,
                        notConnectPCTextKey);
    }
    // The order counts: pictures are cleared and both delegates set before the thread can start,
    // so its first report finds a receiver and no picture from this run is wiped. A null view
    // skips just the texts.
    StartupResults::clearPictures();
    services_.network->setNotificationDelegate(shared_from_this());
    services_.worker->setDelegate(shared_from_this());
    // A thread that already runs is not started again; it just gets this object as its delegate.
    if (!services_.worker->isExecuting()) {
        services_.worker->start();
    }
}

// ---- Worker thread reports

void InitialViewController::stateTransiton() { sequence_.stateTransiton(); }

void InitialViewController::usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                                  const std::optional<CommDataFormat>& recvData) {
    sequence_.usbThreadStateChanged(appState, errorCode, recvData);
}

void InitialViewController::stateTransitionConnect() { sequence_.stateTransitionConnect(); }

// ---- Downloads

void InitialViewController::downloadFinished(const DownloadRequest& request,
                                             const std::optional<std::vector<std::uint8_t>>& data,
                                             const std::optional<platform::Error>& error) {
    downloads_.downloadFinished(request, data, error);
}

void InitialViewController::downloadCompleteCheckLens() { downloads_.downloadCompleteCheckLens(); }

// ---- Adapter update offer

bool InitialViewController::isAdapterFwUpdate() const { return offer_.isAdapterFwUpdate(); }

void InitialViewController::startAdapterFwUpdate(FwUpdateTarget target) { offer_.startAdapterFwUpdate(target); }

void InitialViewController::cancelAdapterFwUpdate() { offer_.cancelAdapterFwUpdate(); }

void InitialViewController::openAdapterUpdateWindow() {
    if (!services_.openAdapterUpdateWindow) {
        return;  // no window: the worker thread stays in firmwareUpdate
    }
    // One local copy supplies both values, so version and key come from the same call to shared().
    const AdapterModelsInfo info = AdapterModelsInfo::shared();
    services_.openAdapterUpdateWindow(info.fwVersion, info.decodeKey, shared_from_this());
}

// The way back from openAdapterUpdateWindow, which named this object as the result's receiver.
void InitialViewController::updateFinished(FwErrorCode code) { offer_.updateFinished(code); }

// ---- Alerts and their answers

void InitialViewController::showDialog(DialogId id, const AlertDetail& detail) {
    const DialogResponse answer = services_.showAlert(id, detail);
    if (answer == DialogResponse::yes) {
        dialogResponseYes(id);
    } else {
        dialogResponseNo(id);
    }
}

void InitialViewController::showDialogAsync(DialogId id) {
    // The handler owns a reference to the controller, so an answer that comes after the screen is
    // gone still finds it.
    services_.showAlertAsync(id, [self = shared_from_this()](DialogId answered, DialogResponse answer) {
        if (answer == DialogResponse::yes) {
            self->dialogResponseYes(answered);
        } else {
            self->dialogResponseNo(answered);
        }
    });
}

void InitialViewController::dialogResponseYes(DialogId id) {
    // The offer is asked first whether the id is its own. An id that neither branch knows needs no
    // follow-up: its alert was just a message.
    if (AdapterUpdateOffer::answersTo(id)) {
        offer_.answeredYes(id);
    } else if (id == DialogId::dialogAdapterConnectError) {
        sequence_.adapterConnectErrorAccepted();
    }
}

void InitialViewController::dialogResponseNo(DialogId id) {
    // A no to dialogAdapterConnectError ends here without reaching the sequence, unlike a yes.
    if (AdapterUpdateOffer::answersTo(id)) {
        offer_.answeredNo(id);
    }
}

}  // namespace varnix
