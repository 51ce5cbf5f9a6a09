// A class without widgets: the start-up screen's downloads. The adapter's
// document once the adapter has answered; for each connected lens its three
// pictures and its document, settled one at a time, and the lens's record read
// once, after the last of the four. A picture that did not download comes from
// the lens folder, else from the resources; a document that did not download
// or gave no record comes from the saved copy, and a downloaded one replaces
// the saved copy only once its record was taken.
//
// Threads: the downloads are started on the USB worker thread; downloadFinished
// and the reading of both records arrive on the downloads' callback threads
// (an alert there holds that thread until it is answered). The four lens
// downloads' flags and result and the lens's document waiting for the pictures
// are guarded; lensDownloads may be read from any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adjustment/file_io.h"
#include "server/model_info_records.h"
#include "server/network_interface.h"
#include "shell/adapter_update_offer.h"
#include "shell/alert_detail.h"
#include "shell/dialog_id.h"
#include "shell/startup_worker_thread.h"

namespace varnix {

class StartupDownloads {
public:
    struct Services {
        std::shared_ptr<StartupWorkerThread> worker;
        std::shared_ptr<NetworkInterface> network;
        FileIO fileIO;
        // Shows the alert and acts on its answer before returning (any thread).
        std::function<void(DialogId, const AlertDetail& detail)> showDialog;
    };

    // Resource pictures for a lens picture that neither downloaded nor was saved.
    static constexpr const char* lensImageResource = ":/images/LensImage.png";
    static constexpr const char* focusAdjustmentImageResource = ":/images/FocusAdjustment.png";
    static constexpr const char* focusLimitImageResource = ":/images/FocusLimit.png";

    // The adapter's record goes to `offer` once it is taken.
    StartupDownloads(Services services, AdapterUpdateOffer& offer);

    // ---- Worker thread
    void downloadAdapterModelsInfo();
    // A lens has connected: nothing of the last lens's downloads is left.
    void startNewLens();
    // The lens's three pictures and its document.
    void downloadLensFiles(const LensBasicInfo& lens);

    // ---- The downloads' callback threads
    void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error);
    // Once all four lens downloads have settled, the lens's record is read (once).
    void downloadCompleteCheckLens();

    struct LensDownloads {
        bool lensImage = false;
        bool focusAdjustmentImage = false;
        bool focusLimitImage = false;
        bool getLocalImageFailed = false;
    };
    LensDownloads lensDownloads() const;

private:
    void adapterModelsInfoFinished(const std::optional<std::vector<std::uint8_t>>& data,
                                   const std::optional<platform::Error>& error);
    // `path`: the server path asked for, which names the saved copy.
    void lensModelsInfoFinished(const std::string& path, const std::optional<std::vector<std::uint8_t>>& data,
                                const std::optional<platform::Error>& error);
    void pictureFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                         const std::optional<platform::Error>& error);
    void adapterModelsInfoUnavailable();
    void lensModelsInfoUnavailable();

    // The lens's document, kept from its download until the pictures are settled.
    struct LensDocument {
        platform::XmlReader document;
        bool downloaded = false;  // else the saved copy
        // The saved copy's name: the downloaded document replaces it once its
        // record was taken, or it is read when the downloaded one gave none.
        std::optional<std::string> copyName;
    };
    void readLensDocument(LensDocument lens);
    // Reads the document; true when its record is now LensModelsInfo::shared().
    static bool takeLensRecord(const platform::XmlReader& document);

    void request(ApplicationState state) { services_.worker->setAppNewState(state); }

    Services services_;
    AdapterUpdateOffer& offer_;

    // The lens's four downloads, settled one at a time.
    mutable std::mutex downloadsMutex_;
    LensDownloads flags_;
    bool lensRecordStarted_ = false;  // the settled downloads were acted on
    std::optional<LensDocument> lensDocument_;
};

}  // namespace varnix
