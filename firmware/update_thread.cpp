/*
 * Runs a firmware transfer over the serial link and verifies the device's version afterwards.
 * main() reads the whole file, takes over as the link's receiver and sends one part per loop turn:
 * start command, header block, data blocks, EOT, device reset. Each awaited send raises
 * isWaitResponse and sleeps until a LinkReceiver callback lowers it from another thread. Failures
 * collect in link_->errorCode, which the steps test after each send and which decides in
 * endOfTransfer() whether the version check runs at all. finishUpdate() then gives the link back
 * and reports the outcome, after which this object may be gone.
 */
#include "firmware/update_thread.h"

#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/timing.h"

namespace varnix {
namespace {

void log(std::string_view message) { debugLog(logCategoryFirmware, message); }
void errorLine(std::string_view message) { errorLog(logCategoryFirmware, message); }

UsbSerialInterface& link() { return UsbSerialInterface::shared(); }

constexpr std::size_t blockSize = firmwareBlockDataSize;

}  // namespace

// ---- Link receiver (reader or timer thread)

void UpdateThread::LinkReceiver::endWait() {
    {
        // Under the lock, so the flag cannot clear between the waiter's test and its wait.
        std::lock_guard lock(waitMutex);
        isWaitResponse.store(false, std::memory_order_release);
    }
    // Notified after the lock is released, so the woken thread does not run straight into a mutex
    // that is still held.
    answered.notify_all();
}

void UpdateThread::LinkReceiver::usbSerialReceive(const CommDataFormat& packet) {
    {
        std::lock_guard lock(recvMutex);
        recvData = packet;
    }
    // The packet has to be stored before the wait ends, because endOfTransfer() reads it as soon
    // as sendGetBasicInfo() returns.
    endWait();
}

void UpdateThread::LinkReceiver::usbSerialReceiveResult(ResponseCode) {
    // Only positive answers arrive here; NAK is resent and CAN comes as an error.
    endWait();
}

void UpdateThread::LinkReceiver::usbSerialReceiveError(UsbSerialErrorCode code) {
    errorLog(logCategoryFirmware, "UsbSerial Delegate Receive Error : " + std::to_string(raw(code)));
    errorCode.store(FwErrorCode::sendError);
    endWait();
}

void UpdateThread::LinkReceiver::usbSerialRemoved() {
    errorLog(logCategoryFirmware, "UsbSerial Delegate Removed");
    // Kept apart from errorCode, which a later failure can overwrite; finishUpdate() looks at this
    // flag to report the removal all the same.
    isErrorUsbRemoved.store(true);
    errorCode.store(FwErrorCode::usbError);
    endWait();
}

// ---- Set-up

UpdateThread::UpdateThread() = default;

// The last reference can be dropped on the transfer thread itself, by the receiver.reset() in
// start(). A thread cannot join itself, so a plain join would not do here.
UpdateThread::~UpdateThread() { thread_.joinOrDetach(); }

void UpdateThread::setDelegate(std::weak_ptr<SendFirmwareDelegate> delegate) { delegate_ = std::move(delegate); }

// Call before start(), since the transfer thread reads these fields without a lock. decodeFile_
// stays empty until this call, and main() refuses to run without it.
void UpdateThread::setFwTarget(FwUpdateTarget target, const std::string& decodeFile, const std::string& targetVersion,
                               int fwUpdateNum) {
    updateTarget_ = target;
    decodeFile_ = decodeFile;
    targetVersion_ = targetVersion;
    fwUpdateNum_ = fwUpdateNum;
}

bool UpdateThread::start() {
    // The run keeps its receiver (usually this object's owner) alive until it has
    // ended, so a last reference dropped inside a progress report cannot destroy
    // this object while the transfer still uses it.
    return thread_.startOnce([this, receiver = delegate_.lock()]() mutable {
        main();
        receiver.reset();  // may destroy this object; nothing of it is used afterwards
    });
}

void UpdateThread::join() { thread_.joinOrDetach(); }

CommDataFormat UpdateThread::recvData() const {
    std::lock_guard lock(link_->recvMutex);
    return link_->recvData;
}

// ---- Reports

void UpdateThread::reportProgress(double progress, int part, bool isReset) const {
    // The receiver is locked anew for each report, so once it has gone the reports are simply
    // dropped.
    if (auto d = delegate_.lock()) d->sendProgressChanged(progress, part, isReset);
}

void UpdateThread::reportComplete() const {
    if (auto d = delegate_.lock()) d->sendProgressComplete();
}

void UpdateThread::reportFinish(FwErrorCode code) const {
    // The receiver may be released by this call; nothing of this object is used after it.
    if (auto d = delegate_.lock()) d->sendFinish(code);
}

// ---- Senders

void UpdateThread::refusedSend() {
    // The sender returns without waiting after a refusal, so the flag it raised beforehand has to
    // be lowered here.
    link_->isWaitResponse.store(false);
    link_->errorCode.store(FwErrorCode::sendError);
}

void UpdateThread::sendPacketAndWait(const CommDataFormat& packet) {
    // Raised before sending, because the answer can arrive on another thread before sendCommand()
    // returns. Raised afterwards, the flag could undo the callback's clearing and waitResponse()
    // would wait for an answer that had already come. errorCode is not reset here, so an earlier
    // error stays visible to the next check.
    link_->isWaitResponse.store(true);
    if (link().sendCommand(packet, ReSendCountParam::max) != UsbSendErrorCode::success) {
        refusedSend();
        return;
    }
    waitResponse();
}

void UpdateThread::sendUpdateFirmware(DestinationMachine destination, std::uint8_t targetDevice,
                                      std::uint8_t targetArea) {
    CommDataFormat packet;
    packet.destination = raw(destination);
    packet.funcNumber = raw(FunctionNumber::updateFirmware);
    packet.data = {targetDevice, targetArea};
    log("Send command update firmware");
    sendPacketAndWait(packet);
}

void UpdateThread::sendLensDisconnect() {
    CommDataFormat packet;
    // The request goes to the adapter, not to the lens it concerns; sendLensConnect() does the
    // same.
    packet.destination = raw(DestinationMachine::adapter);
    packet.funcNumber = raw(FunctionNumber::reqLensDisconnect);
    log("Send command Req Lens Disconnect");
    sendPacketAndWait(packet);
}

void UpdateThread::sendLensConnect(CommunicationMode mode) {
    CommDataFormat packet;
    packet.destination = raw(DestinationMachine::adapter);
    packet.funcNumber = raw(FunctionNumber::reqLensConnect);
    packet.data = {static_cast<std::uint8_t>(mode)};
    log("Send command Req Lens Connect");
    sendPacketAndWait(packet);
}

void UpdateThread::sendGetBasicInfo(DestinationMachine destination) {
    CommDataFormat packet;
    packet.destination = raw(destination);
    packet.funcNumber = raw(FunctionNumber::getBasicInfo);
    log("Send command Get basic info");
    sendPacketAndWait(packet);
}

void UpdateThread::sendSetAdjustData(const LensAdjustData& adjust) {
    CommDataFormat packet;
    packet.fromLensAdjustData(adjust);
    log("Send command Set adj data");
    sendPacketAndWait(packet);
}

void UpdateThread::sendBlock(std::span<const std::uint8_t> data) {
    // Numbers run from 1 to 255 and then start again at 1, leaving out 0. As the header block of a
    // part is number 1, its 254th data block is 255 and its 255th is 1 again.
    headerBlkNum_ = headerBlkNum_ == 255 ? 1 : static_cast<std::uint8_t>(headerBlkNum_ + 1);
    CommFirmwareFormat block;
    block.blockNumber = headerBlkNum_;
    // The number's complement travels with it: block 3 carries 252, and the two add up to 255.
    block.blockCompare = static_cast<std::uint8_t>(255 - headerBlkNum_);
    // The bytes are copied into the block, so `data` may view a short-lived buffer such as the
    // padded one in sendDataBlock().
    block.fwData.assign(data.begin(), data.end());
    link_->isWaitResponse.store(true);
    if (link().sendFirmwareBlock(block, ReSendCountParam::max) != UsbSendErrorCode::success) {
        refusedSend();
        return;
    }
    waitResponse();
}

void UpdateThread::sendEOT() {
    log("Send EOT");
    link_->isWaitResponse.store(true);
    if (link().sendData({static_cast<std::uint8_t>(CommandCode::eot)}) != UsbSendErrorCode::success) {
        refusedSend();
        return;
    }
    waitResponse();
}

// Waits for no answer and leaves errorCode alone, so the error that led to the cancel is still
// there for endOfTransfer().
void UpdateThread::sendCan() {
    log("Send CAN");
    link().sendCommandNotWait({static_cast<std::uint8_t>(CommandCode::can)});
}

// ---- Waits

void UpdateThread::waitResponse() {
    // Every wait ends through a callback: the link's reply timer and its
    // resends end in an error report, and a removal is reported too. The
    // callback wakes the wait; the poll interval only bounds each re-check.
    std::unique_lock lock(link_->waitMutex);
    // Tested before the first sleep, so an answer that came during the send returns at once; the
    // loop also absorbs spurious wake-ups.
    while (link_->isWaitResponse.load(std::memory_order_acquire)) {
        link_->answered.wait_for(lock, platform::timing().transferPoll);
    }
}

// Resets the lens by having the adapter disconnect it and, after a fixed pause, connect it again.
// A failure of either request is recorded as lensResetError in place of the code the link
// reported.
void UpdateThread::waitLensReset() {
    sendLensDisconnect();
    if (link_->errorCode.load() != FwErrorCode::success) {
        link_->errorCode.store(FwErrorCode::lensResetError);
        return;
    }
    log("Wait reset");
    platform::sleepFor(platform::timing().lensResetPause);
    sendLensConnect(CommunicationMode::normal);
    if (link_->errorCode.load() != FwErrorCode::success) link_->errorCode.store(FwErrorCode::lensResetError);
}

void UpdateThread::waitAdapterReset() {
    log("Port close");
    // Closed before the pause and searched for again afterwards, so the transfer does not rely on
    // the old handle or path once the adapter has restarted.
    link().portClose();
    log("Wait reset");
    platform::sleepFor(platform::timing().adapterResetPause);
    // Whatever the restart caused so far (an error answer, the port dropping off) no longer counts.
    link_->errorCode.store(FwErrorCode::success);
    // Left set, this flag would make finishUpdate() report usbError even for a transfer that goes
    // on to succeed.
    link_->isErrorUsbRemoved.store(false);
    log("Port open");
    std::string path;
    if (!link().findPort(path) || path.empty()) {
        errorLine("Usb disconnect");
        link_->errorCode.store(FwErrorCode::usbError);
    }
    if (!link().portOpen(path)) {
        errorLine("Port open failed");
        link_->errorCode.store(FwErrorCode::usbError);
    }
}

void UpdateThread::finishUpdate(FwErrorCode code) {
    // Done before the report, because the receiver may release this object during reportFinish()
    // and no member may be touched after that.
    link().setDelegate(delegateOriginal_);
    delegateOriginal_.reset();
    // The removal flag outranks `code`: refusedSend(), for example, may since have replaced
    // usbError with sendError.
    reportFinish(link_->isErrorUsbRemoved.load() ? FwErrorCode::usbError : code);
}

// ---- The transfer

bool UpdateThread::failed() const { return link_->errorCode.load() != FwErrorCode::success; }

// Lets usbError pass, for the moments when an adapter is expected to drop off the bus because it
// restarts.
bool UpdateThread::failedOtherThanRemoval() const {
    const FwErrorCode code = link_->errorCode.load();
    return code != FwErrorCode::success && code != FwErrorCode::usbError;
}

// Without `code`, errorCode must already hold an error. If it still read success, endOfTransfer()
// would take the stopped transfer for a complete one and go on to the version check.
UpdateThread::Step UpdateThread::endWith(std::string_view message, std::optional<FwErrorCode> code) {
    errorLine(message);
    if (code) link_->errorCode.store(*code);
    return Step::end;
}

// For failures between the header and the last data block, where the device is still receiving a
// part and is told to give up. It sets no code, so callers use it only after failed().
UpdateThread::Step UpdateThread::cancelWith(std::string_view message) {
    errorLine(message);
    sendCan();
    return Step::end;
}

// The header counts as part of the work. For data three times the header's length,
// progressAfter(0) is 1/4, and the value reaches 1 when all data bytes are sent.
double UpdateThread::Part::progressAfter(std::size_t dataSent) const {
    const double partSize = static_cast<double>(data.size()) + static_cast<double>(FwHeaderInfo::headerLength);
    return (static_cast<double>(dataSent) + static_cast<double>(FwHeaderInfo::headerLength)) / partSize;
}

// Needs `position` to be at most file.size(), or the unsigned subtraction would wrap. The loop in
// main() ensures this, and `position` moves only after both length checks have passed.
std::optional<UpdateThread::Part> UpdateThread::cutPart(const std::vector<std::uint8_t>& file, std::size_t& position) {
    if (file.size() - position < FwHeaderInfo::headerLength) {
        endWith("Error header section length", FwErrorCode::formatError);
        return std::nullopt;
    }
    Part part;
    // Header and data are views into `file`, not copies, so the buffer must outlive the part;
    // main() holds it until the transfer is over.
    part.header = std::span<const std::uint8_t>(file.data() + position, FwHeaderInfo::headerLength);
    const std::uint32_t dataSize = FwHeaderInfo::dataSize(part.header);
    part.targetDevice = FwHeaderInfo::targetDevice(part.header);
    part.targetArea = FwHeaderInfo::targetArea(part.header);
    log("TargetDevice = " + std::to_string(part.targetDevice));
    log("TargetArea = " + std::to_string(part.targetArea));
    // Compares with the bytes that remain instead of adding dataSize to the position, since a sum
    // with a huge size taken from the file could wrap where size_t has 32 bits.
    if (file.size() - position - FwHeaderInfo::headerLength < dataSize) {
        endWith("Error data section length", FwErrorCode::formatError);
        return std::nullopt;
    }
    part.data = std::span<const std::uint8_t>(file.data() + position + FwHeaderInfo::headerLength, dataSize);
    position += FwHeaderInfo::headerLength + dataSize;
    return part;
}

UpdateThread::Step UpdateThread::awaitAdapterRestart(std::string_view answerError, std::string_view resetError) {
    // The adapter may drop off USB as soon as it has what makes it restart.
    if (failedOtherThanRemoval()) return endWith(answerError);
    waitAdapterReset();
    // waitAdapterReset() has cleared the code after its pause, so an error seen here comes from
    // finding or opening the port or was reported since.
    if (failed()) return endWith(resetError);
    return Step::next;
}

UpdateThread::Step UpdateThread::startPart(const Part& part) {
    const bool toAdapter = updateTarget_ == FwUpdateTarget::adapter;
    if (toAdapter) {
        // An adapter first gets a start command with the adapterSelfReset_ values and restarts.
        // Only on the reopened port does it get the command naming the part's own device and area;
        // a lens gets just the second one.
        sendUpdateFirmware(DestinationMachine::adapter, adapterSelfReset_.targetDevice, adapterSelfReset_.targetArea);
        if (awaitAdapterRestart("Error start FW with adapter reset", "Error adapter reset") == Step::end) {
            return Step::end;
        }
    }
    sendUpdateFirmware(toAdapter ? DestinationMachine::adapter : DestinationMachine::lens, part.targetDevice,
                       part.targetArea);
    if (failed()) return endWith("Error start FW");
    return Step::next;
}

UpdateThread::Step UpdateThread::sendPartHeader(const Part& part) {
    // Each part numbers its blocks afresh; sendBlock() adds one first, so the header goes out as
    // block 1.
    headerBlkNum_ = 0;
    log("Header section send : " + std::to_string(FwHeaderInfo::headerLength));
    sendBlock(part.header);
    if (failed()) return cancelWith("Error FW header");
    reportProgress(part.progressAfter(0), part.number, false);
    return Step::next;
}

void UpdateThread::sendDataBlock(const Part& part, std::size_t offset) {
    // A 2500-byte part gives two full blocks of 1024 bytes and a last one of 452, which is filled
    // up with 572 bytes of firmwareBlockFill. Full blocks are sent straight from the file buffer
    // without this copy.
    const std::size_t end = std::min<std::size_t>(offset + blockSize, part.data.size());
    if (end - offset == blockSize) {
        sendBlock(part.data.subspan(offset, blockSize));
        return;
    }
    std::vector<std::uint8_t> filled(part.data.begin() + static_cast<std::ptrdiff_t>(offset), part.data.end());
    filled.resize(blockSize, firmwareBlockFill);
    sendBlock(filled);
}

UpdateThread::Step UpdateThread::sendPartData(const Part& part) {
    const std::size_t dataSize = part.data.size();
    log("Data section send : " + std::to_string(dataSize));
    for (std::size_t offset = 0; offset < dataSize; offset += blockSize) {
        sendDataBlock(part, offset);
        // Cut off at the real data size so that fill bytes do not count as progress: 2500 bytes
        // report 1024, 2048 and 2500, and the last report is exactly 1.
        const std::size_t end = std::min<std::size_t>(offset + blockSize, dataSize);
        if (failed()) {
            errorLine("Error FW data " + std::to_string(end / blockSize));
            break;
        }
        reportProgress(part.progressAfter(end), part.number, false);
    }
    // The failed block above, or an error reported after the last block's answer.
    if (failed()) return cancelWith("Error FW data");
    return Step::next;
}

UpdateThread::Step UpdateThread::finishPart(const Part& part) {
    sendEOT();
    if (updateTarget_ == FwUpdateTarget::adapter) {
        // An adapter may already have left USB in answer to EOT, so usbError is tolerated on this
        // path; for a lens any error after EOT ends the transfer.
        if (awaitAdapterRestart("Error EOT", "Error wait reset adapter") == Step::end) return Step::end;
    } else {
        if (failed()) return endWith("Error EOT");
        waitLensReset();
        if (failed()) return endWith("Error wait reset lens");
    }
    // The bar gains its reset step only through this report, so it comes after the device is back.
    reportProgress(1.0, part.number, true);
    return Step::next;
}

UpdateThread::Step UpdateThread::sendPart(const std::vector<std::uint8_t>& file, std::size_t& position,
                                          int& partCount) {
    auto part = cutPart(file, position);
    if (!part) return Step::end;
    part->number = ++partCount;
    log("Update " + std::to_string(partCount) + " / " + std::to_string(fwUpdateNum_));
    // The steps run left to right and stop at the first that ends the transfer. `position` already
    // points past this part, so main() must leave its loop then, or the next part would follow a
    // broken one.
    if (startPart(*part) == Step::end || sendPartHeader(*part) == Step::end || sendPartData(*part) == Step::end) {
        return Step::end;
    }
    return finishPart(*part);
}

void UpdateThread::endOfTransfer(int partCount) {
    const FwErrorCode code = link_->errorCode.load();
    if (code != FwErrorCode::success) {
        finishUpdate(code);
        return;
    }
    // An empty file never enters the loop in main() and leaves errorCode at success, so the
    // missing parts are caught here.
    if (partCount < 1) {
        errorLine("Error FW Count");
        finishUpdate(FwErrorCode::formatError);
        return;
    }
    reportComplete();

    const bool toLens = updateTarget_ == FwUpdateTarget::lens;
    sendGetBasicInfo(toLens ? DestinationMachine::lens : DestinationMachine::adapter);
    if (link_->errorCode.load() != FwErrorCode::success) {
        errorLine("Error GetBasicInfo command");
        finishUpdate(link_->errorCode.load());
        return;
    }
    const CommDataFormat reply = recvData();
    if (toLens) {
        if (auto lens = reply.toLensBasicInfo()) {
            // The basic info is shared and the limiter defaults adopted before the factory data is
            // read further down, so the settings sent to the lens already fit it.
            LensBasicInfo::setShared(*lens);
            LensAdjustData::factoryDefault().update(
                [&lens](LensAdjustData& d) { return d.adoptLensLimiterDefaults(*lens); });
        }
        // A short reply ends here, before the version bytes are indexed below.
        if (reply.data.size() < static_cast<std::size_t>(raw(UsbGetBasicInfoLens::dataLength))) {
            errorLine("Error GetBasicInfo(lens) length");
            finishUpdate(FwErrorCode::sendError);
            return;
        }
    } else {
        if (auto adapter = reply.toAdapterBasicInfo()) AdapterBasicInfo::setShared(*adapter);
        if (reply.data.size() < static_cast<std::size_t>(raw(UsbGetBasicInfoAdapter::dataLength))) {
            errorLine("Error GetBasicInfo(adapter) length");
            finishUpdate(FwErrorCode::sendError);
            return;
        }
    }

    const std::size_t at = static_cast<std::size_t>(raw(UsbGetBasicInfoAdapter::fwVersion));
    // The version is two BCD bytes compared as text. At two digits a byte, 0x01 and 0x23 join to
    // "0123", so targetVersion_ must be in the same four-digit form.
    const auto high = CommDataFormat::bcdToString(reply.data[at]);
    const auto low = CommDataFormat::bcdToString(reply.data[at + 1]);
    if (!high || !low) {
        errorLine("Error version format");
        finishUpdate(FwErrorCode::versionError);
        return;
    }
    if (*high + *low != targetVersion_) {
        errorLine("Error version check");
        finishUpdate(FwErrorCode::versionError);
        return;
    }

    if (toLens) {
        const LensAdjustData factory = LensAdjustData::factoryDefault().get();
        sendSetAdjustData(factory);
        if (link_->errorCode.load() == FwErrorCode::success) {
            // The program's working settings change only once the lens has accepted the same
            // values, which keeps the two in step.
            LensAdjustData::working().set(factory);
        } else {
            // The update itself succeeded; the lens keeps its own settings.
            errorLine("Error set adj data after update");
        }
    }
    // A refused adjust-data command does not change the outcome, but a removal during it still
    // becomes usbError through the flag.
    finishUpdate(FwErrorCode::success);
}

void UpdateThread::main() {
    link_->errorCode.store(FwErrorCode::success);
    if (!decodeFile_) {
        errorLine("Error inFile nil");
        // Reported directly and not through finishUpdate(): the link has not been taken over yet,
        // and finishUpdate() would replace its receiver with the still empty delegateOriginal_.
        reportFinish(FwErrorCode::sendFileError);
        return;
    }
    auto file = readFirmwareFile(*decodeFile_);
    if (!file) {
        errorLine("Error inFile");
        reportFinish(FwErrorCode::sendFileError);
        return;
    }

    // Take the link over; the worker thread sends nothing until it is given back.
    delegateOriginal_ = link().delegate();
    // The receiver is a shared object of its own, and its callbacks touch only its own fields, not
    // this UpdateThread.
    link().setDelegate(link_);

    int partCount = 0;
    std::size_t position = 0;
    while (position < file->size()) {
        // A turn that does not end the loop moves `position` past one whole part. Leftover bytes
        // too few for a header fail in cutPart() with formatError.
        if (sendPart(*file, position, partCount) == Step::end) break;
    }
    // Reached after success and failure alike; each way out of endOfTransfer() calls
    // finishUpdate(), so the link is given back in both cases.
    endOfTransfer(partCount);
}

}  // namespace varnix
