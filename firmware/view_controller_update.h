// A class without widgets: the update window's logic, named as the design names
// it; its widget is firmware/ui/update_window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adjustment/file_io.h"
#include "firmware/decode_firmware.h"
#include "firmware/fw_update_types.h"
#include "firmware/update_thread.h"
#include "server/network_interface.h"

namespace varnix {

// What the update window shows. Called on the main thread only; the keys are
// localisation keys that the window turns into texts.
class UpdateWindowView {
public:
    virtual ~UpdateWindowView() = default;
    virtual void setTitle(std::string_view key) = 0;
    // The bar value (0..100) and its whole-number percent text ("39%").
    virtual void setProgress(double value, const std::string& percentText) = 0;
    virtual void setStateText(std::string_view key) = 0;
    virtual void closeWindow() = 0;
};

// The update window's logic: one firmware update of the adapter or the lens
// from the reachability check to the outcome. The chain runs on the thread of
// each step: main thread (viewDidAppear) -> global queue (pause, reachability,
// download start) -> the download's thread (store the file, start decryption)
// -> the decryption thread (wait until the USB worker thread is quiet, start
// the transfer) -> the transfer thread. The outcome reaches the delegate once,
// on the main queue, and the window closes in the same task.
//
// Opener, on the main thread, before the window is shown:
//     auto controller = ViewControllerUpdate::make();
//     controller->setSelfWindow(view);
//     controller->setDelegate(opener);
//     controller->setFwTargetAdapterWithVersion(info.fwVersion, info.decodeKey);
//     ... show the window, which calls controller->viewDidAppear().
// The opener requests the worker thread's firmwareUpdate state first.
class ViewControllerUpdate : public NetworkInterfaceDelegate,
                             public DecodeFirmwareDelegate,
                             public SendFirmwareDelegate,
                             public std::enable_shared_from_this<ViewControllerUpdate> {
    struct Token {};

public:
    static constexpr std::string_view adapterFwName = "QZ317_";
    static constexpr std::string_view lensFwName = "_";
    static constexpr std::string_view encodeExtension = ".vxfw";
    static constexpr std::string_view decodeExtension = ".dec";

    // A controller with a NetworkInterface of its own and the user's data folder.
    static std::shared_ptr<ViewControllerUpdate> make();
    // Test seam: another downloader (a loopback server) and another data folder.
    static std::shared_ptr<ViewControllerUpdate> make(std::shared_ptr<NetworkInterface> networkInterface,
                                                      FileIO fileIO);

    ViewControllerUpdate(Token, std::shared_ptr<NetworkInterface> networkInterface, FileIO fileIO);
    // Waits for a decryption or transfer still running (never for the main queue).
    ~ViewControllerUpdate() override;
    ViewControllerUpdate(const ViewControllerUpdate&) = delete;
    ViewControllerUpdate& operator=(const ViewControllerUpdate&) = delete;

    // ---- Set by the opener
    void setDelegate(const std::shared_ptr<UpdateResultDelegate>& delegate);
    void setSelfWindow(std::shared_ptr<UpdateWindowView> window);
    void setFwTargetAdapterWithVersion(const std::string& version, const std::string& decodeKey);
    void setFwTargetLensWithMountName(const std::string& mountName, const std::string& modelName,
                                      const std::string& version, const std::string& decodeKey);

    // ---- Called by the window each time it comes on screen (main thread)
    void viewDidAppear();

    // ---- What the opener set, and the local files
    FwUpdateTarget updateTarget() const { return updateTarget_; }
    const std::string& targetVersion() const { return targetVersion_; }
    const std::optional<std::string>& downloadFileName() const { return downloadFileName_; }
    const std::optional<std::string>& encodeFile() const { return encodeFile_; }
    const std::optional<std::string>& decodeFile() const { return decodeFile_; }
    bool isUpdating() const { return isUpdating_; }
    std::shared_ptr<NetworkInterface> networkInterface() const { return networkInterface_; }

    // ---- NetworkInterfaceDelegate (the download's thread)
    void netIfProgressChanged(double progress) override;
    void netIfProgressCompleted(const std::vector<std::uint8_t>& data) override;
    void netIfFinish(const std::optional<platform::Error>& error) override;
    // ---- DecodeFirmwareDelegate (decryption thread)
    void decodeProgressChanged(double progress) override;
    void decodeProgressComplete(int fwCount) override;
    void decodeFinish(FwErrorCode errorCode) override;
    // ---- SendFirmwareDelegate (transfer thread)
    void sendProgressChanged(double progress, int fwCount, bool isReset) override;
    void sendProgressComplete() override;
    void sendFinish(FwErrorCode errorCode) override;

    // ---- Display (any thread; the view is written on the main thread)
    void changeProgress(double value);
    void changeState(FwUpdateState state);

private:
    void setOutputFileName();
    void connectionCheck();
    void startDownloadFirmware();
    void startDecodeFirmware();
    void startSendFirmware();
    bool waitForQuietWorkerThread();
    void removeLocalFile();
    void updateComplete();
    void finishUpdate(FwErrorCode code);
    void deliverOutcome(FwErrorCode code);

    std::shared_ptr<UpdateWindowView> window() const;
    void onMainThread(std::function<void(UpdateWindowView&)> write) const;

    mutable std::mutex openerMutex_;  // delegate_ and selfWindow_
    std::weak_ptr<UpdateResultDelegate> delegate_;
    std::shared_ptr<UpdateWindowView> selfWindow_;

    // Written on the main thread before the chain starts, read-only afterwards.
    FwUpdateTarget updateTarget_ = FwUpdateTarget::lens;
    std::string targetVersion_ = "0000";
    std::optional<std::string> downloadFileName_;
    std::optional<std::string> updateDecodeKey_;
    std::optional<std::string> encodeFile_;
    std::optional<std::string> decodeFile_;
    bool isUpdating_ = false;

    int fwUpdateNum_ = 0;                       // decryption thread, then read by the transfer thread it starts
    std::atomic<bool> downloadStored_{false};   // the download's thread
    std::atomic<bool> outcomeDelivered_{false};

    FileIO fileIO_;
    std::shared_ptr<NetworkInterface> networkInterface_;
    DecodeFirmware decodeThread_;
    UpdateThread updateThread_;
};

}  // namespace varnix
