/*
 * Runs one request-and-reply exchange at a time over a serial port found by its USB ids. A sender
 * that waits for a reply puts its bytes into sendBuffer, hands them to the port and arms the
 * timer. From then on the port's reader thread or the timer thread decides what comes next: gather
 * more bytes, ignore the answer, send the same bytes again, or end the wait with a report to the
 * delegate. isResponseWaiting ties these together: while it is set further sends are refused, and
 * while it is clear incoming bytes are dropped. A port has to be opened before any send is
 * accepted.
 */
#include "device/usb_serial_interface.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "device/command_log.h"
#include "device/packet_codec.h"
#include "device/usb_serial_timer.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/serial_port.h"
#include "platform/timing.h"
#include "platform/usb_registry.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

constexpr std::uint8_t answerC = static_cast<std::uint8_t>(ResponseCode::crcRequest);
constexpr std::uint8_t answerAck = static_cast<std::uint8_t>(ResponseCode::ack);
constexpr std::uint8_t answerNak = static_cast<std::uint8_t>(ResponseCode::nak);
constexpr std::uint8_t answerCan = static_cast<std::uint8_t>(ResponseCode::can);

// Looks at the first byte of what was sent. Only after stx, eot or can does receiveData accept a
// lone ack, nak or can as an answer; after other sends it treats them as unexpected and goes on
// waiting.
bool isTransferCommand(std::uint8_t b) {
    return b == static_cast<std::uint8_t>(CommandCode::stx) || b == static_cast<std::uint8_t>(CommandCode::eot) ||
           b == static_cast<std::uint8_t>(CommandCode::can);
}

// The enum's numeric value is itself the number of resends, so the enumerators cannot be
// renumbered freely: a value of 3 allows the first send plus three more.
int resendLimit(ReSendCountParam p) { return static_cast<int>(p); }

std::string responseErrorLine(UsbSerialErrorCode code) { return "ResponseError : " + std::to_string(raw(code)); }

}  // namespace

// What a decision on the link hands to the delegate. It is made under the lock
// and delivered after it, so a delegate may call back into the link.
struct UsbSerialLinkReport {
    // Says which delegate call deliver makes, and so which of the fields below counts. The default
    // none makes an empty report harmless to deliver; that is what a resend or an ignored answer
    // returns.
    enum class Kind { none, receive, result, error, removed } kind = Kind::none;
    std::shared_ptr<UsbSerialDelegate> delegate;
    CommDataFormat record;
    ResponseCode result = ResponseCode::ack;
    UsbSerialErrorCode error = UsbSerialErrorCode::none;

    void deliver() const {
        if (!delegate) return;
        switch (kind) {
            case Kind::none: break;
            case Kind::receive: delegate->usbSerialReceive(record); break;
            case Kind::result: delegate->usbSerialReceiveResult(result); break;
            case Kind::error: delegate->usbSerialReceiveError(error); break;
            case Kind::removed: delegate->usbSerialRemoved(); break;
        }
    }
};

// Every field below is shared by the sending thread, the port's reader thread
// and the timer thread, so all of them live under one mutex. Port and timer
// objects are closed, joined and destroyed outside it: their threads may be
// waiting for it.
class UsbSerialInterface::Impl : public UsbSerialTimerDelegate, public std::enable_shared_from_this<Impl> {
public:
    // Does not call shutdown. A callback that has locked its weak pointer can be the last owner,
    // and then this runs on the port's reader thread, which cannot join itself. The owner of this
    // object therefore has to call shutdown first.
    ~Impl() override = default;

    void shutdown();

    bool portOpen(const std::string& path, PortOpenFailure& failure);
    bool portClose();
    bool isOpen() const;
    std::string getPortPath() const;

    UsbSendErrorCode sendCommand(const CommDataFormat& packet, ReSendCountParam resend);
    UsbSendErrorCode sendFirmwareBlock(const CommFirmwareFormat& block, ReSendCountParam resend);
    UsbSendErrorCode sendData(const std::vector<std::uint8_t>& bytes);
    void sendCommandNotWait(const std::vector<std::uint8_t>& bytes);

