/*
 * Settles what the start-up screen downloads and turns the documents into shared records. Each
 * finished download enters through downloadFinished, which passes it to the adapter, lens document
 * or picture handler. The adapter's document is read at once, while a lens's document is parked
 * until its pictures have settled. Each lens handler stores its outcome under the mutex, releases
 * it and calls downloadCompleteCheckLens, which lets one caller through to read the record.
 * Success or failure of the lens's record ends in a state request to the worker. For each lens,
 * startNewLens has to run before downloadLensFiles, or it would wipe results that have already
 * arrived.
 */
#include "shell/startup_downloads.h"

#include <QImage>

#include "device/device_info.h"
#include "platform/debug_log.h"
#include "platform/utf8.h"
#include "shell/lens_folder_files.h"
#include "shell/localization.h"
#include "shell/startup_results.h"

namespace varnix {
namespace {

// The start-up screen's lines of a reading: text outside the record's element
// and why the document is not well-formed; other numbers of fields say nothing.
void logReading(const ModelInfoReading& reading, std::string_view recordElement) {
    for (const auto& stray : reading.strays) {
        if (!stray.inRecordElement) {
            errorLog(logCategoryInit, "[XML] Invalid element " + std::string(recordElement) + " : " + stray.element);
        }
    }
    if (reading.parseError) {
        errorLog(logCategoryInit, reading.parseError->description);
    }
}

}  // namespace

StartupDownloads::StartupDownloads(Services services, AdapterUpdateOffer& offer)
    : services_(std::move(services)), offer_(offer) {}

void StartupDownloads::downloadAdapterModelsInfo() { services_.network->downloadAdapterModelsInfo(); }

void StartupDownloads::startNewLens() {
    {
        // One lock covers the whole reset, so a callback's check cannot see the old flags beside
        // the new result. Leaving lensRecordStarted_ set would make the check return early for the
        // new lens, and its record would not be read.
        std::lock_guard lock(downloadsMutex_);
        StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::notYet);
        flags_ = LensDownloads{};
        lensRecordStarted_ = false;
        lensDocument_.reset();
        StartupResults::clearPictures();
    }
}

// Starts exactly the four downloads that downloadCompleteCheckLens waits for; without one of them
// the check would keep returning early. The mount code comes from the shared adapter information,
// which must therefore be filled in before this call.
void StartupDownloads::downloadLensFiles(const LensBasicInfo& lens) {
    const std::string mountCode = AdapterBasicInfo::shared().mountCode();
    NetworkInterface& network = *services_.network;
    network.downloadLensImage(lens.modelName, mountCode);
    network.downloadImage(DownloadType::focusAdjustmentImage, lens.modelName);
    network.downloadImage(DownloadType::focusLimitImage, lens.modelName);
    network.downloadLensModelsInfo(lens.modelName, mountCode);
}

void StartupDownloads::downloadFinished(const DownloadRequest& request,
                                        const std::optional<std::vector<std::uint8_t>>& data,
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
    // An error and missing data without an error are treated alike.
    if (error || !data) {
        adapterModelsInfoUnavailable();
        return;
    }
    const ModelInfoReading reading = readModelInfoDocument(platform::XmlReader(*data), adapterRecordKind);
    logReading(reading, adapterRecordElement);
    // The record is filled into a copy and shared only when it was taken, so a rejected document
    // leaves the shared information as it was.
    AdapterModelsInfo info = AdapterModelsInfo::shared();
    if (reading.outcome != ModelInfoReading::Outcome::record ||
        fillAdapterModelsInfo(reading.record, info) != RecordFillOutcome::taken) {
        adapterModelsInfoUnavailable();
        return;
    }
    AdapterModelsInfo::setShared(info);
    // Told only after the new record has been shared. On success this method requests no
    // application state itself.
    offer_.adapterRecordTaken();
}

// A failed download and a document that gives no record end alike; the
// adapter's document has no saved copy.
void StartupDownloads::adapterModelsInfoUnavailable() {
    // showDialog returns once the alert has been answered, so the state request follows the user's
    // answer.
    services_.showDialog(DialogId::dialogNetworkConnectError, {});
    request(ApplicationState::lensMountCheck);
}

