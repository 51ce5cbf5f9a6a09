#include "screens/lens_update_offer.h"

#include "platform/debug_log.h"
#include "device/device_info.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "server/server_path.h"
#include "firmware/firmware_version.h"
#include "shell/localization.h"
#include "server/model_info_records.h"
#include "shell/startup_results.h"

namespace varnix {

std::shared_ptr<LensUpdateOffer> LensUpdateOffer::make(std::shared_ptr<LensScreenContext> context) {
    return make(std::move(context), NetworkInterface::shared(), FileIO());
}

std::shared_ptr<LensUpdateOffer> LensUpdateOffer::make(std::shared_ptr<LensScreenContext> context,
                                                       std::shared_ptr<NetworkInterface> networkInterface,
                                                       FileIO fileIO) {
    return std::make_shared<LensUpdateOffer>(Token{}, std::move(context), std::move(networkInterface),
                                             std::move(fileIO));
}

LensUpdateOffer::LensUpdateOffer(Token, std::shared_ptr<LensScreenContext> context,
                                 std::shared_ptr<NetworkInterface> networkInterface, FileIO fileIO)
    : context_(std::move(context)), networkInterface_(std::move(networkInterface)), fileIO_(std::move(fileIO)) {}

bool LensUpdateOffer::isLensFwUpdate(std::string_view serverVersion, std::string_view lensVersion) {
    // The arguments change places, because the question asked is whether the lens is older than
    // the server.
    return isFirmwareVersionOlder(lensVersion, serverVersion);
}

bool LensUpdateOffer::isLensFwUpdate() {
    return isLensFwUpdate(LensModelsInfo::shared().fwVersion, LensBasicInfo::shared().main0FwVersion);
}

QString LensUpdateOffer::firmwareVersionLabelText(std::string_view lensVersion) {
    const std::string_view pair = firmwareVersionLeadingPair(lensVersion);
    const auto number = firmwareVersionNumber(lensVersion);
    // A version that yields no number is shown by the text of its leading pair instead.
    const QString shown = number ? QString::number(*number)
                                 : QString::fromUtf8(pair.data(), static_cast<qsizetype>(pair.size()));
    return localized("infoVersion") + shown;
}

// ---- Automatic offer

void LensUpdateOffer::viewDidAppear() {
    if (appeared_) {
        return;
    }
    appeared_ = true;
    if (StartupResults::lensModelsInfoDataGetResult() == LensModelsInfoDataGetResult::downloaded &&
        isLensFwUpdate()) {
        // The start-up screen left lensInfoReread requested; it stays until the answers.
        confirmAnswered(context_->showAlert(DialogId::dialogUpdateLensConfirm));
        return;
    }
    context_->applyReturnRule();
}

void LensUpdateOffer::confirmAnswered(DialogResponse answer) {
    if (!context_->isConnectView()) {
        return;  // an error road ended the screen meanwhile and requested its recovery
    }
    const bool lost = context_->processingErr() != ProcessingErrorType::none;
    if (answer == DialogResponse::yes) {
        lost ? context_->processingErrorDialog() : showCaution();
        return;
    }
    lost ? context_->applyReturnRule() : cancelLensFwUpdate();
}

void LensUpdateOffer::showCaution() { cautionAnswered(context_->showAlert(DialogId::dialogUpdateLensCaution)); }

void LensUpdateOffer::cautionAnswered(DialogResponse answer) {
    if (!context_->isConnectView()) {
        return;  // no update for a lens the screen no longer serves
    }
    const bool lost = context_->processingErr() != ProcessingErrorType::none;
    if (answer == DialogResponse::yes) {
        lost ? context_->processingErrorDialog() : startLensFwUpdate(FwUpdateTarget::lens);
        return;
    }
    lost ? context_->applyReturnRule() : cancelLensFwUpdate();
}

void LensUpdateOffer::cancelLensFwUpdate() { context_->requestState(ApplicationState::lensInfo); }

// ---- Update button

void LensUpdateOffer::checkForUpdate() {
    networkInterface_->downloadLensModelsInfo(LensBasicInfo::shared().modelName,
                                              AdapterBasicInfo::shared().mountCode());
    context_->showDialogView(DialogViewId::dialogCheckUpdate);
}

void LensUpdateOffer::downloadFinished(const DownloadRequest& request,
                                       const std::optional<std::vector<std::uint8_t>>& data,
                                       const std::optional<platform::Error>& error) {
    if (request.type != DownloadType::lensModelsInfo) {
        return;
    }
    if (error || !data) {
        documentFailed();
        return;
    }
    const std::string name = lastPathComponent(request.path);
    const FileIO::Folder folder = fileIO_.lensDirectory();
    readDocument(*data, !name.empty() && folder.path ? *folder.path + "/" + name : std::string());
}

// The lens screen's lines of a reading: text outside the record's element and
// records of another number of fields; a parse error says nothing more.
void LensUpdateOffer::readDocument(const std::vector<std::uint8_t>& data, const std::string& copyPath) {
    const platform::XmlReader document(data);
    const ModelInfoReading reading = readModelInfoDocument(document, lensRecordKind);
    for (const auto& stray : reading.strays) {
        errorLog(logCategoryMain, stray.inRecordElement ? std::string("[XML] Lens Model Info Format Error")
                                                        : "[XML] Invalid element lensinfo : " + stray.element);
    }
    LensModelsInfo info = LensModelsInfo::shared();
    if (reading.outcome != ModelInfoReading::Outcome::record ||
        fillLensModelsInfo(reading.record, info, LensBasicInfo::shared().lensAttachedConvertionLens) !=
            RecordFillOutcome::taken) {
        documentFailed();
        return;
    }
    LensModelsInfo::setShared(info);
    // The copy for later runs replaces the saved one only once its record was
    // taken, so a broken document never overwrites a good copy. A copy that
    // cannot be written is no reason to stop: the record is read already.
    if (!copyPath.empty() && platform::isValidUtf8(document.data())) {
        platform::writeFileAtomically(copyPath, document.data());
    }
    recordTaken();
}

void LensUpdateOffer::recordTaken() {
    context_->hideDialogView();
    if (isLensFwUpdate()) {
        context_->requestState(ApplicationState::lensInfoReread);
        showCaution();
        return;
    }
    context_->showAlert(DialogId::dialogUpdateLensLatest);
    context_->requestState(ApplicationState::lensInfo);
}

void LensUpdateOffer::documentFailed() {
    context_->hideDialogView();
    context_->showAlert(DialogId::dialogGetModelInfoError);
    context_->requestState(ApplicationState::lensInfo);
}

// ---- The update and its result

void LensUpdateOffer::startLensFwUpdate(FwUpdateTarget target) {
    if (target != FwUpdateTarget::lens) {
        return;  // the lens screen updates only the lens
    }
    // Quiet first, so the transfer has the link to itself once the window starts it.
    context_->requestState(ApplicationState::firmwareUpdate);
    platform::mainQueue().async([weak = weak_from_this()] {
        const std::shared_ptr<LensUpdateOffer> self = weak.lock();
        if (!self) {
            return;
        }
        const LensModelsInfo server = LensModelsInfo::shared();
        const LensFirmwareTarget firmware{AdapterBasicInfo::shared().mountCode(), LensBasicInfo::shared().modelName,
                                          server.fwVersion, server.decodeKey};
        self->context_->openUpdateWindow(firmware, self);
    });
}

void LensUpdateOffer::updateFinished(FwErrorCode code) {
    setLensFwVersion();
    const DialogId alert = updateResultAlert(code);
    if (code == FwErrorCode::success) {
        // The update wrote the factory values into the working settings: the tabs reload.
        context_->sendControlPulse();
    } else if (updateResultIsLoggedByCode(code)) {
        errorLog(logCategoryMain, "Update Error Code : " + std::to_string(raw(code)));
    }
    if (code == FwErrorCode::usbError) {
        context_->setProcessingErr(ProcessingErrorType::adapterConnectError);
    }
    // Requested before the alert is queued: its answer (on another thread) must
    // come after this request, never before it.
    context_->requestState(ApplicationState::lensInfoReread);
    context_->showAlertAsync(alert, [weak = weak_from_this()](DialogResponse /*answer*/) {
        if (const std::shared_ptr<LensUpdateOffer> self = weak.lock()) {
            self->context_->applyReturnRule();
        }
    });
}

void LensUpdateOffer::setLensFwVersion() {
    platform::mainQueue().async([weak = weak_from_this()] {
        if (const std::shared_ptr<LensUpdateOffer> self = weak.lock()) {
            self->context_->setFirmwareVersionLabel(firmwareVersionLabelText(LensBasicInfo::shared().main0FwVersion));
        }
    });
}

}  // namespace varnix