    void receiveData(const platform::SerialPort* from, std::span<const std::uint8_t> chunk);
    void portRemoved(const platform::SerialPort* from);
    void usbSerialTimeout() override;

    mutable std::mutex mutex;
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    std::shared_ptr<UsbSerialDelegate> delegate;
    // Stays set after portClose and after a failed open, so a non-null pointer does not mean an
    // open port. Its address also tells which port a callback belongs to.
    std::shared_ptr<platform::SerialPort> serialPort;
    std::unique_ptr<UsbSerialTimer> timeoutTimer;
    int reSendCount = 0;
    int maxReSendCount = resendLimit(ReSendCountParam::max);
    // Kept after the send for two uses: a resend repeats these bytes, and a reply is checked
    // against them. A send that the port refuses empties it.
    std::vector<std::uint8_t> sendBuffer;
    std::vector<std::uint8_t> receiveBuffer;
    bool isResponseWaiting = false;
    std::uint8_t packetNumber = 0;
    // The first trouble noted in the current exchange. Later ones do not overwrite it, and it is
    // what the error report carries once the resends have run out.
    UsbSerialErrorCode responseErrorCode = UsbSerialErrorCode::none;
    // The chunk being analysed arrived before the timer took the latest arming.
    bool restartWasPending = false;

private:
    // Objects a removal left behind on the reader thread, released on a caller's thread.
    std::vector<std::shared_ptr<platform::SerialPort>> retiredPorts_;
    std::vector<std::unique_ptr<UsbSerialTimer>> retiredTimers_;
    void releaseRetired();

    // Functions whose names end in Locked expect the caller to hold the mutex. It is not
    // recursive, so one that locked it again would deadlock.
    bool portUsableLocked() const { return serialPort && serialPort->isOpen(); }
    bool sendWithResponseWaitLocked(ReSendCountParam resend);
    bool handToPortLocked(const std::vector<std::uint8_t>& bytes);
    void armTimerLocked(std::uint32_t ms);
    UsbSerialLinkReport receiveResponseAdapterModeLocked();
    UsbSerialLinkReport retryLocked(UsbSerialErrorCode code);
    void destructionLocked(UsbSerialErrorCode code);
    UsbSerialLinkReport responseErrorLocked(UsbSerialErrorCode code);
    UsbSerialLinkReport endWaitLocked(UsbSerialLinkReport::Kind kind);
    // The designed value is UsbSerialInterface::requestTimeout; the timing record lets tests shorten it.
    static std::chrono::milliseconds requestTimeoutMs() { return platform::timing().serialRequestTimeout; }
};

// ---- Port

void UsbSerialInterface::Impl::releaseRetired() {
    std::vector<std::shared_ptr<platform::SerialPort>> ports;
    std::vector<std::unique_ptr<UsbSerialTimer>> timers;
    {
        std::lock_guard lock(mutex);
        ports.swap(retiredPorts_);
        timers.swap(retiredTimers_);
    }
    // Destroying them here joins their threads, which ended after the removal.
}

std::string UsbSerialInterface::Impl::getPortPath() const {
    std::string sys;
    std::string dev;
    {
        std::lock_guard lock(mutex);
        sys = sysfsRoot;
        dev = devRoot;
    }
    return platform::UsbRegistry(sys, dev).findDevicePath(settings::usbVendor, settings::usbProduct);
}

