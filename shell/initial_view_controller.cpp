#include "shell/initial_view_controller.h"

#include "device/lens_adjust_data.h"
#include "platform/debug_log.h"
#include "device/usb_serial_interface.h"
#include "platform/dispatch.h"
#include "platform/process_exit.h"
#include "platform/utf8.h"
#include "shell/app_delegate.h"
#include "shell/firmware_version.h"
#include "shell/lens_folder_files.h"
#include "shell/localization.h"
#include "shell/startup_results.h"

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

bool isSuccess(UsbThreadErrorCode errorCode, const std::optional<CommDataFormat>& recvData) {
    return errorCode == UsbThreadErrorCode::none && recvData.has_value();
}

}  // namespace

std::shared_ptr<StartupWorkerThread> StartupWorkerThread::shared() {
    return std::make_shared<SharedWorkerThread>();
}

InitialViewController::Services InitialViewController::sharedServices(AdapterUpdateWindowOpener opener) {
    Services s;
    s.worker = StartupWorkerThread::shared();
    s.network = NetworkInterface::shared();
    s.showAlert = [](DialogId id, const std::optional<QString>& reason) { return showAlert(id, reason); };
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
    return std::make_shared<InitialViewController>(Token{}, std::move(services));
}

InitialViewController::InitialViewController(Token, Services services) : services_(std::move(services)) {}

void InitialViewController::viewDidLoad(std::shared_ptr<InitialView> view) {
    view_ = std::move(view);
    if (view_) {
        view_->setTexts(notConnectTextKey, notConnect1TextKey, notConnect2TextKey, notConnectLensTextKey,
                        notConnectPCTextKey);
    }
    StartupResults::clearPictures();
    services_.network->setNotificationDelegate(shared_from_this());
    services_.worker->setDelegate(shared_from_this());
    if (!services_.worker->isExecuting()) {
        services_.worker->start();
    }
}

// ---- Worker thread reports

void InitialViewController::stateTransiton() { debugLog(logCategoryInit, "Disconnect delegate do nothing"); }

void InitialViewController::usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                                                  const std::optional<CommDataFormat>& recvData) {
    switch (appState) {
        case ApplicationState::adapterInfo:
        case ApplicationState::adapterInfoAfterReopen:
            handleAdapterInfo(errorCode, recvData);
            return;
        case ApplicationState::lensMountCheck:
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
            request(ApplicationState::lensMountCheck);
            return;
        case ApplicationState::terminate:
            services_.exitProcess(0);
            return;
        case ApplicationState::portReopen:
        case ApplicationState::adjustDataWrite:
        case ApplicationState::idle:
        case ApplicationState::lensInfoReread:
        case ApplicationState::firmwareUpdate:
            return;
    }
}

void InitialViewController::handleAdapterInfo(UsbThreadErrorCode errorCode,
                                              const std::optional<CommDataFormat>& recvData) {
    if (isSuccess(errorCode, recvData)) {
        if (auto adapter = recvData->toAdapterBasicInfo()) {
            AdapterBasicInfo::setShared(std::move(*adapter));
            services_.network->downloadAdapterModelsInfo();
            return;
        }
    }
    showDialog(DialogId::dialogAdapterConnectError, adapterConnectReason(services_.worker->portOpenFailure()));
}

void InitialViewController::handleLensConnect(UsbThreadErrorCode errorCode,
                                              const std::optional<CommDataFormat>& recvData) {
    // A reply without data bytes counts as "not connected".
    if (isSuccess(errorCode, recvData) && UsbSerialThread::replyFirstByteIsOne(recvData)) {
        startNewLens();
        request(ApplicationState::lensInfo);
        return;
    }
    services_.worker->setWaitNotAdhesion(true);
    showDialog(DialogId::dialogLensConnectError);
    request(ApplicationState::lensMountCheck);
}

void InitialViewController::startNewLens() {
    flgConnectedFirst_ = true;
    {
        std::lock_guard lock(downloadsMutex_);
        StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::notYet);
        flags_ = LensDownloads{};
        lensRecordStarted_ = false;
        pendingLensCopy_.reset();
        lensCopyName_.reset();
        lensCopyInstead_.reset();
        StartupResults::clearPictures();
    }
    reader_.setLensInfoParser(nullptr);
}

void InitialViewController::handleLensInfo(UsbThreadErrorCode errorCode,
                                           const std::optional<CommDataFormat>& recvData) {
    if (!isSuccess(errorCode, recvData)) {
        services_.worker->setWaitNotAdhesion(true);
        showDialog(errorCode == UsbThreadErrorCode::overCurrent ? DialogId::dialogOverCurrentError
                                                                : DialogId::dialogLensConnectError);
        request(ApplicationState::lensDisconnect);
        return;
    }
    if (!flgConnectedFirst_) {
        return;  // only the first report after a lens connect is acted on
    }
    handleFirstLensInfo(*recvData);
}

