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

std::shared_ptr<LensUpdateOffer> LensUpdateOffer::make(LensScreenContext& context) {
    return make(context, NetworkInterface::shared(), FileIO());
}

std::shared_ptr<LensUpdateOffer> LensUpdateOffer::make(std::shared_ptr<LensScreenContext> context) {
    auto offer = make(*context, NetworkInterface::shared(), FileIO());
    offer->contextKeeper_ = std::move(context);
    return offer;
}

std::shared_ptr<LensUpdateOffer> LensUpdateOffer::make(LensScreenContext& context,
                                                       std::shared_ptr<NetworkInterface> networkInterface,
                                                       FileIO fileIO) {
    return std::make_shared<LensUpdateOffer>(Token{}, context, std::move(networkInterface), std::move(fileIO));
}

LensUpdateOffer::LensUpdateOffer(Token, LensScreenContext& context,
                                 std::shared_ptr<NetworkInterface> networkInterface, FileIO fileIO)
    : context_(context), networkInterface_(std::move(networkInterface)), fileIO_(std::move(fileIO)) {}

bool LensUpdateOffer::isLensFwUpdate(std::string_view serverVersion, std::string_view lensVersion) {
    return isFirmwareVersionOlder(lensVersion, serverVersion);
}

bool LensUpdateOffer::isLensFwUpdate() {
    return isLensFwUpdate(LensModelsInfo::shared().fwVersion, LensBasicInfo::shared().main0FwVersion);
}

QString LensUpdateOffer::firmwareVersionLabelText(std::string_view lensVersion) {
    const std::string_view pair = firmwareVersionLeadingPair(lensVersion);
    const auto number = firmwareVersionNumber(lensVersion);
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
        confirmAnswered(context_.showAlert(DialogId::dialogUpdateLensConfirm));
        return;
    }
    context_.applyReturnRule();
}

void LensUpdateOffer::confirmAnswered(DialogResponse answer) {
    if (!context_.isConnectView()) {
        return;  // an error road ended the screen meanwhile and requested its recovery
    }
    const bool lost = context_.processingErr() != ProcessingErrorType::none;
    if (answer == DialogResponse::yes) {
        lost ? context_.processingErrorDialog() : showCaution();
        return;
    }
    lost ? context_.applyReturnRule() : cancelLensFwUpdate();
}

void LensUpdateOffer::showCaution() { cautionAnswered(context_.showAlert(DialogId::dialogUpdateLensCaution)); }

void LensUpdateOffer::cautionAnswered(DialogResponse answer) {
    if (!context_.isConnectView()) {
        return;  // no update for a lens the screen no longer serves
    }
    const bool lost = context_.processingErr() != ProcessingErrorType::none;
    if (answer == DialogResponse::yes) {
        lost ? context_.processingErrorDialog() : startLensFwUpdate(FwUpdateTarget::lens);
        return;
    }
    lost ? context_.applyReturnRule() : cancelLensFwUpdate();
}

void LensUpdateOffer::cancelLensFwUpdate() { context_.requestState(ApplicationState::lensInfo); }

// ---- Update button

void LensUpdateOffer::checkForUpdate() {
    networkInterface_->downloadLensModelsInfo(LensBasicInfo::shared().modelName,
                                              AdapterBasicInfo::shared().mountCode());
    context_.showDialogView(DialogViewId::dialogCheckUpdate);
}

void LensUpdateOffer::downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                                       const std::optional<platform::Error>& error) {
    if (request.type != DownloadType::lensModelsInfo) {
        return;
    }
    std::lock_guard lock(readingMutex_);
    if (error || !data) {
        context_.hideDialogView();
        context_.showAlert(DialogId::dialogGetModelInfoError);
        context_.requestState(ApplicationState::lensInfo);
        return;
    }

    // The copy for later runs is kept aside and replaces the saved one only once
    // the record was taken, so a broken document never overwrites a good copy.
    pendingCopy_.reset();
    const std::string name = lastPathComponent(request.path);
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    const FileIO::Folder folder = fileIO_.lensDirectory();
    if (!name.empty() && folder.path && platform::isValidUtf8(text)) {
        pendingCopy_ = LocalCopy{*folder.path + "/" + name, std::string(text)};
    }

    lensInfoParser_ = std::make_shared<platform::XmlReader>(*data);
    const std::shared_ptr<platform::XmlReader> reader = lensInfoParser_;
    reader->parse(*this);
    pendingCopy_.reset();
}

void LensUpdateOffer::parserDidStartDocument(const platform::XmlReader& /*reader*/) { recordRead_ = false; }

void LensUpdateOffer::didStartElement(const platform::XmlReader& /*reader*/, const std::string& elementName) {
    // No end-of-element event: the name stays until the next element opens.
    parserKey_ = elementName;
}