// Builds, configures and opens the port without the lock, then installs it together with a fresh
// timer in one locked step. An already open port counts as success, whatever path is given. A port
// that failed to open is installed too, but without a timer.
bool UsbSerialInterface::Impl::portOpen(const std::string& path, PortOpenFailure& failure) {
    debugLog(logCategoryUsb, "Port Open");
    releaseRetired();
    failure = PortOpenFailure::notFound;
    if (path.empty()) {
        return false;
    }
    {
        std::lock_guard lock(mutex);
        if (portUsableLocked()) {
            failure = PortOpenFailure::none;
            return true;
        }
    }
    auto port = platform::SerialPortManager::shared().makePort(path);
    // The callbacks get a weak pointer: this object owns the port, so a shared one would form a
    // cycle and neither would be freed.
    std::weak_ptr<Impl> weak = weak_from_this();
    // This address is only compared, never dereferenced. It lets receiveData and portRemoved tell
    // a late callback of an earlier port from one of the current port.
    const platform::SerialPort* identity = port.get();
    platform::SerialPortCallbacks callbacks;
    callbacks.dataReceived = [weak, identity](std::span<const std::uint8_t> chunk) {
        if (auto self = weak.lock()) self->receiveData(identity, chunk);
    };
    callbacks.removed = [weak, identity] {
        if (auto self = weak.lock()) self->portRemoved(identity);
    };
    callbacks.error = [](int) {};  // read errors other than a removal are ignored
    port->setCallbacks(std::move(callbacks));
    port->setBaudRate(UsbSerialInterface::baudrate);
    port->setParity(UsbSerialInterface::parityBit);
    port->setStopBits(UsbSerialInterface::stopBit);
    port->setDataBits(UsbSerialInterface::dataLength);
    const auto openFailure = port->open();
    const bool opened = !openFailure;
    failure = openFailure ? portOpenFailureFrom(*openFailure) : PortOpenFailure::none;
    if (openFailure) {
        port->clearCallbacks();
        // On Linux this is what the user has to fix: permission (dialout group) or a busy port.
        errorLog(logCategoryUsb, "Port open failed : " + path + " : " + std::strerror(openFailure->code));
    }

    std::shared_ptr<platform::SerialPort> replacedPort;
    std::unique_ptr<UsbSerialTimer> replacedTimer;
    std::unique_ptr<UsbSerialTimer> newTimer;
    if (opened) {
        newTimer = std::make_unique<UsbSerialTimer>();
        newTimer->setDelegate(weak_from_this());
        newTimer->start();
    }
    {
        std::lock_guard lock(mutex);
        // The old objects move into locals declared outside this block, so the timer is joined
        // below and the port released at return, both with the mutex free.
        replacedPort = std::move(serialPort);
        serialPort = std::move(port);
        replacedTimer = std::move(timeoutTimer);
        timeoutTimer = std::move(newTimer);
        if (opened) {
            // Bytes of a reply cut off by a removal belong to no exchange of the new port.
            receiveBuffer.clear();
        }
    }
    if (replacedTimer) {
        replacedTimer->deleteTimer();
        replacedTimer->join();
    }
    return opened;
}

// Closes in stages: ask the port to close, give it up to ten short steps, end its timer, then wait
// on up to portCloseLimit. The result is what close returned, so it is false when no port was
// open, and giving up at the limit does not change it.
bool UsbSerialInterface::Impl::portClose() {
    debugLog(logCategoryUsb, "Port Close");
    releaseRetired();
    // Only this port and the timer it owns: a port opened while this one
    // closes keeps its timer, and its being open is not waited for here.
    std::shared_ptr<platform::SerialPort> port;
    {
        std::lock_guard lock(mutex);
        port = serialPort;
    }
    const auto stillOpen = [&port] { return port && port->isOpen(); };
    bool result = false;
    if (stillOpen()) {
        result = port->close();
    }
    const auto t = platform::timing();
    for (int i = 0; i < 10 && stillOpen(); ++i) {
        platform::sleepFor(t.portCloseStep);
    }
    std::unique_ptr<UsbSerialTimer> timer;
    {
        std::lock_guard lock(mutex);
        // The timer is replaced and removed together with the port: when the
        // port changed in between, this port's timer has already been ended.
        if (serialPort == port) timer = std::move(timeoutTimer);
    }
    if (timer) {
        timer->deleteTimer();
        timer->join();
    }
    // Counts from zero; the ten steps above are not included. With a limit of 100 ms and a final
    // step of 30 ms it sleeps at 0, 30, 60 and 90 and gives up at 120, so the count can pass the
    // limit by less than one step.
    auto waited = std::chrono::milliseconds(0);
    while (stillOpen()) {
        if (waited >= t.portCloseLimit) {
            errorLog(logCategoryUsb, "Port close gave up waiting for the port to report closed");
            break;
        }
        platform::sleepFor(t.portCloseFinalStep);
        waited += t.portCloseFinalStep;
    }
    return result;
}

