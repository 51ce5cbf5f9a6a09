/*
 * Drives a firmware update from the moment its window appears until the opener hears the outcome.
 * The steps form a chain across threads: connection check on a global queue, download, decryption,
 * a wait for the USB worker thread to fall quiet, then the transfer, each started by the callback
 * that ends the one before. Failures leave the chain through finishUpdate(), which deletes the
 * local files, and success through updateComplete(); both meet in deliverOutcome(). Window writes
 * are passed to the main thread, and openerMutex_ guards the opener and window pointers that those
 * threads share.
 */
#include "firmware/view_controller_update.h"

#include <chrono>

#include "device/usb_serial_thread.h"
#include "firmware/update_progress.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/timing.h"

namespace varnix {
namespace {

void log(std::string_view message) { debugLog(logCategoryUpdate, message); }
void errorLine(std::string_view message) { errorLog(logCategoryUpdate, message); }


}  // namespace

std::shared_ptr<ViewControllerUpdate> ViewControllerUpdate::make() { return make(NetworkInterface::make(), FileIO()); }

std::shared_ptr<ViewControllerUpdate> ViewControllerUpdate::make(std::shared_ptr<NetworkInterface> networkInterface,
                                                                 FileIO fileIO) {
    // The object must be owned by a shared_ptr, because the chain relies on weak_from_this() and
    // shared_from_this().
    return std::make_shared<ViewControllerUpdate>(Token{}, std::move(networkInterface), std::move(fileIO));
}

ViewControllerUpdate::ViewControllerUpdate(Token, std::shared_ptr<NetworkInterface> networkInterface, FileIO fileIO)
    : fileIO_(std::move(fileIO)), networkInterface_(std::move(networkInterface)) {}

ViewControllerUpdate::~ViewControllerUpdate() {
    // A running decryption or transfer keeps this object alive, so this runs
    // either after them or on their own thread once its run has ended; the
    // members' destructors then join (or let go of) those threads.
}

// ---- Opener

void ViewControllerUpdate::setDelegate(const std::shared_ptr<UpdateResultDelegate>& delegate) {
    std::lock_guard lock(openerMutex_);
    delegate_ = delegate;
}

void ViewControllerUpdate::setSelfWindow(std::shared_ptr<UpdateWindowView> window) {
    std::lock_guard lock(openerMutex_);
    selfWindow_ = std::move(window);
}

std::shared_ptr<UpdateWindowView> ViewControllerUpdate::window() const {
    std::lock_guard lock(openerMutex_);
    // Returns a copy of the pointer, so callers use the window without holding the lock and it
    // stays alive meanwhile.
    return selfWindow_;
}

// Call before the window appears, as the chain reads these fields later without a lock. The
// version serves twice: it ends the download's file name, and the transfer compares it with what
// the device answers.
void ViewControllerUpdate::setFwTargetAdapterWithVersion(const std::string& version, const std::string& decodeKey) {
    updateTarget_ = FwUpdateTarget::adapter;
    targetVersion_ = version;
    downloadFileName_ = std::string(adapterFwName) + version;
    updateDecodeKey_ = decodeKey;
}

void ViewControllerUpdate::setFwTargetLensWithMountName(const std::string& mountName, const std::string& modelName,
                                                        const std::string& version, const std::string& decodeKey) {
    updateTarget_ = FwUpdateTarget::lens;
    targetVersion_ = version;
    downloadFileName_ = modelName + mountName + std::string(lensFwName) + version;
    updateDecodeKey_ = decodeKey;
}

// ---- The chain

void ViewControllerUpdate::viewDidAppear() {
    if (auto w = window()) w->setTitle(updateTitleKey);
    // The view may appear again during an update; the flag keeps that from starting a second
    // chain.
    if (isUpdating_) {
        log("Updating...");
        return;
    }
    isUpdating_ = true;
    changeState(FwUpdateState::connecting);
    if (!downloadFileName_ || !updateDecodeKey_) {
        finishUpdate(FwErrorCode::sendFileError);
        return;
    }
    setOutputFileName();
    if (!encodeFile_ || !decodeFile_) {
        finishUpdate(FwErrorCode::sendFileError);
        return;
    }
    // Held weakly, so a controller released before the block runs is not kept alive for it and the
    // chain does not start.
    std::weak_ptr<ViewControllerUpdate> weak = weak_from_this();
    platform::globalQueue().async([weak] {
        if (auto self = weak.lock()) self->connectionCheck();
    });
}

void ViewControllerUpdate::setOutputFileName() {
    const FileIO io = fileIO_;
    if (!downloadFileName_) return;
    const FileIO::Folder folder =
        updateTarget_ == FwUpdateTarget::adapter ? io.adapterDirectory() : io.lensDirectory();
    // Any failure leaves both paths unset, which viewDidAppear() turns into sendFileError. The
    // name is tested because it is joined to the folder path below.
    if (folder.error || !folder.path || !platform::isPlainFileName(*downloadFileName_)) return;
    encodeFile_ = *folder.path + "/" + *downloadFileName_ + std::string(encodeExtension);
    decodeFile_ = *folder.path + "/" + *downloadFileName_ + std::string(decodeExtension);
}

void ViewControllerUpdate::connectionCheck() {
    // Runs on the global queue, so this pause does not hold up the main thread.
    platform::sleepFor(platform::timing().updateStartDelay);
    if (!networkInterface_->isConnectionAvailable()) {
        finishUpdate(FwErrorCode::networkError);
        return;
    }
    changeState(FwUpdateState::reachable);
    startDownloadFirmware();
}

void ViewControllerUpdate::startDownloadFirmware() {
    changeState(FwUpdateState::downloadStart);
    // Set before the request, so that its first callbacks already find this object.
    networkInterface_->setDelegate(shared_from_this());
    const std::string fileName = *downloadFileName_ + std::string(encodeExtension);
    if (updateTarget_ == FwUpdateTarget::adapter) {
        networkInterface_->downloadAdapterFirmware(fileName);
    } else {
        networkInterface_->downloadLensFirmware(fileName);
    }
}

void ViewControllerUpdate::netIfProgressChanged(double progress) { changeProgress(downloadProgress(progress)); }

void ViewControllerUpdate::netIfProgressCompleted(const std::vector<std::uint8_t>& data) {
    changeState(FwUpdateState::downloadComplete);
    if (!encodeFile_) return;
    // Whole or not at all: a firmware set cut short on disk must never reach a device.
    const std::string_view contents(reinterpret_cast<const char*>(data.data()), data.size());
    if (auto error = platform::writeFileAtomically(*encodeFile_, contents)) {
        errorLine("Download Write Error " + error->description);
        // A failed write does not end the update here; the flag carries the result to
        // netIfFinish(), which decides how the chain goes on.
        downloadStored_.store(false);
        return;
    }
    downloadStored_.store(true);
}

void ViewControllerUpdate::netIfFinish(const std::optional<platform::Error>& error) {
    if (error) {
        errorLine("Download Error " + error->description);
        finishUpdate(FwErrorCode::downloadError);
        return;
    }
    // Without a transport error the download still counts only if its data reached the disk,
    // otherwise decryption would start without a complete file.
    if (!downloadStored_.load()) {
        finishUpdate(FwErrorCode::sendFileError);
        return;
    }
    startDecodeFirmware();
}

void ViewControllerUpdate::startDecodeFirmware() {
    if (!encodeFile_ || !decodeFile_ || !updateDecodeKey_) {
        finishUpdate(FwErrorCode::sendFileError);
        return;
    }
    changeState(FwUpdateState::decodeStart);
    decodeThread_.setDelegate(weak_from_this());
    decodeThread_.setFileNameWithEncodeFile(*encodeFile_, *decodeFile_);
    decodeThread_.setDecodeKey(*updateDecodeKey_);
    decodeThread_.start();
}

void ViewControllerUpdate::decodeProgressChanged(double progress) { changeProgress(decodeProgress(progress)); }

void ViewControllerUpdate::decodeProgressComplete(int fwCount) {
    changeState(FwUpdateState::decodeComplete);
    // Must be known before sending starts, because sendProgressChanged() divides the sending band
    // by it.
    fwUpdateNum_ = fwCount;
}

void ViewControllerUpdate::decodeFinish(FwErrorCode errorCode) {
    if (errorCode == FwErrorCode::success) {
        // Runs on the thread that called decodeFinish(), including the wait for the worker thread.
        startSendFirmware();
        return;
    }
    errorLine("Decode Error " + std::to_string(raw(errorCode)));
    finishUpdate(errorCode);
}

// Sleeps one step, checks, and gives up once the time slept reaches the limit. With a step of 100
// ms and a limit of 250 ms it checks after 100, 200 and 300 ms. The step must be above zero, or
// the limit would never be reached.
bool ViewControllerUpdate::waitForQuietWorkerThread() {
    // Only once the worker thread has really taken the quiet state may the
    // transfer take its link; a thread busy reopening a lost port never does.
    const auto timing = platform::timing();
    auto waited = std::chrono::milliseconds(0);
    for (;;) {
        platform::sleepFor(timing.quietStateWaitStep);
        waited += timing.quietStateWaitStep;
        if (UsbSerialThread::shared().isQuietForFirmwareUpdate()) return true;
        if (waited >= timing.quietStateWaitLimit) return false;
    }
}

void ViewControllerUpdate::startSendFirmware() {
    if (!decodeFile_) {
        finishUpdate(FwErrorCode::sendFileError);
        return;
    }
    changeState(FwUpdateState::sendStart);
    if (!waitForQuietWorkerThread()) {
        errorLine("Wait firmware update state timeout");
        finishUpdate(FwErrorCode::usbError);
        return;
    }
    // updateThread_ is a member, so a strong reference stored in it would form a cycle. start()
    // takes its own strong reference for the length of the run.
    updateThread_.setDelegate(weak_from_this());
    updateThread_.setFwTarget(updateTarget_, *decodeFile_, targetVersion_, fwUpdateNum_);
    updateThread_.start();
}

void ViewControllerUpdate::sendProgressChanged(double progress, int fwCount, bool isReset) {
    changeProgress(sendProgress(progress, fwCount, fwUpdateNum_, isReset));
}

// The files are no longer needed once all parts are sent, which is why updateComplete() deletes
// nothing. If the version check then fails, finishUpdate() tries the deletion a second time.
void ViewControllerUpdate::sendProgressComplete() { removeLocalFile(); }

void ViewControllerUpdate::sendFinish(FwErrorCode errorCode) {
    if (errorCode == FwErrorCode::success) {
        changeState(FwUpdateState::sendComplete);
        updateComplete();
        return;
    }
    finishUpdate(errorCode);
}

// ---- The end

void ViewControllerUpdate::removeLocalFile() {
    const FileIO io = fileIO_;
    for (const auto* path : {&encodeFile_, &decodeFile_}) {
        if (!*path) continue;
        // A failed deletion is only logged; it neither stops the loop nor alters the outcome.
        if (auto error = io.deleteFile(**path)) errorLine(error->description);
    }
}

void ViewControllerUpdate::updateComplete() { deliverOutcome(FwErrorCode::success); }

void ViewControllerUpdate::finishUpdate(FwErrorCode code) {
    removeLocalFile();
    deliverOutcome(code);
}

void ViewControllerUpdate::deliverOutcome(FwErrorCode code) {
    // exchange() sets the flag and returns its old value in one step, so two threads arriving
    // together cannot both go on.
    if (outcomeDelivered_.exchange(true)) return;  // one outcome per update, whatever happens
    std::weak_ptr<UpdateResultDelegate> receiver;
    {
        // Held only for the copy: window(), called below, takes the same mutex itself.
        std::lock_guard lock(openerMutex_);
        receiver = delegate_;
    }
    // Always queued, so the opener hears of it only after the deciding step has returned.
    platform::mainQueue().async([receiver, view = window(), code] {
        // The opener is told first and the window closed second; an opener that has gone is
        // skipped, but the window still closes.
        if (auto opener = receiver.lock()) opener->updateFinished(code);
        if (view) view->closeWindow();
    });
}

// ---- Display

void ViewControllerUpdate::onMainThread(std::function<void(UpdateWindowView&)> write) const {
    auto view = window();
    if (!view) return;
    if (platform::mainQueue().isMainThread()) {
        // On the main thread the write happens at once and not through the queue, so it is visible
        // when the call returns.
        write(*view);
        return;
    }
    // The block owns the window and the write but not this controller, so it can still run after
    // the controller has gone.
    platform::mainQueue().async([view = std::move(view), write = std::move(write)] { write(*view); });
}

void ViewControllerUpdate::changeProgress(double value) {
    onMainThread([value](UpdateWindowView& view) { view.setProgress(value, percentText(value)); });
}

void ViewControllerUpdate::changeState(FwUpdateState state) {
    log("Change State " + std::to_string(raw(state)));
    switch (state) {
        case FwUpdateState::downloadStart: log("Download " + downloadFileName_.value_or("")); break;
        case FwUpdateState::decodeStart: log("Decode "); break;
        case FwUpdateState::sendStart:
            log("Send Ver." + targetVersion_ + " count " + std::to_string(fwUpdateNum_));
            break;
        default: break;
    }
    changeProgress(progressForState(state));
    if (auto key = stateTextKey(state)) {
        // The key can wait in the queue as a bare view because stateTextKey() returns views of
        // string literals, which last as long as the program.
        onMainThread([key = *key](UpdateWindowView& view) { view.setStateText(key); });
    }
}

}  // namespace varnix
