// LensUpdateOffer: the lens screen's offer of a newer lens firmware, a class without widgets.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/file_io.h"
#include "firmware/fw_update_types.h"
#include "screens/lens_screen_context.h"
#include "server/network_interface.h"

namespace varnix {

// The lens screen's offer of a newer lens firmware: once automatically when the
// screen is first shown (only when the start-up screen has just downloaded the
// lens's model information), and on the Update button, which fetches the record
// again behind the progress panel and reads it (server/model_info_records.h).
// Accepting the caution opens the update window for the lens; its outcome ends
// in a result alert and gives the worker thread back to lens information.
//
// Threads: viewDidAppear, checkForUpdate, setLensFwVersion and updateFinished
// on the main thread; downloadFinished and the reading with its alerts on the
// downloader's callback thread (an alert there holds that thread until it is
// answered); the caution's answer may start the update from there, and the
// window is then opened on the main queue.
class LensUpdateOffer : public NetworkInterfaceNotificationDelegate,
                        public UpdateResultDelegate,
                        public std::enable_shared_from_this<LensUpdateOffer> {
    struct Token {};

public:
    // The shared downloader and the user's data folder. The offer keeps the
    // context alive: a download or an answer still running on another thread
    // may outlive the screen that made it.
    static std::shared_ptr<LensUpdateOffer> make(std::shared_ptr<LensScreenContext> context);
    // Test seam: a downloader for another server, another data folder.
    static std::shared_ptr<LensUpdateOffer> make(std::shared_ptr<LensScreenContext> context,
                                                 std::shared_ptr<NetworkInterface> networkInterface, FileIO fileIO);

    LensUpdateOffer(Token, std::shared_ptr<LensScreenContext> context,
                    std::shared_ptr<NetworkInterface> networkInterface, FileIO fileIO);

    // The version rule: both versions exactly 4 bytes, the first two characters
    // of each an integer, and the lens's smaller than the server's.
    static bool isLensFwUpdate(std::string_view serverVersion, std::string_view lensVersion);
    // The rule for LensModelsInfo::shared() against LensBasicInfo::shared().
    static bool isLensFwUpdate();
    // "infoVersion" followed by the version's first two characters as a number,
    // or as they stand when they are none ("0102" -> "…1", "1A05" -> "…1A").
    static QString firmwareVersionLabelText(std::string_view lensVersion);

    // ---- Entry points of the lens screen
    // Each showing of the screen: the automatic offer on the first one, or the
    // first request of lensInfo (the return rule).
    void viewDidAppear();
    // The Update button after the screen's command guard (lensInfoReread requested,
    // write pulse sent): fetches the record and runs the panel until an ending.
    void checkForUpdate();
    // Queues the refresh of the header's version label (view loading, update end).
    void setLensFwVersion();
    // The caution's positive answer: the worker thread goes quiet, the window opens.
    void startLensFwUpdate(FwUpdateTarget target);
    // The negative answers: back to lens information.
    void cancelLensFwUpdate();

    // ---- NetworkInterfaceNotificationDelegate (downloader's callback thread)
    void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override;
    // ---- UpdateResultDelegate (main thread, the update window still open)
    void updateFinished(FwErrorCode code) override;

    bool flgUpdated() const { return appeared_; }  // the design's name

private:
    // The fetched document's record, or the failure alert.
    void readDocument(const std::vector<std::uint8_t>& data, const std::string& copyPath);
    void recordTaken();
    void documentFailed();

    // Answers of this offer's alerts.
    void confirmAnswered(DialogResponse answer);
    void cautionAnswered(DialogResponse answer);
    void showCaution();

    const std::shared_ptr<LensScreenContext> context_;
    const std::shared_ptr<NetworkInterface> networkInterface_;
    FileIO fileIO_;
    bool appeared_ = false;  // main thread
};

}  // namespace varnix