bool UsbSerialInterface::Impl::isOpen() const {
    std::lock_guard lock(mutex);
    return portUsableLocked();
}

// Called on the port's reader thread, which cannot join itself. The port and timer are therefore
// parked in the retired lists, and the next portOpen, portClose or shutdown releases them.
void UsbSerialInterface::Impl::portRemoved(const platform::SerialPort* from) {
    UsbSerialLinkReport report;
    {
        std::lock_guard lock(mutex);
        if (!serialPort || serialPort.get() != from) {
            return;  // a port this link already let go of
        }
        errorLog(logCategoryUsb, "Port Removed");
        if (timeoutTimer) {
            timeoutTimer->deleteTimer();
            retiredTimers_.push_back(std::move(timeoutTimer));
        }
        retiredPorts_.push_back(std::move(serialPort));
        // An open exchange is dropped without a result or error call; the removed report is the
        // delegate's only sign that no reply will come.
        isResponseWaiting = false;
        receiveBuffer.clear();
        report.kind = UsbSerialLinkReport::Kind::removed;
        report.delegate = delegate;
    }
    report.deliver();
}

// Takes the port and timer out first, so a send or callback that gets the lock afterwards finds
// neither and returns. Callbacks are cleared before close, so that closing does not lead to a
// report.
void UsbSerialInterface::Impl::shutdown() {
    std::shared_ptr<platform::SerialPort> port;
    std::unique_ptr<UsbSerialTimer> timer;
    {
        std::lock_guard lock(mutex);
        port = std::move(serialPort);
        timer = std::move(timeoutTimer);
    }
    if (port) {
        port->clearCallbacks();
        port->close();
    }
    if (timer) {
        timer->deleteTimer();
        timer->join();
    }
    releaseRetired();
}

// ---- Sending

bool UsbSerialInterface::Impl::handToPortLocked(const std::vector<std::uint8_t>& bytes) {
    // Runs with the mutex held, so other callers and the reader thread wait for as long as send
    // takes. A null port counts as a refused send.
    return serialPort && serialPort->send(bytes, requestTimeoutMs());
}

void UsbSerialInterface::Impl::armTimerLocked(std::uint32_t ms) {
    if (timeoutTimer) timeoutTimer->setTimer(ms);
}

// Starts an exchange with whatever the caller has put into sendBuffer; true means the port took
// the bytes and the reply wait is running. On a refusal the wait flag is taken back, since no
// reply would clear it and later sends would be turned away as responseWaiting.
bool UsbSerialInterface::Impl::sendWithResponseWaitLocked(ReSendCountParam resend) {
    if (sendBuffer.empty()) {
        return false;
    }
    isResponseWaiting = true;
    reSendCount = 0;
    maxReSendCount = resendLimit(resend);
    debugLogCommand("Send Command ", sendBuffer);
    // Cleared for each exchange, because retryLocked keeps the first code it finds and would
    // otherwise report one left over from the exchange before.
    responseErrorCode = UsbSerialErrorCode::none;
    if (!handToPortLocked(sendBuffer)) {
        isResponseWaiting = false;
        return false;
    }
    // Armed after the hand-over, so the time spent in send does not count against the reply. The
    // mutex is still held, so even a quick reply is not analysed before the timer is armed.
    armTimerLocked(static_cast<std::uint32_t>(TimeoutParam::response));
    return true;
}

UsbSendErrorCode UsbSerialInterface::Impl::sendCommand(const CommDataFormat& packet, ReSendCountParam resend) {
    std::lock_guard lock(mutex);
    if (!portUsableLocked()) return UsbSendErrorCode::portNotOpen;
    if (isResponseWaiting) return UsbSendErrorCode::responseWaiting;
    if (packet.data.size() > packetMaxPayload) {
        // The two length bytes cannot carry it; nothing goes out.
        errorLog(logCategoryUsb, "Error send length");
        return UsbSendErrorCode::sendFailed;
    }
    // Counts from 1 to 255 and then starts at 1 again: 0 gives 1, 254 gives 255, 255 gives 1. Zero
    // is left out because a reply numbered 0 is rejected as packetZero.
    const std::uint8_t next = packetNumber == 255 ? 1 : static_cast<std::uint8_t>(packetNumber + 1);
    sendBuffer = encodeCommandPacket(packet, next);
    if (!sendWithResponseWaitLocked(resend)) {
        sendBuffer.clear();
        return UsbSendErrorCode::sendFailed;  // the number is not used up
    }
    packetNumber = next;
    return UsbSendErrorCode::success;
}