void LensUpdateOffer::foundCharacters(const platform::XmlReader& reader, const std::string& text) {
    if (&reader != lensInfoParser_.get()) {
        return;
    }
    if (parserKey_ != lensRecordElement) {
        errorLog(logCategoryMain, "[XML] Invalid element lensinfo : " + parserKey_);
        return;
    }
    LensModelsInfo info = LensModelsInfo::shared();
    if (fillLensModelsInfo(text, info, LensBasicInfo::shared().lensAttachedConvertionLens) !=
        RecordFillOutcome::taken) {
        errorLog(logCategoryMain, "[XML] Lens Model Info Format Error");
        return;
    }
    if (recordRead_) {
        return;  // one document, one record: a second would end the panel and answer twice
    }
    LensModelsInfo::setShared(info);
    recordRead_ = true;
    recordTaken();
}

void LensUpdateOffer::recordTaken() {
    saveLocalCopy();
    context_.hideDialogView();
    if (isLensFwUpdate()) {
        context_.requestState(ApplicationState::lensInfoReread);
        showCaution();
        return;
    }
    context_.showAlert(DialogId::dialogUpdateLensLatest);
    context_.requestState(ApplicationState::lensInfo);
}

void LensUpdateOffer::saveLocalCopy() {
    if (pendingCopy_) {
        // A copy that cannot be written is no reason to stop: the record is read already.
        platform::writeFileAtomically(pendingCopy_->path, pendingCopy_->text);
        pendingCopy_.reset();
    }
}

void LensUpdateOffer::parserDidEndDocument(const platform::XmlReader& reader) {
    if (recordRead_) {
        return;
    }
    documentFailed(reader);
}

void LensUpdateOffer::parseErrorOccurred(const platform::XmlReader& reader,
                                         const platform::XmlParseError& /*error*/) {
    if (recordRead_) {
        return;
    }
    if (&reader == lensInfoParser_.get()) {
        recordRead_ = true;  // a later end of the document changes nothing
    }
    documentFailed(reader);
}

void LensUpdateOffer::documentFailed(const platform::XmlReader& reader) {
    if (&reader != lensInfoParser_.get()) {
        errorLog(logCategoryMain, "[XML] Invalid element : " + parserKey_);
        return;
    }
    context_.hideDialogView();
    context_.showAlert(DialogId::dialogGetModelInfoError);
    context_.requestState(ApplicationState::lensInfo);
}

// ---- The update and its result

void LensUpdateOffer::startLensFwUpdate(FwUpdateTarget target) {
    if (target != FwUpdateTarget::lens) {
        return;  // the lens screen updates only the lens
    }
    // Quiet first, so the transfer has the link to itself once the window starts it.
    context_.requestState(ApplicationState::firmwareUpdate);
    platform::mainQueue().async([weak = weak_from_this()] {
        const std::shared_ptr<LensUpdateOffer> self = weak.lock();
        if (!self) {
            return;
        }
        const LensModelsInfo server = LensModelsInfo::shared();
        const LensFirmwareTarget firmware{AdapterBasicInfo::shared().mountCode(), LensBasicInfo::shared().modelName,
                                          server.fwVersion, server.decodeKey};
        self->context_.openUpdateWindow(firmware, self);
    });
}

void LensUpdateOffer::updateFinished(FwErrorCode code) {
    setLensFwVersion();
    const DialogId alert = updateResultAlert(code);
    if (code == FwErrorCode::success) {
        // The update wrote the factory values into the working settings: the tabs reload.
        context_.sendControlPulse();
    } else if (updateResultIsLoggedByCode(code)) {
        errorLog(logCategoryMain, "Update Error Code : " + std::to_string(raw(code)));
    }
    if (code == FwErrorCode::usbError) {
        context_.setProcessingErr(ProcessingErrorType::adapterConnectError);
    }
    // Requested before the alert is queued: its answer (on another thread) must
    // come after this request, never before it.
    context_.requestState(ApplicationState::lensInfoReread);
    context_.showAlertAsync(alert, [weak = weak_from_this()](DialogResponse /*answer*/) {
        if (const std::shared_ptr<LensUpdateOffer> self = weak.lock()) {
            self->context_.applyReturnRule();
        }
    });
}

void LensUpdateOffer::setLensFwVersion() {
    platform::mainQueue().async([weak = weak_from_this()] {
        if (const std::shared_ptr<LensUpdateOffer> self = weak.lock()) {
            self->context_.setFirmwareVersionLabel(firmwareVersionLabelText(LensBasicInfo::shared().main0FwVersion));
        }
    });
}

}  // namespace varnix