void InitialViewController::handleFirstLensInfo(const CommDataFormat& recvData) {
    flgConnectedFirst_ = false;
    request(ApplicationState::idle);  // no polling while the downloads run
    auto lens = recvData.toLensBasicInfo();
    if (!lens) {
        services_.worker->setWaitNotAdhesion(true);
        showDialog(DialogId::dialogLensConnectError);
        request(ApplicationState::lensDisconnect);
        return;
    }
    LensBasicInfo::setShared(*lens);
    LensAdjustData::factoryDefault().update([&](LensAdjustData& d) { return d.adoptLensLimiterDefaults(*lens); });

    const std::string mountCode = AdapterBasicInfo::shared().mountCode();
    NetworkInterface& network = *services_.network;
    network.downloadLensImage(lens->modelName, mountCode);
    network.downloadImage(DownloadType::focusAdjustmentImage, lens->modelName);
    network.downloadImage(DownloadType::focusLimitImage, lens->modelName);
    network.downloadLensModelsInfo(lens->modelName, mountCode);
}

void InitialViewController::handleAdjustDataRead(UsbThreadErrorCode errorCode,
                                                 const std::optional<CommDataFormat>& recvData) {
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
    LensAdjustData::working().update([](LensAdjustData& d) { return d.correctLensAdjustValueRange(); });
    if (services_.worker->appState() == ApplicationState::adjustDataRead) {
        request(ApplicationState::lensInfoReread);
        stateTransitionConnect();
    }
}

void InitialViewController::stateTransitionConnect() { AppDelegate::assignConnected(true); }

// ---- Downloads

void InitialViewController::downloadFinished(DownloadType type, const std::optional<std::vector<std::uint8_t>>& data,
                                             const std::optional<platform::Error>& error) {
    switch (type) {
        case DownloadType::adapterModelsInfo:
            adapterModelsInfoFinished(data, error);
            return;
        case DownloadType::lensModelsInfo:
            lensModelsInfoFinished(data, error);
            return;
        case DownloadType::lensImage:
        case DownloadType::focusAdjustmentImage:
        case DownloadType::focusLimitImage:
            pictureFinished(type, data, error);
            return;
    }
}

void InitialViewController::adapterModelsInfoFinished(const std::optional<std::vector<std::uint8_t>>& data,
                                                      const std::optional<platform::Error>& error) {
    if (error || !data) {
        adapterModelsInfoUnavailable();
        return;
    }
    reader_.readAdapterDocument(*data);
}

// A failed download and a document that gives no record end alike; the
// adapter's document has no saved copy.
void InitialViewController::adapterModelsInfoUnavailable() {
    showDialog(DialogId::dialogNetworkConnectError);
    request(ApplicationState::lensMountCheck);
}

void InitialViewController::lensModelsInfoFinished(const std::optional<std::vector<std::uint8_t>>& data,
                                                   const std::optional<platform::Error>& error) {
    const auto name = localFileNameForServerPath(NetworkInterface::lensModelsInfoPath());
    std::shared_ptr<platform::XmlReader> document;
    std::optional<PendingCopy> copy;
    std::optional<std::string> copyName;
    LensModelsInfoDataGetResult result = LensModelsInfoDataGetResult::failed;
    if (!error && data) {
        copyName = name;
        document = std::make_shared<platform::XmlReader>(*data);
        result = LensModelsInfoDataGetResult::downloaded;
        // Saved only once its record is taken: an error page must not replace a good copy.
        if (name && platform::isValidUtf8(document->data())) {
            copy = PendingCopy{*name, document->data()};
        }
    } else if (name) {
        if (auto saved = readFileFromLensFolder(services_.fileIO, *name)) {
            document = std::make_shared<platform::XmlReader>(std::move(*saved));
            result = LensModelsInfoDataGetResult::localCopy;
        }
    }
    {
        std::lock_guard lock(downloadsMutex_);
        if (document) {
            reader_.setLensInfoParser(document);
        }
        pendingLensCopy_ = std::move(copy);
        lensCopyName_ = std::move(copyName);
        StartupResults::setLensModelsInfoDataGetResult(result);
    }
    downloadCompleteCheckLens();
}