void StartupDownloads::lensModelsInfoFinished(const std::string& path,
                                              const std::optional<std::vector<std::uint8_t>>& data,
                                              const std::optional<platform::Error>& error) {
    const auto name = localFileNameForServerPath(path);
    std::optional<LensDocument> document;
    // Failure is the starting value and is stored like any other outcome: the check waits only
    // while the result is notYet. With an error and no usable name, the result is failed and the
    // document empty, which the check passes on to lensModelsInfoUnavailable.
    LensModelsInfoDataGetResult result = LensModelsInfoDataGetResult::failed;
    if (!error && data) {
        document = LensDocument{platform::XmlReader(*data), true, name};
        result = LensModelsInfoDataGetResult::downloaded;
    } else if (name) {
        if (auto saved = readFileFromLensFolder(services_.fileIO, *name)) {
            // No copy name is kept for a saved document, so readLensDocument neither writes it
            // back nor reads the same file a second time.
            document = LensDocument{platform::XmlReader(std::move(*saved)), false, std::nullopt};
            result = LensModelsInfoDataGetResult::localCopy;
        }
    }
    {
        // Document and result change together, so the check cannot pair one with the other's old
        // value. The block ends before the check is called because that locks the same
        // non-recursive mutex.
        std::lock_guard lock(downloadsMutex_);
        lensDocument_ = std::move(document);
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
    // Picks the fallback resource, the setter and the flag for the picture, so that the steps
    // below serve all three kinds. The default case is the focus limit picture, as
    // downloadFinished passes only picture types here.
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
            // A null picture is refused by the save, so data that does not decode leaves an
            // earlier saved picture in place.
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
        // The picture is published in the same locked step that raises its flag, so whoever sees
        // the flag under the lock also finds the picture set.
        std::lock_guard lock(downloadsMutex_);
        publish(picture);
        flags_.*flag = true;
        if (usedResource) {
            // One picture taken from the resources is enough to raise this, and it stays raised
            // until startNewLens.
            flags_.getLocalImageFailed = true;
        }
    }
    downloadCompleteCheckLens();
}

void StartupDownloads::downloadCompleteCheckLens() {
    std::optional<LensDocument> lens;
    {
        std::lock_guard lock(downloadsMutex_);
        // A failed download also counts as settled. If the three pictures finish first, their
        // checks stop at notYet below and the document's own check goes on; if the document is
        // first, the last picture's check does.
        if (!flags_.focusAdjustmentImage || !flags_.focusLimitImage || !flags_.lensImage) {
            return;
        }
        const LensModelsInfoDataGetResult result = StartupResults::lensModelsInfoDataGetResult();
        // Two callbacks may both find everything settled; the second to get the lock sees
        // lensRecordStarted_ set and leaves.
        if (result == LensModelsInfoDataGetResult::notYet || lensRecordStarted_) {
            return;
        }
        // The download that settles last acts, once; its alerts run outside the lock.
        lensRecordStarted_ = true;
        // Moves the document out and leaves the member empty, so reading it and touching files
        // need no lock.
        lens.swap(lensDocument_);
    }
    if (!lens) {
        lensModelsInfoUnavailable();
        return;
    }
    readLensDocument(std::move(*lens));
}

// A document that gives no record counts as a failed download: the saved copy
// is read in its place, and is never replaced by such a document.
void StartupDownloads::readLensDocument(LensDocument lens) {
    if (takeLensRecord(lens.document)) {
        // The record can be taken even when the bytes are not valid UTF-8; then only the saving is
        // skipped and the existing copy stays.
        if (lens.downloaded && lens.copyName && platform::isValidUtf8(lens.document.data())) {
            saveFileToLensFolder(services_.fileIO, *lens.copyName, lens.document.data());  // a failed write is ignored
        }
        request(ApplicationState::adjustDataRead);
        return;
    }
    if (lens.downloaded && lens.copyName) {
        if (auto saved = readFileFromLensFolder(services_.fileIO, *lens.copyName)) {
            // Set before the copy is read; if that gives no record either,
            // lensModelsInfoUnavailable changes the result to failed.
            StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::localCopy);
            if (takeLensRecord(platform::XmlReader(std::move(*saved)))) {
                request(ApplicationState::adjustDataRead);
                return;
            }
        }
    }
    lensModelsInfoUnavailable();
}

bool StartupDownloads::takeLensRecord(const platform::XmlReader& document) {
    const ModelInfoReading reading = readModelInfoDocument(document, lensRecordKind);
    logReading(reading, lensRecordElement);
    // Works on a copy, as for the adapter, so a document that fails here leaves the shared record
    // intact for the attempt with the saved copy.
    LensModelsInfo info = LensModelsInfo::shared();
    if (reading.outcome != ModelInfoReading::Outcome::record ||
        fillLensModelsInfo(reading.record, info, LensBasicInfo::shared().lensAttachedConvertionLens) !=
            RecordFillOutcome::taken) {
        return false;
    }
    LensModelsInfo::setShared(info);
    return true;
}

// Neither the download nor a saved copy gave the lens's record.
void StartupDownloads::lensModelsInfoUnavailable() {
    // Replaces downloaded or localCopy when a document did arrive but held no usable record.
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::failed);
    // Set ahead of the alert, which blocks until answered, so the worker already has it while the
    // alert is open and when the mount check is requested.
    services_.worker->setWaitNotAdhesion(true);
    // After OK nothing happens until the lens comes off and goes on again: the alert says so.
    services_.showDialog(DialogId::dialogGetModelInfoError, localized("dialogGetModelInfoErrorReasonReattach"));
    request(ApplicationState::lensMountCheck);
}

// Returns a copy taken under the lock; it does not follow later downloads.
StartupDownloads::LensDownloads StartupDownloads::lensDownloads() const {
    std::lock_guard lock(downloadsMutex_);
    return flags_;
}

}  // namespace varnix
