#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/comm_data_format.h"
#include "device/usb_protocol.h"
#include "device/usb_serial_interface.h"
#include "firmware/fw_header_info.h"
#include "firmware/fw_update_types.h"
#include "platform/owned_thread.h"

namespace varnix {

struct LensAdjustData;

// Receiver of a transfer's reports, all made on the transfer thread.
class SendFirmwareDelegate {
public:
    virtual ~SendFirmwareDelegate() = default;
    // Progress of part `fwCount` (counted from 1), 0 to 1; `isReset` once the
    // device is back after that part.
    virtual void sendProgressChanged(double progress, int fwCount, bool isReset) = 0;
    // Every part was sent and the device came back after each (before the version check).
    virtual void sendProgressComplete() = 0;
    // The outcome, exactly once per run, as the last thing the thread does.
    virtual void sendFinish(FwErrorCode errorCode) = 0;
};

// Sends one decrypted firmware file to the adapter or the lens over the serial
// link, part by part, in numbered 1024-byte blocks, waits for each device
// reset, and checks the version afterwards. For the time of the transfer it is
// the receiver of UsbSerialInterface::shared() in place of the USB worker
// thread, which it gives the role back to before it reports the outcome.
//
// Configure, then start() once, and only while the worker thread is quiet.
// The destructor waits for a run in progress; a run keeps its receiver (set
// before start()) alive until it has ended.
class UpdateThread {
public:
    UpdateThread();
    ~UpdateThread();
    UpdateThread(const UpdateThread&) = delete;
    UpdateThread& operator=(const UpdateThread&) = delete;

    void setDelegate(std::weak_ptr<SendFirmwareDelegate> delegate);
    void setFwTarget(FwUpdateTarget target, const std::string& decodeFile, const std::string& targetVersion,
                     int fwUpdateNum);

    // Runs main() on a thread of its own; false when it was started before.
    bool start();
    void join();
    // The transfer itself, on the calling thread.
    void main();

    FwUpdateTarget updateTarget() const { return updateTarget_; }
    const std::string& targetVersion() const { return targetVersion_; }
    FwErrorCode errorCode() const { return link_->errorCode.load(); }
    bool isErrorUsbRemoved() const { return link_->isErrorUsbRemoved.load(); }
    bool isWaitResponse() const { return link_->isWaitResponse.load(); }
    std::uint8_t headerBlkNum() const { return headerBlkNum_; }
    CommDataFormat recvData() const;

    // Senders and waits; each leaves its result in errorCode().
    void sendBlock(std::span<const std::uint8_t> data);
    void sendEOT();
    void sendCan();
    void sendUpdateFirmware(DestinationMachine destination, std::uint8_t targetDevice, std::uint8_t targetArea);
    void sendLensDisconnect();
    void sendLensConnect(CommunicationMode mode);
    void sendGetBasicInfo(DestinationMachine destination);
    void sendSetAdjustData(const LensAdjustData& adjust);
    void waitResponse();
    void waitLensReset();
    void waitAdapterReset();
    void finishUpdate(FwErrorCode code);

    // The link's receiver while the transfer holds it. Callbacks store their
    // result before they clear isWaitResponse (release), and the transfer
    // thread reads the result only after it saw the flag clear (acquire).
    class LinkReceiver : public UsbSerialDelegate {
    public:
        void usbSerialReceive(const CommDataFormat& recvData) override;
        void usbSerialReceiveResult(ResponseCode code) override;
        void usbSerialReceiveError(UsbSerialErrorCode code) override;
        void usbSerialRemoved() override;

        std::atomic<bool> isWaitResponse{false};
        std::atomic<FwErrorCode> errorCode{FwErrorCode::success};
        std::atomic<bool> isErrorUsbRemoved{false};
        mutable std::mutex recvMutex;
        CommDataFormat recvData;
        // Clearing isWaitResponse wakes waitResponse() at once instead of at its next poll.
        std::mutex waitMutex;
        std::condition_variable answered;

    private:
        void endWait();
    };
    std::shared_ptr<LinkReceiver> linkReceiver() const { return link_; }

private:
    enum class Step { next, end };
    // One part of the decrypted file, as sent: the header block, then the data.
    struct Part {
        std::span<const std::uint8_t> header;
        std::span<const std::uint8_t> data;
        std::uint8_t targetDevice = 0;
        std::uint8_t targetArea = 0;
        int number = 0;  // counted from 1
        // The share of the part sent once the header and `dataSent` data bytes are.
        double progressAfter(std::size_t dataSent) const;
    };

    // The transfer of one part, in the order the steps run; each ends the
    // transfer (Step::end) with its own error line when it fails.
    Step sendPart(const std::vector<std::uint8_t>& file, std::size_t& position, int& partCount);
    std::optional<Part> cutPart(const std::vector<std::uint8_t>& file, std::size_t& position);
    Step startPart(const Part& part);
    Step sendPartHeader(const Part& part);
    Step sendPartData(const Part& part);
    void sendDataBlock(const Part& part, std::size_t offset);
    Step finishPart(const Part& part);
    Step awaitAdapterRestart(std::string_view answerError, std::string_view resetError);
    void endOfTransfer(int partCount);

    bool failed() const;
    bool failedOtherThanRemoval() const;
    Step endWith(std::string_view message, std::optional<FwErrorCode> code = std::nullopt);
    Step cancelWith(std::string_view message);
    void sendPacketAndWait(const CommDataFormat& packet);
    void refusedSend();

    void reportProgress(double progress, int part, bool isReset) const;
    void reportComplete() const;
    void reportFinish(FwErrorCode code) const;

    std::weak_ptr<SendFirmwareDelegate> delegate_;
    std::shared_ptr<UsbSerialDelegate> delegateOriginal_;
    FwUpdateTarget updateTarget_ = FwUpdateTarget::lens;
    std::string targetVersion_ = "0000";
    std::optional<std::string> decodeFile_;
    int fwUpdateNum_ = 0;
    std::uint8_t headerBlkNum_ = 0;
    CommUpdateFirmwareData adapterSelfReset_{0x00, 0xFF};
    std::shared_ptr<LinkReceiver> link_ = std::make_shared<LinkReceiver>();
    platform::OwnedThread thread_;
};

}  // namespace varnix