void InitialViewController::pictureFinished(DownloadType type, const std::optional<std::vector<std::uint8_t>>& data,
                                            const std::optional<platform::Error>& error) {
    std::string path;
    const char* resource = nullptr;
    void (*publish)(const QImage&) = nullptr;
    bool LensDownloads::*flag = nullptr;
    switch (type) {
        case DownloadType::lensImage:
            path = NetworkInterface::lensImagePath();
            resource = lensImageResource;
            publish = &StartupResults::setDownloadedLensImage;
            flag = &LensDownloads::lensImage;
            break;
        case DownloadType::focusAdjustmentImage:
            path = NetworkInterface::focusAdjustmentImagePath();
            resource = focusAdjustmentImageResource;
            publish = &StartupResults::setDownloadedFocusAdjustmentImage;
            flag = &LensDownloads::focusAdjustmentImage;
            break;
        default:
            path = NetworkInterface::focusLimitImagePath();
            resource = focusLimitImageResource;
            publish = &StartupResults::setDownloadedFocusLimitImage;
            flag = &LensDownloads::focusLimitImage;
            break;
    }
    const auto name = localFileNameForServerPath(path);
    QImage picture;
    bool usedResource = false;
    if (!error && data) {
        picture = pictureFromData(*data);  // null when the data is no picture
        if (name) {
            savePictureToLensFolder(services_.fileIO, picture, *name);  // a failed write is ignored
        }
    } else {
        if (name) {
            picture = loadPictureFromLensFolder(services_.fileIO, *name);
        }
        if (picture.isNull()) {
            picture = QImage(QString::fromLatin1(resource));
            usedResource = true;
        }
    }
    {
        std::lock_guard lock(downloadsMutex_);
        publish(picture);
        flags_.*flag = true;
        if (usedResource) {
            flags_.getLocalImageFailed = true;
        }
    }
    downloadCompleteCheckLens();
}

void InitialViewController::downloadCompleteCheckLens() {
    LensModelsInfoDataGetResult result = LensModelsInfoDataGetResult::notYet;
    {
        std::lock_guard lock(downloadsMutex_);
        if (!flags_.focusAdjustmentImage || !flags_.focusLimitImage || !flags_.lensImage) {
            return;
        }
        result = StartupResults::lensModelsInfoDataGetResult();
        if (result == LensModelsInfoDataGetResult::notYet || lensRecordStarted_) {
            return;
        }
        // The download that settles last acts, once; its alerts run outside the lock.
        lensRecordStarted_ = true;
    }
    if (result == LensModelsInfoDataGetResult::failed) {
        services_.worker->setWaitNotAdhesion(true);
        showDialog(DialogId::dialogGetModelInfoError);
        request(ApplicationState::lensMountCheck);
        return;
    }
    reader_.readLensDocument();
    // A downloaded document that gave no record: the saved copy is read in its place.
    std::shared_ptr<platform::XmlReader> savedCopy;
    {
        std::lock_guard lock(downloadsMutex_);
        savedCopy.swap(lensCopyInstead_);
    }
    if (savedCopy) {
        reader_.setLensInfoParser(savedCopy);
        reader_.readLensDocument();
    }
}

// Called while the downloaded document is read: it gave no record, which
// counts as a failed download. True when a saved copy will be read instead
// (the result becomes localCopy); the copy is read once this reading is over.
bool InitialViewController::useLensCopyInstead() {
    std::optional<std::string> name;
    {
        std::lock_guard lock(downloadsMutex_);
        if (StartupResults::lensModelsInfoDataGetResult() != LensModelsInfoDataGetResult::downloaded) {
            return false;
        }
        name.swap(lensCopyName_);
    }
    auto saved = name ? readFileFromLensFolder(services_.fileIO, *name) : std::nullopt;
    std::lock_guard lock(downloadsMutex_);
    if (!saved) {
        StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::failed);
        return false;
    }
    lensCopyInstead_ = std::make_shared<platform::XmlReader>(std::move(*saved));
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::localCopy);
    return true;
}

InitialViewController::LensDownloads InitialViewController::lensDownloads() const {
    std::lock_guard lock(downloadsMutex_);
    return flags_;
}

// ---- What the records' reader hands over

void InitialViewController::adapterRecordTaken() {
    if (isAdapterFwUpdate()) {
        request(ApplicationState::idle);
        showDialog(DialogId::dialogUpdateAdapterConfirm);
    } else {
        request(ApplicationState::lensMountCheck);
    }
}

void InitialViewController::adapterDocumentFailed() { adapterModelsInfoUnavailable(); }

void InitialViewController::lensRecordTaken() {
    std::optional<PendingCopy> copy;
    {
        std::lock_guard lock(downloadsMutex_);
        copy.swap(pendingLensCopy_);
    }
    if (copy) {
        saveFileToLensFolder(services_.fileIO, copy->name, copy->text);  // a failed write is ignored
    }
    request(ApplicationState::adjustDataRead);
}

void InitialViewController::lensDocumentFailed() {
    {
        std::lock_guard lock(downloadsMutex_);
        pendingLensCopy_.reset();  // a document without a record never replaces the saved copy
    }
    if (useLensCopyInstead()) {
        return;
    }
    services_.worker->setWaitNotAdhesion(true);
    showDialog(DialogId::dialogGetModelInfoError);
    request(ApplicationState::lensMountCheck);
}

