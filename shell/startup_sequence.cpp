/*
 * Reacts to the worker's reports as a state machine: usbThreadStateChanged picks a handler by the
 * reported state, and the handler shows an alert, starts a download or requests the worker's next
 * state. A lens goes through lensMountCheck, lensConnect and lensInfo, then idle while its files
 * download, and adjustDataRead ends the sequence by setting connected. Failures on the lens side
 * lead back to lensMountCheck, directly or through lensDisconnect. connectedFirst_ links the
 * steps: a connect sets it, and the first lens information clears it.
 */
#include "shell/startup_sequence.h"

#include "device/lens_adjust_data.h"
#include "platform/debug_log.h"
#include "shell/adapter_connect_alert.h"
#include "shell/app_delegate.h"

namespace varnix {
namespace {

// Needs a record as well as no error, so handlers may dereference recvData once this returns true.
bool isSuccess(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData) {
    return errorCode == UsbThreadErrorCode::none && recvData.has_value();
}

}  // namespace

StartupSequence::StartupSequence(Services services, StartupDownloads& downloads)
    : services_(std::move(services)), downloads_(downloads) {}

void StartupSequence::stateTransiton() { debugLog(logCategoryInit, "Disconnect delegate do nothing"); }

void StartupSequence::usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                                  const std::optional<CommDataFormat>& recvData) {
    switch (appState) {
        case ApplicationState::adapterInfo:
        case ApplicationState::adapterInfoAfterReopen:
            handleAdapterInfo(errorCode, recvData);
            return;
        case ApplicationState::lensMountCheck:
            // A failed check shows no alert and requests nothing; the worker's state is left as it
            // is.
            if (errorCode == UsbThreadErrorCode::none) {
                request(ApplicationState::lensConnect);
            }
            return;
        case ApplicationState::lensConnect:
            handleLensConnect(errorCode, recvData);
            return;
        case ApplicationState::lensInfo:
            handleLensInfo(errorCode, recvData);
            return;
        case ApplicationState::adjustDataRead:
            handleAdjustDataRead(errorCode, recvData);
            return;
        case ApplicationState::lensDisconnect:
            // The error code is not looked at: a failed disconnect also goes back to the mount
            // check.
            request(ApplicationState::lensMountCheck);
            return;
        case ApplicationState::terminate:
            services_.exitProcess(0);
            return;
        // Naming these states instead of using a default lets the compiler warn when a new state
        // is added without a case.
        case ApplicationState::portReopen:
        case ApplicationState::adjustDataWrite:
        case ApplicationState::idle:
        case ApplicationState::lensInfoReread:
        case ApplicationState::firmwareUpdate:
            return;
    }
}

void StartupSequence::handleAdapterInfo(UsbThreadErrorCode errorCode,
                                              const std::optional<CommDataFormat>& recvData) {
    if (isSuccess(errorCode, recvData)) {
        // A record that cannot be decoded falls through to the same alert as a failed exchange.
        if (auto adapter = recvData->toAdapterBasicInfo()) {
            AdapterBasicInfo::setShared(std::move(*adapter));
            downloads_.downloadAdapterModelsInfo();
            return;
        }
    }
    showAdapterConnectError();
}

void StartupSequence::handleLensConnect(UsbThreadErrorCode errorCode,
                                              const std::optional<CommDataFormat>& recvData) {
    // A reply without data bytes counts as "not connected".
    if (isSuccess(errorCode, recvData) && UsbSerialThread::replyFirstByteIsOne(recvData)) {
        // Must come before the lensInfo request, because a lensInfo report that finds
        // connectedFirst_ false is ignored.
        startNewLens();
        request(ApplicationState::lensInfo);
        return;
    }
    // Set before the alert, which holds this thread until it is answered.
    services_.worker->setWaitNotAdhesion(true);
    showDialog(DialogId::dialogLensConnectError);
    request(ApplicationState::lensMountCheck);
}

void StartupSequence::startNewLens() {
    connectedFirst_ = true;
    downloads_.startNewLens();
}

void StartupSequence::handleLensInfo(UsbThreadErrorCode errorCode,
                                           const std::optional<CommDataFormat>& recvData) {
    if (!isSuccess(errorCode, recvData)) {
        services_.worker->setWaitNotAdhesion(true);
        showDialog(errorCode == UsbThreadErrorCode::overCurrent ? DialogId::dialogOverCurrentError
                                                                : DialogId::dialogLensConnectError);
        request(ApplicationState::lensDisconnect);
        return;
    }
    if (!connectedFirst_) {
        return;  // only the first report after a lens connect is acted on
    }
    handleFirstLensInfo(*recvData);
}

void StartupSequence::handleFirstLensInfo(const CommDataFormat& recvData) {
    // Cleared before anything can fail. An undecodable record then goes lensDisconnect,
    // lensMountCheck, lensConnect, and the new connect sets it again for another try.
    connectedFirst_ = false;
    request(ApplicationState::idle);  // no polling while the downloads run
    auto lens = recvData.toLensBasicInfo();
    if (!lens) {
        services_.worker->setWaitNotAdhesion(true);
        showDialog(DialogId::dialogLensConnectError);
        request(ApplicationState::lensDisconnect);
        return;
    }
    LensBasicInfo::setShared(*lens);
    // Fits the factory defaults to this lens before its settings are read, since
    // handleAdjustDataRead falls back to them.
    LensAdjustData::factoryDefault().update([&](LensAdjustData& d) { return d.adoptLensLimiterDefaults(*lens); });

    downloads_.downloadLensFiles(*lens);
}

void StartupSequence::handleAdjustDataRead(UsbThreadErrorCode errorCode,
                                                 const std::optional<CommDataFormat>& recvData) {
    // Stays empty both when the exchange failed and when its record could not be decoded.
    std::optional<LensAdjustData> read;
    if (isSuccess(errorCode, recvData)) {
        read = recvData->toLensAdjustData();
    }
    if (read) {
        LensAdjustData::working().set(*read);
    } else {
        LensAdjustData::working().set(LensAdjustData::factoryDefault().get());
        showDialog(DialogId::dialogGetAdjustError);
    }
    // Runs on both branches, so the fallback values are brought into range like the ones read.
    LensAdjustData::working().update([](LensAdjustData& d) { return d.correctLensAdjustValueRange(); });
    // The alert may have held this thread for a while, so the state is read again; if it has moved
    // on, neither the reread nor connected is set.
    if (services_.worker->appState() == ApplicationState::adjustDataRead) {
        request(ApplicationState::lensInfoReread);
        stateTransitionConnect();
    }
}

void StartupSequence::stateTransitionConnect() { AppDelegate::assignConnected(true); }

bool StartupSequence::adapterErrorEndsProgram() const {
    // True for the first adapterInfo only; after a reopen the state is adapterInfoAfterReopen, and
    // OK leads to portReopen.
    return services_.worker->appState() == ApplicationState::adapterInfo;
}

void StartupSequence::showAdapterConnectError() {
    // Uses the same test as adapterConnectErrorAccepted, so the wording matches what OK will do.
    const AdapterConnectRoad road =
        adapterErrorEndsProgram() ? AdapterConnectRoad::programEnds : AdapterConnectRoad::adapterSoughtAgain;
    showDialog(DialogId::dialogAdapterConnectError, adapterConnectAlert(services_.worker->portOpenFailure(), road));
}

void StartupSequence::adapterConnectErrorAccepted() {
    // No adapter answered at program start: the program ends.
    if (adapterErrorEndsProgram()) {
        services_.portClose();
        services_.exitProcess(0);
    } else {
        request(ApplicationState::portReopen);
    }
}

}  // namespace varnix