UsbSendErrorCode UsbSerialInterface::Impl::sendFirmwareBlock(const CommFirmwareFormat& block, ReSendCountParam resend) {
    std::lock_guard lock(mutex);
    if (!portUsableLocked()) return UsbSendErrorCode::portNotOpen;
    if (isResponseWaiting) return UsbSendErrorCode::responseWaiting;
    sendBuffer = encodeFirmwareBlock(block);
    if (!sendWithResponseWaitLocked(resend)) {
        sendBuffer.clear();
        return UsbSendErrorCode::sendFailed;
    }
    return UsbSendErrorCode::success;
}

UsbSendErrorCode UsbSerialInterface::Impl::sendData(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex);
    if (!portUsableLocked()) return UsbSendErrorCode::portNotOpen;
    if (isResponseWaiting) return UsbSendErrorCode::responseWaiting;
    if (bytes.empty()) return UsbSendErrorCode::noData;
    sendBuffer = bytes;
    if (!sendWithResponseWaitLocked(ReSendCountParam::max)) {
        sendBuffer.clear();
        return UsbSendErrorCode::sendFailed;
    }
    return UsbSendErrorCode::success;
}

// Leaves sendBuffer, the timer and the wait flag untouched, so an answer to these bytes is dropped
// by receiveData unless another exchange has begun by then. A refusal is silent: the caller gets
// no result to check.
void UsbSerialInterface::Impl::sendCommandNotWait(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex);
    if (!portUsableLocked() || isResponseWaiting || bytes.empty()) {
        return;
    }
    debugLogCommand("Send Command not wait", bytes);
    handToPortLocked(bytes);
}

// ---- Receiving

UsbSerialLinkReport UsbSerialInterface::Impl::endWaitLocked(UsbSerialLinkReport::Kind kind) {
    isResponseWaiting = false;
    receiveBuffer.clear();
    UsbSerialLinkReport report;
    report.kind = kind;
    report.delegate = delegate;
    return report;
}

// Sends the same bytes again, or ends the exchange with an error once the limit is reached or the
// port refuses. With a limit of 2 and no answer at all, the bytes go out three times and the third
// expiry reports timeout. An empty report means the exchange goes on.
UsbSerialLinkReport UsbSerialInterface::Impl::retryLocked(UsbSerialErrorCode code) {
    if (responseErrorCode == UsbSerialErrorCode::none) {
        responseErrorCode = code;
    }
    // The bytes go out unchanged, packet number included, so a late reply to an earlier attempt
    // still matches.
    if (reSendCount < maxReSendCount && !sendBuffer.empty()) {
        reSendCount += 1;
        if (handToPortLocked(sendBuffer)) {
            debugLog(logCategoryUsb, "Retry");
            receiveBuffer.clear();
            if (timeoutTimer) timeoutTimer->retryTimer();
            return {};
        }
    }
    errorLog(logCategoryUsb, responseErrorLine(responseErrorCode));
    UsbSerialLinkReport report = endWaitLocked(UsbSerialLinkReport::Kind::error);
    report.error = responseErrorCode;
    return report;
}

// Ignores an answer that does not fit without giving up: its bytes are dropped, the exchange stays
// open and the timer runs on, so the right reply can still come. The code is kept for later. If
// nothing better arrives, the final report carries it, for example packetNumberError in place of
// timeout.
void UsbSerialInterface::Impl::destructionLocked(UsbSerialErrorCode code) {
    debugLog(logCategoryUsb, "Destruction");
    if (responseErrorCode == UsbSerialErrorCode::none) {
        responseErrorCode = code;
    }
    receiveBuffer.clear();
    if (!timeoutTimer) return;
    if (restartWasPending) {
        // Our suspension dropped an arming the timer had not taken yet; going on
        // from the old count would expire this wait at once.
        timeoutTimer->retryTimer();
    } else {
        timeoutTimer->resumeTimer();
    }
}