// ---- Adapter update offer

bool InitialViewController::isAdapterFwUpdate() const {
    const std::string server = AdapterModelsInfo::shared().fwVersion;
    const std::string adapter = AdapterBasicInfo::shared().fwVersion;
    if (server.size() != firmwareVersionBytes || adapter.size() != firmwareVersionBytes) {
        return false;
    }
    if (adapter.compare(0, 2, "ff") == 0) {
        return true;  // an unprogrammed adapter, in any state
    }
    if (services_.worker->appState() != ApplicationState::adapterInfo) {
        return false;
    }
    return isFirmwareVersionOlder(adapter, server);
}

void InitialViewController::startAdapterFwUpdate(FwUpdateTarget target) {
    if (target != FwUpdateTarget::adapter) {
        cancelAdapterFwUpdate();
        return;
    }
    request(ApplicationState::firmwareUpdate);
    platform::mainQueue().async([self = shared_from_this()] { self->openAdapterUpdateWindow(); });
}

void InitialViewController::openAdapterUpdateWindow() {
    if (!services_.openAdapterUpdateWindow) {
        return;  // no window: the worker thread stays in firmwareUpdate
    }
    const AdapterModelsInfo info = AdapterModelsInfo::shared();
    services_.openAdapterUpdateWindow(info.fwVersion, info.decodeKey, shared_from_this());
}

void InitialViewController::cancelAdapterFwUpdate() { request(ApplicationState::lensMountCheck); }

void InitialViewController::updateFinished(FwErrorCode code) {
    const DialogId alert = updateResultAlert(code);
    if (updateResultIsLoggedByCode(code)) {
        errorLog(logCategoryInit, "Update Error Code : " + std::to_string(raw(code)));
    }
    // Marked and requested before the alert is queued: its answer, on another
    // thread, reads the mark and requests the next state after this one.
    if (code == FwErrorCode::usbError) {
        services_.worker->setProcessingErr(ProcessingErrorType::adapterConnectError);
    }
    request(ApplicationState::idle);
    showDialogAsync(alert);
}

// ---- Alerts and their answers

std::optional<QString> InitialViewController::adapterConnectReason(PortOpenFailure failure) {
    switch (failure) {
        case PortOpenFailure::permissionDenied:
            return localized("dialogAdapterConnectErrorReasonPermission");
        case PortOpenFailure::busy:
            return localized("dialogAdapterConnectErrorReasonBusy");
        case PortOpenFailure::none:
        case PortOpenFailure::notFound:
        case PortOpenFailure::otherFailure:
            break;
    }
    return std::nullopt;
}

void InitialViewController::showDialog(DialogId id, const std::optional<QString>& reason) {
    const DialogResponse answer = services_.showAlert(id, reason);
    if (answer == DialogResponse::yes) {
        dialogResponseYes(id);
    } else {
        dialogResponseNo(id);
    }
}

void InitialViewController::showDialogAsync(DialogId id) {
    services_.showAlertAsync(id, [self = shared_from_this()](DialogId answered, DialogResponse answer) {
        if (answer == DialogResponse::yes) {
            self->dialogResponseYes(answered);
        } else {
            self->dialogResponseNo(answered);
        }
    });
}

void InitialViewController::dialogResponseYes(DialogId id) {
    switch (id) {
        case DialogId::dialogUpdateAdapterConfirm:
            if (linkSound()) {
                showDialog(DialogId::dialogUpdateAdapterCaution);
            } else {
                showDialog(DialogId::dialogAdapterConnectError);
                request(ApplicationState::portReopen);
            }
            return;
        case DialogId::dialogUpdateAdapterCaution:
            if (linkSound()) {
                startAdapterFwUpdate(FwUpdateTarget::adapter);
            } else {
                showDialog(DialogId::dialogAdapterConnectError);
                request(ApplicationState::portReopen);
            }
            return;
        case DialogId::dialogAdapterConnectError:
            // No adapter answered at program start: the program ends.
            if (services_.worker->appState() == ApplicationState::adapterInfo) {
                services_.portClose();
                services_.exitProcess(0);
            } else {
                request(ApplicationState::portReopen);
            }
            return;
        default:
            if (isUpdateResultAlert(id)) {
                request(linkSound() ? ApplicationState::lensMountCheck : ApplicationState::portReopen);
            }
            return;
    }
}

void InitialViewController::dialogResponseNo(DialogId id) {
    switch (id) {
        case DialogId::dialogUpdateAdapterConfirm:
        case DialogId::dialogUpdateAdapterCaution:
            if (linkSound()) {
                cancelAdapterFwUpdate();
            } else {
                request(ApplicationState::portReopen);
            }
            return;
        default:
            return;
    }
}

}  // namespace varnix
