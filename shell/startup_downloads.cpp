#include "shell/startup_downloads.h"

#include <QImage>

#include "device/device_info.h"
#include "platform/utf8.h"
#include "shell/lens_folder_files.h"
#include "shell/startup_results.h"

namespace varnix {

StartupDownloads::StartupDownloads(Services services, AdapterUpdateOffer& offer)
    : services_(std::move(services)), offer_(offer) {}

void StartupDownloads::downloadAdapterModelsInfo() { services_.network->downloadAdapterModelsInfo(); }

void StartupDownloads::startNewLens() {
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

void StartupDownloads::downloadLensFiles(const LensBasicInfo& lens) {
    const std::string mountCode = AdapterBasicInfo::shared().mountCode();
    NetworkInterface& network = *services_.network;
    network.downloadLensImage(lens.modelName, mountCode);
    network.downloadImage(DownloadType::focusAdjustmentImage, lens.modelName);
    network.downloadImage(DownloadType::focusLimitImage, lens.modelName);
    network.downloadLensModelsInfo(lens.modelName, mountCode);
}

void StartupDownloads::downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                                        const std::optional<platform::Error>& error) {
    switch (request.type) {
        case DownloadType::adapterModelsInfo:
            adapterModelsInfoFinished(data, error);
            return;
        case DownloadType::lensModelsInfo:
            lensModelsInfoFinished(request.path, data, error);
            return;
        case DownloadType::lensImage:
        case DownloadType::focusAdjustmentImage:
        case DownloadType::focusLimitImage:
            pictureFinished(request, data, error);
            return;
    }
}

void StartupDownloads::adapterModelsInfoFinished(const std::optional<std::vector<std::uint8_t>>& data,
                                                      const std::optional<platform::Error>& error) {
    if (error || !data) {
        adapterModelsInfoUnavailable();
        return;
    }
    reader_.readAdapterDocument(*data);
}

// A failed download and a document that gives no record end alike; the
// adapter's document has no saved copy.
void StartupDownloads::adapterModelsInfoUnavailable() {
    services_.showDialog(DialogId::dialogNetworkConnectError);
    request(ApplicationState::lensMountCheck);
}

void StartupDownloads::lensModelsInfoFinished(const std::string& path,
                                              const std::optional<std::vector<std::uint8_t>>& data,
                                              const std::optional<platform::Error>& error) {
    const auto name = localFileNameForServerPath(path);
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

void StartupDownloads::pictureFinished(const DownloadRequest& request,
                                       const std::optional<std::vector<std::uint8_t>>& data,
                                       const std::optional<platform::Error>& error) {
    const char* resource = nullptr;
    void (*publish)(const QImage&) = nullptr;
    bool LensDownloads::*flag = nullptr;
    switch (request.type) {
        case DownloadType::lensImage:
            resource = lensImageResource;
            publish = &StartupResults::setDownloadedLensImage;
            flag = &LensDownloads::lensImage;
            break;
        case DownloadType::focusAdjustmentImage:
            resource = focusAdjustmentImageResource;
            publish = &StartupResults::setDownloadedFocusAdjustmentImage;
            flag = &LensDownloads::focusAdjustmentImage;
            break;
        default:
            resource = focusLimitImageResource;
            publish = &StartupResults::setDownloadedFocusLimitImage;
            flag = &LensDownloads::focusLimitImage;
            break;
    }
    const auto name = localFileNameForServerPath(request.path);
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

void StartupDownloads::downloadCompleteCheckLens() {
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
        services_.showDialog(DialogId::dialogGetModelInfoError);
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
bool StartupDownloads::useLensCopyInstead() {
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

StartupDownloads::LensDownloads StartupDownloads::lensDownloads() const {
    std::lock_guard lock(downloadsMutex_);
    return flags_;
}

// ---- What the records' reader hands over

void StartupDownloads::adapterRecordTaken() { offer_.adapterRecordTaken(); }

void StartupDownloads::adapterDocumentFailed() { adapterModelsInfoUnavailable(); }

void StartupDownloads::lensRecordTaken() {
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

void StartupDownloads::lensDocumentFailed() {
    {
        std::lock_guard lock(downloadsMutex_);
        pendingLensCopy_.reset();  // a document without a record never replaces the saved copy
    }
    if (useLensCopyInstead()) {
        return;
    }
    services_.worker->setWaitNotAdhesion(true);
    services_.showDialog(DialogId::dialogGetModelInfoError);
    request(ApplicationState::lensMountCheck);
}

}  // namespace varnix