// Ends the exchange at once, without using the remaining resends. The code goes straight into the
// report, past an earlier one held in responseErrorCode.
UsbSerialLinkReport UsbSerialInterface::Impl::responseErrorLocked(UsbSerialErrorCode code) {
    errorLog(logCategoryUsb, responseErrorLine(code));
    UsbSerialLinkReport report = endWaitLocked(UsbSerialLinkReport::Kind::error);
    report.error = code;
    return report;
}

// Judges a complete packet in receiveBuffer in this order: shape, overcurrent, fit with the sent
// packet, checksum. Apart from overcurrent, a failed check goes one of two ways: retryLocked sends
// the packet again, destructionLocked ignores the answer and keeps waiting. Only a packet that
// passes every check becomes a receive report.
UsbSerialLinkReport UsbSerialInterface::Impl::receiveResponseAdapterModeLocked() {
    auto fail = [this](const char* line) { errorLog(logCategoryUsb, line); };
    DecodedCommandPacket decoded = decodeCommandPacket(receiveBuffer);
    switch (decoded.fault) {
        case PacketShapeFault::none: break;
        case PacketShapeFault::tooShort: fail("Error recv length"); return retryLocked(UsbSerialErrorCode::formatError);
        case PacketShapeFault::startMark: fail("Error start mark"); return retryLocked(UsbSerialErrorCode::formatError);
        case PacketShapeFault::length: fail("Error length"); return retryLocked(UsbSerialErrorCode::formatError);
        case PacketShapeFault::endMark: fail("Error end mark"); return retryLocked(UsbSerialErrorCode::formatError);
    }
    CommDataFormat& record = decoded.record;
    // Comes before the comparison with the sent packet, so an overcurrent notice counts whatever
    // was asked and whatever number it carries. Other bits may be set as well: 0x21 & 0x20 gives
    // 0x20, while 0x01 & 0x20 gives 0.
    if (record.funcNumber == raw(FunctionNumber::commError) && !record.data.empty() &&
        (record.data[0] & UsbSerialInterface::bitOverCurrent) == UsbSerialInterface::bitOverCurrent) {
        fail("Error overcurrent");
        return responseErrorLocked(UsbSerialErrorCode::overCurrent);
    }
    // The reply is checked against the command packet it answers.
    const auto& sent = sendBuffer;
    if (sent.size() < packetHeaderSize) {
        fail("Error not adapter mode 1");
        destructionLocked(UsbSerialErrorCode::unexpectedReply);
        return {};
    }
    if (sent[packetOffset(UsbFormatInfo::startMarker)] != CommDataFormat::startMarker) {
        fail("Error not adapter mode 2");
        destructionLocked(UsbSerialErrorCode::unexpectedReply);
        return {};
    }
    if (record.packetNumber == 0) {
        fail("Error packet zero");
        return retryLocked(UsbSerialErrorCode::packetZero);
    }
    // A wrong number is ignored, not retried: it can be a late reply to an earlier packet while
    // the one for this packet is still on its way. If 7 was sent and 6 comes in, the wait for 7
    // goes on.
    if (record.packetNumber != sent[packetOffset(UsbFormatInfo::packetNumber)]) {
        fail("Error packet number");
        destructionLocked(UsbSerialErrorCode::packetNumberError);
        return {};
    }
    if (record.destination != sent[packetOffset(UsbFormatInfo::destination)]) {
        fail("Error destination");
        return retryLocked(UsbSerialErrorCode::destinationError);
    }
    if (record.funcNumber != sent[packetOffset(UsbFormatInfo::funcNumber)]) {
        fail("Error function number");
        return retryLocked(UsbSerialErrorCode::functionNumberError);
    }
    // Reached when an Update Firmware command was sent and a packet with the same function number
    // came back. The answer accepted for that command is the single byte answerC, handled in
    // receiveData, so a packet is no success here.
    if (record.funcNumber == raw(FunctionNumber::updateFirmware)) {
        fail("Error update firmware");
        return retryLocked(UsbSerialErrorCode::functionNumberError);
    }
    // Works on the raw bytes in receiveBuffer, so it has to run before endWaitLocked empties that
    // buffer.
    switch (checkCommandPacketCrc(receiveBuffer)) {
        case PacketCrcCheck::match: break;
        case PacketCrcCheck::unavailable: fail("Error crc nil"); return retryLocked(UsbSerialErrorCode::crcError);
        case PacketCrcCheck::lowByteDiffers: fail("Error crc check 1"); return retryLocked(UsbSerialErrorCode::crcError);
        case PacketCrcCheck::highByteDiffers: fail("Error crc check 2"); return retryLocked(UsbSerialErrorCode::crcError);
    }
    debugLogCommand("Recv Response ", receiveBuffer);
    UsbSerialLinkReport report = endWaitLocked(UsbSerialLinkReport::Kind::receive);
    report.record = std::move(record);
    return report;  // the timer stays suspended
}

// Entered from the port's reader thread. A chunk can end in the middle of an answer, so bytes are
// appended and the first gathered byte decides how they are read; an incomplete packet stays in
// the buffer for the next chunk.
void UsbSerialInterface::Impl::receiveData(const platform::SerialPort* from, std::span<const std::uint8_t> chunk) {
    UsbSerialLinkReport report;
    {
        std::lock_guard lock(mutex);
        if (!serialPort || serialPort.get() != from) {
            return;
        }
        if (!isResponseWaiting) {
            debugLog(logCategoryUsb, "Recv not wait");
            return;
        }
        restartWasPending = timeoutTimer && timeoutTimer->isRestartPending();
        // Stopped while the bytes are judged. The branches below have to settle it: retried or
        // resumed when the wait goes on, left suspended when the exchange is over.
        if (timeoutTimer) timeoutTimer->suspendTimer();
        receiveBuffer.insert(receiveBuffer.end(), chunk.begin(), chunk.end());
        const bool afterTransferCommand = !sendBuffer.empty() && isTransferCommand(sendBuffer[0]);
        // Happens for an empty chunk with nothing gathered before; the switch below needs at least
        // one byte.
        if (receiveBuffer.empty()) {
            destructionLocked(UsbSerialErrorCode::unexpectedReply);
        } else {
            switch (receiveBuffer[0]) {
                case CommDataFormat::startMarker: {
                    if (!isCommandPacketComplete(receiveBuffer)) {
                        // The rest of the reply gets the full time again.
                        if (timeoutTimer) timeoutTimer->retryTimer();
                    } else {
                        report = receiveResponseAdapterModeLocked();
                    }
                    break;
                }
                case answerC:
                    debugLog(logCategoryUsb, "Recv C");
                    // Only after an Update Firmware command packet: a block's data byte 3 sits at offset 6 too.
                    if (sentFunctionNumber(sendBuffer) == raw(FunctionNumber::updateFirmware)) {
                        report = endWaitLocked(UsbSerialLinkReport::Kind::result);
                        report.result = ResponseCode::crcRequest;
                    } else {
                        destructionLocked(UsbSerialErrorCode::unexpectedReply);
                    }
                    break;
                case answerAck:
                    debugLog(logCategoryUsb, "Recv Ack");
                    if (afterTransferCommand) {
                        report = endWaitLocked(UsbSerialLinkReport::Kind::result);
                        report.result = ResponseCode::ack;
                    } else {
                        destructionLocked(UsbSerialErrorCode::unexpectedReply);
                    }
                    break;
                case answerNak:
                    debugLog(logCategoryUsb, "Recv Nak");
                    if (afterTransferCommand) {
                        report = retryLocked(UsbSerialErrorCode::nak);
                    } else {
                        destructionLocked(UsbSerialErrorCode::unexpectedReply);
                    }
                    break;
                case answerCan:
                    debugLog(logCategoryUsb, "Recv Can");
                    if (afterTransferCommand) {
                        report = responseErrorLocked(UsbSerialErrorCode::canceled);
                    } else {
                        destructionLocked(UsbSerialErrorCode::unexpectedReply);
                    }
                    break;
                default:
                    // The first byte starts no known answer, so everything gathered is dropped,
                    // including what follows it in the same chunk.
                    destructionLocked(UsbSerialErrorCode::formatError);
                    break;
            }
        }
    }
    report.deliver();
}

void UsbSerialInterface::Impl::usbSerialTimeout() {
    UsbSerialLinkReport report;
    {
        std::lock_guard lock(mutex);
        if (!isResponseWaiting || !timeoutTimer) {
            return;  // the reply won the race; this exchange is already over
        }
        // The timer stops watching before it calls; watching again, or a restart
        // waiting, means the wait was re-armed since: this expiry is out of date.
        if (timeoutTimer->isWatching() || timeoutTimer->isRestartPending()) {
            return;
        }
        debugLog(logCategoryUsb, "Timeout");
        report = retryLocked(UsbSerialErrorCode::timeout);
    }
    report.deliver();
}

// ---- Public face

UsbSerialInterface& UsbSerialInterface::shared() {
    // Never destroyed: its threads may still run while static objects are torn down at exit.
    static UsbSerialInterface* const instance = std::make_unique<UsbSerialInterface>().release();
    return *instance;
}

UsbSerialInterface::UsbSerialInterface() : impl_(std::make_shared<Impl>()) {}

UsbSerialInterface::~UsbSerialInterface() { impl_->shutdown(); }

int UsbSerialInterface::usbVendor() const { return settings::usbVendor; }
int UsbSerialInterface::usbProduct() const { return settings::usbProduct; }

void UsbSerialInterface::setDeviceRoots(std::string sysfsRoot, std::string devRoot) {
    std::lock_guard lock(impl_->mutex);
    impl_->sysfsRoot = std::move(sysfsRoot);
    impl_->devRoot = std::move(devRoot);
}

void UsbSerialInterface::setDelegate(std::shared_ptr<UsbSerialDelegate> delegate) {
    std::lock_guard lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

std::shared_ptr<UsbSerialDelegate> UsbSerialInterface::delegate() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->delegate;
}

bool UsbSerialInterface::portOpen(const std::string& path) {
    PortOpenFailure failure = PortOpenFailure::none;
    return impl_->portOpen(path, failure);
}
bool UsbSerialInterface::portOpen(const std::string& path, PortOpenFailure& failure) {
    return impl_->portOpen(path, failure);
}
bool UsbSerialInterface::portClose() { return impl_->portClose(); }
bool UsbSerialInterface::isOpen() const { return impl_->isOpen(); }

bool UsbSerialInterface::findPort(std::string& path) {
    path = getPortPath();
    if (path.empty()) {
        return false;
    }
    debugLog(logCategoryUsb, "path = " + path);
    return true;
}

std::string UsbSerialInterface::getPortPath() const { return impl_->getPortPath(); }

UsbSendErrorCode UsbSerialInterface::sendCommand(const CommDataFormat& packet, ReSendCountParam resend) {
    return impl_->sendCommand(packet, resend);
}

UsbSendErrorCode UsbSerialInterface::sendFirmwareBlock(const CommFirmwareFormat& block, ReSendCountParam resend) {
    return impl_->sendFirmwareBlock(block, resend);
}

UsbSendErrorCode UsbSerialInterface::sendData(const std::vector<std::uint8_t>& bytes) { return impl_->sendData(bytes); }

void UsbSerialInterface::sendCommandNotWait(const std::vector<std::uint8_t>& bytes) { impl_->sendCommandNotWait(bytes); }

// These getters take the lock and return copies, so a value can be out of date by the time the
// caller looks at it. A false here is no promise that the next send is accepted; the send's own
// result decides.
bool UsbSerialInterface::isResponseWaiting() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->isResponseWaiting;
}

std::uint8_t UsbSerialInterface::packetNumber() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->packetNumber;
}

// Keeps its value until the next send with reply wait clears it. It can be set even though the
// exchange succeeded, when a resend or an ignored answer came first.
UsbSerialErrorCode UsbSerialInterface::responseErrorCode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->responseErrorCode;
}

std::vector<std::uint8_t> UsbSerialInterface::sendBuffer() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sendBuffer;
}

}  // namespace varnix
