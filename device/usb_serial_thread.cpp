/*
 * Drives the dialogue with the adapter and the lens as a state machine on one worker thread that
 * wakes at fixed intervals. Other threads ask for a state through appNewState; the worker adopts
 * it into appState between exchanges, and the entry step prepares what that state needs.
 * threadState follows an exchange: waiting once a command goes out, responded when the link's
 * callback has stored the outcome, idle again when the step has handled it. A lost port leads
 * either to repeated reopening or to an error in processingErr, depending on the requested state.
 * start launches the loop, and join waits for its end.
 */
#include "device/usb_serial_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "device/packet_codec.h"
#include "device/usb_serial_interface.h"
#include "platform/clock.h"
#include "platform/owned_thread.h"
#include "platform/debug_log.h"
#include "platform/timing.h"

namespace varnix {
namespace {

// The states listed here stay in place when the port is lost, and portLost only records
// adapterConnectError for them; for the others the thread moves to portReopen. The argument is the
// requested state, not the current one, so a pending request already counts.
bool keepsStateWhenPortLost(ApplicationState requested) {
    switch (requested) {
        case ApplicationState::adjustDataWrite:
        case ApplicationState::idle:
        case ApplicationState::lensInfoReread:
        case ApplicationState::firmwareUpdate:
            return true;
        default:
            return false;
    }
}

void threadLog(const std::string& message) { debugLog(logCategoryThread, message); }
void threadError(const std::string& message) { errorLog(logCategoryThread, message); }

}  // namespace

// Owned jointly by the public object and the worker's lambda, so a loop that is let go at
// destruction still has its fields until it returns.
class UsbSerialThread::Impl : public std::enable_shared_from_this<Impl> {
public:
    // Forwards the serial link's callbacks; a thread object that is gone is never called.
    class LinkReceiver : public UsbSerialDelegate {
    public:
        explicit LinkReceiver(std::weak_ptr<Impl> owner) : owner_(std::move(owner)) {}
        void usbSerialReceive(const CommDataFormat& recvData) override {
            if (auto o = owner_.lock()) o->received(recvData);
        }
        // One-byte answers belong to the firmware block transfer.
        void usbSerialReceiveResult(ResponseCode) override {}
        void usbSerialReceiveError(UsbSerialErrorCode code) override {
            if (auto o = owner_.lock()) o->receivedError(code);
        }
        void usbSerialRemoved() override {
            if (auto o = owner_.lock()) o->removed();
        }

    private:
        std::weak_ptr<Impl> owner_;
    };

    // Made first, so they outlive this object at process exit: the loop that
    // the destructor stops may still be reading them until it is joined.
    Impl() {
        UsbSerialInterface::shared();
        platform::timing();
        LensBasicInfo::shared();
        LensAdjustData::working();
    }

    // --- fields shared with the screens and the serial link's threads ---
    std::atomic<ApplicationState> appState{ApplicationState::adapterInfo};
    std::atomic<ApplicationState> appNewState{ApplicationState::adapterInfo};
    // While set, the mount check first needs a reply saying that no lens is mounted, and only
    // after that reports a mounted one.
    std::atomic<bool> waitNotAdhesion{false};
    std::atomic<ThreadState> threadState{ThreadState::idle};
    std::atomic<UsbThreadErrorCode> errorCode{UsbThreadErrorCode::none};
    // Stays until portReopen, lensDisconnect, setProcessingErr or a restart clears it. While it is
    // set, lens information polls and adjust data writes are held back.
    std::atomic<ProcessingErrorType> processingErr{ProcessingErrorType::none};
    // Keeps adapterInfoAfterReopen from asking again once the adapter has answered without an
    // error.
    std::atomic<bool> adapterReConnectSuccess{false};
    // Why the last search or open left no port open; written before the report that says so.
    std::atomic<PortOpenFailure> portFailure{PortOpenFailure::none};
    std::atomic<bool> quietForFirmwareUpdate{false};
    std::atomic<bool> removalPending{false};
    std::atomic<bool> executing{false};
    std::atomic<bool> stopRequested{false};

    mutable std::mutex delegateMutex;
    std::shared_ptr<UsbSerialThreadDelegate> delegate;

    mutable std::mutex recvMutex;
    std::optional<CommDataFormat> recvData{CommDataFormat{}};

    mutable std::mutex pathMutex;
    std::string path;

    std::shared_ptr<UsbSerialDelegate> linkReceiver;

    // --- worker thread only ---
    CommDataFormat sendData;
    // Passes still to be skipped before the next poll. The mount check and the lens information
    // states share it and a state change does not reset it, so the rest of a count can delay the
    // first poll of the next state.
    int commandSendCounter = 0;
    std::chrono::steady_clock::time_point nextPass;

    // --- thread handle ---
    std::mutex lifecycleMutex;
    platform::OwnedThread worker;
    bool hasRun = false;

    std::shared_ptr<UsbSerialThreadDelegate> currentDelegate() const {
        std::lock_guard lock(delegateMutex);
        return delegate;
    }

    std::optional<CommDataFormat> currentRecvData() const {
        std::lock_guard lock(recvMutex);
        return recvData;
    }

    void setPath(std::string value) {
        std::lock_guard lock(pathMutex);
        path = std::move(value);
    }

    // A request never replaces terminate, even when two writers race.
    void request(ApplicationState state) {
        // A failed compare_exchange_weak reloads current, so each round tests for terminate again.
        // If another thread writes terminate between the load and the exchange, the exchange fails
        // and the loop ends without writing.
        ApplicationState current = appNewState.load();
        while (current != ApplicationState::terminate &&
               !appNewState.compare_exchange_weak(current, state)) {
        }
    }

    // Puts back the starting values for another run; start calls it while no worker is running.
    // appNewState is written directly, since request would not get past a terminate left by the
    // last run.
    void resetFields() {
        appState = ApplicationState::adapterInfo;
        appNewState = ApplicationState::adapterInfo;
        waitNotAdhesion = false;
        threadState = ThreadState::idle;
        errorCode = UsbThreadErrorCode::none;
        processingErr = ProcessingErrorType::none;
        adapterReConnectSuccess = false;
        portFailure = PortOpenFailure::none;
        quietForFirmwareUpdate = false;
        removalPending = false;
        stopRequested = false;
        {
            std::lock_guard lock(recvMutex);
            recvData = CommDataFormat{};
        }
        setPath("");
        sendData = CommDataFormat{};
        commandSendCounter = 0;
    }

    // --- callbacks of the serial link (its reader and timer threads) ---
    // The reply and the error code are stored before threadState says responded.
    void received(const CommDataFormat& packet) {
        // A commError packet counts as an error although the link delivered it as a reply. It is
        // stored all the same, so the report can carry it.
        errorCode = packet.funcNumber == raw(FunctionNumber::commError) ? UsbThreadErrorCode::communicationError
                                                                         : UsbThreadErrorCode::none;
        {
            std::lock_guard lock(recvMutex);
            recvData = packet;
        }
        threadState.store(ThreadState::responded, std::memory_order_release);
    }

    void receivedError(UsbSerialErrorCode code) {
        errorCode = code == UsbSerialErrorCode::overCurrent ? UsbThreadErrorCode::overCurrent
                                                            : UsbThreadErrorCode::communicationError;
        {
            std::lock_guard lock(recvMutex);
            // Emptied so that the reply of an earlier exchange is not reported along with this
            // error.
            recvData.reset();
        }
        threadState.store(ThreadState::responded, std::memory_order_release);
    }

    // The loop applies the port-lost rule at its next pass.
    void removed() {
        threadError("UsbSerial Delegate Removed");
        // Only a flag, because this runs on the link's thread while state changes are left to the
        // worker.
        removalPending.store(true, std::memory_order_release);
    }

    // --- the loop ---
    void run();
    bool sleepPass();
    void handlePendingRemoval();
    bool checkApplicationNewState();
    bool runStep();  // false once the thread is to end
    void reopenAttempt();

    // Entry step: runs on every assignment of appState, always on the worker thread.
    enum class Move { byItself, adopted };
    void assignAppState(ApplicationState state, Move move = Move::byItself);
    void portLost();

    void report(ApplicationState state, UsbThreadErrorCode code, const std::optional<CommDataFormat>& packet);
    void notifyStateTransition();

    void makeSendData(FunctionNumber funcNumber, DestinationMachine destination);
    void doCommandCommon(ReSendCountParam resend = ReSendCountParam::max);
    // Mount check: sends Check Lens Mounted once every countMax passes.
    void doCommandDisadhesion();
    void doCommandLensConnect();
    void doCommandAdjDataWriting();
    bool doCommandTerminate();  // false when the send was refused and the thread is to end
    // The next countMax passes send nothing: polls of the adapter or the lens are spaced out.
    void skipNextPolls() { commandSendCounter = UsbSerialThread::countMax; }
    void doResponseCommon();
    // Mount check reply: reports a mounted lens, or waits for it to come off first (waitNotAdhesion).
    void doResponseDisadhesion();
    void doResponseLensConnect();
    void doResponseAdjDataWriting();
    void doResponseTerminate();
    bool checkIntegrity(const LensAdjustData& adjust) const;

    // Compares pointers: another delegate may be installed during a firmware transfer, and the
    // link counts as ours again once linkReceiver is back.
    bool linkIsOurs() const { return UsbSerialInterface::shared().delegate() == linkReceiver; }
};

// When no port opens, the failure is reported but appState stays adapterInfo. The first pass then
// tries to send, gets portNotOpen and goes through portLost to portReopen, unless the requested
// state is one that stays in place.
void UsbSerialThread::Impl::run() {
    auto& link = UsbSerialInterface::shared();
    // Set before the port is opened, so that an early reply or removal already reaches this
    // object.
    link.setDelegate(linkReceiver);
    nextPass = std::chrono::steady_clock::now();

    std::string found;
    link.findPort(found);
    setPath(found);
    PortOpenFailure failure = PortOpenFailure::notFound;
    if (found.empty()) {
        portFailure = failure;
        threadLog("Port Not Found");
        report(ApplicationState::adapterInfo, UsbThreadErrorCode::communicationError, std::nullopt);
    } else if (!link.portOpen(found, failure)) {
        // The link has logged the cause; the screen tells the user what to do about it.
        portFailure = failure;
        threadLog("Port open failed");
        report(ApplicationState::adapterInfo, UsbThreadErrorCode::communicationError, std::nullopt);
    } else {
        portFailure = PortOpenFailure::none;
        threadLog("Port open success");
        // Prepares the Get Basic Info command that phase one sends. A request made before this
        // point is replaced, unless it is terminate.
        assignAppState(ApplicationState::adapterInfo);
    }

    // Phase one: the adapter's information, before any request is adopted.
    while (appState.load() == ApplicationState::adapterInfo) {
        if (!sleepPass()) return;
        handlePendingRemoval();
        if (appState.load() != ApplicationState::adapterInfo) break;
        // The acquire pairs with the release stores in received and receivedError: once responded
        // is seen, the stored reply and error code are visible too.
        const ThreadState state = threadState.load(std::memory_order_acquire);
        if (state == ThreadState::idle) {
            doCommandCommon();
        } else if (state == ThreadState::responded) {
            report(appState.load(), errorCode.load(), currentRecvData());
            threadState = ThreadState::idle;
            // Ends phase one even when the outcome was an error. appState remains adapterInfo, in
            // which phase two sends nothing until a request is adopted.
            break;
        }
    }

    // Phase two: one request check and one step per pass.
    while (sleepPass()) {
        handlePendingRemoval();
        if (checkApplicationNewState()) continue;
        if (!runStep()) return;
    }
}

// Passes start on a fixed grid (start + k × interval), so the time a pass
// takes does not add up. A slot missed (a report handler that waited for the
// user) is skipped, not made up, so passes never come in a burst.
bool UsbSerialThread::Impl::sleepPass() {
    if (stopRequested.load()) return false;
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::max(platform::timing().threadLoopInterval, std::chrono::microseconds(1)));
    nextPass += interval;
    const auto now = std::chrono::steady_clock::now();
    // With a 10 ms interval and the next slot at 110, a pass that ends at 137 gives (27 / 10 + 1)
    // * 10 = 30 and moves the slot to 140. The division rounds down, so the added 1 is what puts
    // the slot after now.
    if (nextPass <= now) nextPass += ((now - nextPass) / interval + 1) * interval;
    std::this_thread::sleep_until(nextPass);
    return !stopRequested.load();
}

void UsbSerialThread::Impl::handlePendingRemoval() {
    if (!removalPending.exchange(false, std::memory_order_acquire)) return;
    // Already being handled (a send refused for the missing port came first),
    // or a removal of a port that has been opened again since.
    if (appState.load() == ApplicationState::portReopen || UsbSerialInterface::shared().isOpen()) return;
    portLost();
    // The link ends a removed exchange without a reply or error call, so a waiting state would not
    // be left by itself.
    threadState = ThreadState::idle;
}

void UsbSerialThread::Impl::portLost() {
    if (keepsStateWhenPortLost(appNewState.load())) {
        processingErr = ProcessingErrorType::adapterConnectError;
    } else {
        assignAppState(ApplicationState::portReopen);
    }
}

// Returns true when a request was adopted. Only an idle thread may switch: with a command still
// out, its reply would be taken for the answer to the new state's command.
bool UsbSerialThread::Impl::checkApplicationNewState() {
    if (threadState.load(std::memory_order_acquire) != ThreadState::idle) return false;
    const ApplicationState current = appState.load();
    const ApplicationState requested = appNewState.load();
    if (current == requested) return false;
    // Only terminate leads out of portReopen by request. Other requests made meanwhile are dropped
    // when a successful reopening moves the thread to adapterInfoAfterReopen.
    if (current == ApplicationState::portReopen && requested != ApplicationState::terminate) return false;
    // The transfer thread holds the link until it gives our receiver back.
    if (current == ApplicationState::firmwareUpdate && !linkIsOurs()) return false;
    assignAppState(requested, Move::adopted);
    return true;
}

bool UsbSerialThread::Impl::runStep() {
    const ApplicationState state = appState.load();
    if (state == ApplicationState::portReopen) {
        reopenAttempt();
        return true;
    }
    // Comes before the waiting check, so a write with an error on record is reported as failed and
    // no longer waited for. The report repeats at each pass until the error is cleared or another
    // state is adopted.
    if (state == ApplicationState::adjustDataWrite && processingErr.load() != ProcessingErrorType::none) {
        report(ApplicationState::adjustDataWrite, UsbThreadErrorCode::communicationError, std::nullopt);
        threadState = ThreadState::idle;
        return true;
    }

    const ThreadState ts = threadState.load(std::memory_order_acquire);
    if (ts == ThreadState::waiting) return true;
    const bool idle = ts == ThreadState::idle;

    switch (state) {
        case ApplicationState::adapterInfo:
        case ApplicationState::idle:
        case ApplicationState::firmwareUpdate:
        case ApplicationState::portReopen:
            break;
        case ApplicationState::adapterInfoAfterReopen:
            if (idle) {
                if (!adapterReConnectSuccess.load()) doCommandCommon();
            } else {
                doResponseCommon();
                if (errorCode.load() == UsbThreadErrorCode::none) adapterReConnectSuccess = true;
            }
            break;
        case ApplicationState::lensMountCheck:
            idle ? doCommandDisadhesion() : doResponseDisadhesion();
            break;
        case ApplicationState::lensConnect:
        case ApplicationState::adjustDataRead:
        case ApplicationState::lensDisconnect:
            idle ? doCommandCommon() : doResponseCommon();
            break;
        case ApplicationState::lensInfo:
        case ApplicationState::lensInfoReread:
            idle ? doCommandLensConnect() : doResponseLensConnect();
            break;
        case ApplicationState::adjustDataWrite:
            idle ? doCommandAdjDataWriting() : doResponseAdjDataWriting();
            break;
        case ApplicationState::terminate:
            if (idle) return doCommandTerminate();
            doResponseTerminate();
            return false;
    }
    return true;
}

// Makes one try per pass: a failure leaves appState at portReopen, so the next pass searches
// again. A failure is not reported to the delegate here; it shows in portFailure.
void UsbSerialThread::Impl::reopenAttempt() {
    auto& link = UsbSerialInterface::shared();
    setPath("");
    std::string found;
    link.findPort(found);
    setPath(found);
    PortOpenFailure failure = PortOpenFailure::notFound;
    if (found.empty()) {
        portFailure = failure;
        return;
    }
    if (!link.portOpen(found, failure)) {
        portFailure = failure;
        threadLog("Port Re open failed");
        return;
    }
    portFailure = PortOpenFailure::none;
    threadLog("Port Re open success");
    adapterReConnectSuccess = false;
    assignAppState(ApplicationState::adapterInfoAfterReopen);
}

// Sets the state and does its entry work. Fixed commands are built here once and reused by each
// poll, while adjustDataWrite builds its packet at sending time from the data then current.
void UsbSerialThread::Impl::assignAppState(ApplicationState state, Move move) {
    quietForFirmwareUpdate = false;
    appState = state;
    if (move == Move::byItself) {
        request(state);  // a request pending when the thread moved by itself is dropped
    }
    // An adopted request already stands in appNewState; one written since stays pending.
    threadLog("Change appState: " + std::to_string(raw(state)));

    switch (state) {
        case ApplicationState::adapterInfo:
        case ApplicationState::adapterInfoAfterReopen:
            makeSendData(FunctionNumber::getBasicInfo, DestinationMachine::adapter);
            break;
        case ApplicationState::portReopen:
            waitNotAdhesion = false;
            processingErr = ProcessingErrorType::none;
            notifyStateTransition();
            break;
        case ApplicationState::lensMountCheck:
            makeSendData(FunctionNumber::checkLensMounted, DestinationMachine::adapter);
            break;
        case ApplicationState::lensConnect:
            makeSendData(FunctionNumber::reqLensConnect, DestinationMachine::adapter);
            break;
        case ApplicationState::lensInfo:
        case ApplicationState::lensInfoReread:
            makeSendData(FunctionNumber::getBasicInfo, DestinationMachine::lens);
            break;
        case ApplicationState::adjustDataRead:
            makeSendData(FunctionNumber::getAdjData, DestinationMachine::lens);
            break;
        case ApplicationState::adjustDataWrite:
        case ApplicationState::idle:
            break;
        case ApplicationState::firmwareUpdate:
            // Adoption happens only with no command outstanding, and this state sends nothing.
            quietForFirmwareUpdate = true;
            break;
        case ApplicationState::lensDisconnect:
            // An error left over from this lens would hold back the polls and writes for the next
            // one.
            processingErr = ProcessingErrorType::none;
            notifyStateTransition();
            makeSendData(FunctionNumber::reqLensDisconnect, DestinationMachine::adapter);
            break;
        case ApplicationState::terminate:
            makeSendData(FunctionNumber::reqLensDisconnect, DestinationMachine::adapter);
            break;
    }
}

// The delegate's handler runs on the worker thread, so the loop stands still until it returns.
// Without a delegate the report is dropped.
void UsbSerialThread::Impl::report(ApplicationState state, UsbThreadErrorCode code,
                                   const std::optional<CommDataFormat>& packet) {
    if (auto receiver = currentDelegate()) receiver->usbThreadStateChanged(state, code, packet);
}

void UsbSerialThread::Impl::notifyStateTransition() {
    if (auto receiver = currentDelegate()) receiver->stateTransiton();
}

// Fills sendData for commands with a fixed payload. A function number that is not listed logs an
// error and leaves sendData as it was; setAdjData is one of these, as its packet comes from
// fromLensAdjustData.
void UsbSerialThread::Impl::makeSendData(FunctionNumber funcNumber, DestinationMachine destination) {
    std::vector<std::uint8_t> data;
    switch (funcNumber) {
        case FunctionNumber::checkLensMounted:
        case FunctionNumber::reqLensDisconnect:
        case FunctionNumber::getBasicInfo:
        case FunctionNumber::getAdjData:
            break;
        case FunctionNumber::reqLensConnect:
            data.push_back(static_cast<std::uint8_t>(CommReqConnectData{}.mode));
            break;
        default:
            threadError("CommFormat Invalid FunctionNumber");
            return;
    }
    sendData.destination = raw(destination);
    sendData.funcNumber = raw(funcNumber);
    sendData.commandLength = commandLengthBytes(data.size());
    sendData.data = std::move(data);
}

void UsbSerialThread::Impl::doCommandCommon(ReSendCountParam resend) {
    // Written before the send, because the reply can arrive on the link's thread before
    // sendCommand returns. Written afterwards, it could overwrite responded, and the loop would
    // wait for a reply it already has.
    threadState = ThreadState::waiting;
    const UsbSendErrorCode result = UsbSerialInterface::shared().sendCommand(sendData, resend);
    if (result == UsbSendErrorCode::success) return;
    // No callback follows a refused send, so the thread goes back to idle by itself and a later
    // pass can try again.
    threadState = ThreadState::idle;
    if (result == UsbSendErrorCode::portNotOpen) portLost();
}

// The count goes down by one per pass: with a count of 3, three passes send nothing and the fourth
// sends.
void UsbSerialThread::Impl::doCommandDisadhesion() {
    if (commandSendCounter > 0) {
        --commandSendCounter;
        return;
    }
    doCommandCommon();
}

// An error on record stops the polling. In lensInfo it is reported at each idle pass; in
// lensInfoReread it stays silent and shows only through processingErr.
void UsbSerialThread::Impl::doCommandLensConnect() {
    if (processingErr.load() != ProcessingErrorType::none) {
        if (appState.load() == ApplicationState::lensInfo) {
            report(ApplicationState::lensInfo, UsbThreadErrorCode::communicationError, std::nullopt);
        }
        return;
    }
    if (commandSendCounter > 0) {
        --commandSendCounter;
        return;
    }
    // Asks the link for no resends, unlike the other commands, so a lens that has stopped
    // answering shows up after one attempt.
    doCommandCommon(ReSendCountParam::none);
}

void UsbSerialThread::Impl::doCommandAdjDataWriting() {
    // The same local copy is checked and then sent, so a change to the working data in between
    // cannot slip past the check.
    const LensAdjustData adjust = LensAdjustData::working().get();
    if (!checkIntegrity(adjust)) {
        report(ApplicationState::adjustDataWrite, UsbThreadErrorCode::communicationError, std::nullopt);
        return;
    }
    sendData.fromLensAdjustData(adjust);
    doCommandCommon();
}

// Asks for a lens disconnect as the last exchange. Any refusal, not just a missing port, closes
// the port and reports right away, since no reply would come to bring the thread to
// doResponseTerminate.
bool UsbSerialThread::Impl::doCommandTerminate() {
    auto& link = UsbSerialInterface::shared();
    threadState = ThreadState::waiting;
    if (link.sendCommand(sendData, ReSendCountParam::max) == UsbSendErrorCode::success) return true;
    link.portClose();
    report(ApplicationState::terminate, UsbThreadErrorCode::communicationError, std::nullopt);
    // Nothing can follow: terminate is sticky and nothing more is sent, so the loop ends here.
    return false;
}

// Reports first and goes idle afterwards; a request made by the handler is then adopted at the
// next pass, before another command goes out.
void UsbSerialThread::Impl::doResponseCommon() {
    report(appState.load(), errorCode.load(), currentRecvData());
    threadState = ThreadState::idle;
}

// With waitNotAdhesion set and the old lens still on, a first byte of 1 only spaces out the next
// poll. The first reply without it clears the flag, and the next pass polls at once. A later 1 is
// then reported. Errors are not reported, only followed by a pause.
void UsbSerialThread::Impl::doResponseDisadhesion() {
    const auto reply = currentRecvData();
    const UsbThreadErrorCode code = errorCode.load();
    if (!reply || code != UsbThreadErrorCode::none) {
        skipNextPolls();
    } else {
        const bool mounted = UsbSerialThread::replyFirstByteIsOne(reply);
        if (!waitNotAdhesion.load()) {
            if (mounted) {
                report(ApplicationState::lensMountCheck, code, reply);
            } else {
                skipNextPolls();
            }
        } else if (mounted) {
            skipNextPolls();  // the lens has to come off first
        } else {
            waitNotAdhesion = false;
        }
    }
    threadState = ThreadState::idle;
}

// A good reply is reported in both lens information states. A failure is reported in lensInfo, but
// in lensInfoReread, or when another state is already requested, it only sets lensDisconnected.
// That error then stops the polling in doCommandLensConnect.
void UsbSerialThread::Impl::doResponseLensConnect() {
    const auto reply = currentRecvData();
    const UsbThreadErrorCode code = errorCode.load();
    const ApplicationState state = appState.load();
    if (reply && code == UsbThreadErrorCode::none) {
        skipNextPolls();
        report(state, UsbThreadErrorCode::none, reply);
    } else if (state == ApplicationState::lensInfo && appNewState.load() == ApplicationState::lensInfo) {
        report(ApplicationState::lensInfo, code, reply);
    } else {
        skipNextPolls();
        processingErr = ProcessingErrorType::lensDisconnected;
    }
    threadState = ThreadState::idle;
}

// Covers two exchanges within one state. The reply to the write starts a read-back; the reply to
// that has another function number and so falls through to the report. An error in either exchange
// is reported as well.
void UsbSerialThread::Impl::doResponseAdjDataWriting() {
    const auto reply = currentRecvData();
    const UsbThreadErrorCode code = errorCode.load();
    if (reply && code == UsbThreadErrorCode::none && reply->funcNumber == raw(FunctionNumber::setAdjData)) {
        makeSendData(FunctionNumber::getAdjData, DestinationMachine::lens);
        doCommandCommon();  // the read-back
        return;
    }
    report(ApplicationState::adjustDataWrite, code, reply);
    // The state is still adjustDataWrite, so the next pass writes again unless the handler has
    // requested another state.
    threadState = ThreadState::idle;
}

// portClose comes first, so it has finished by the time the handler hears of the end. After this
// runStep returns false and the loop stops.
void UsbSerialThread::Impl::doResponseTerminate() {
    UsbSerialInterface::shared().portClose();
    report(ApplicationState::terminate, errorCode.load(), currentRecvData());
}

// Without a delegate the answer is false, so no adjust data goes out when nobody would hear the
// outcome. Otherwise the range check decides, and the faults it lists are logged one by one.
bool UsbSerialThread::Impl::checkIntegrity(const LensAdjustData& adjust) const {
    if (!currentDelegate()) return false;
    std::vector<std::string> faults;
    const bool inRange = adjust.checkIntegrity(LensBasicInfo::shared(), faults);
    for (const auto& line : faults) threadError(line);
    return inRange;
}

// ---------------------------------------------------------------------------

UsbSerialThread& UsbSerialThread::shared() {
    static UsbSerialThread instance;
    return instance;
}

// The receiver needs a weak pointer to the finished Impl, which cannot be had inside Impl's own
// constructor, so it is made here.
UsbSerialThread::UsbSerialThread() : impl_(std::make_shared<Impl>()) {
    impl_->linkReceiver = std::make_shared<Impl::LinkReceiver>(impl_);
}

UsbSerialThread::~UsbSerialThread() {
    impl_->stopRequested = true;
    // Ended from within a report handler, the thread is let go: the loop stops at its next pass.
    impl_->worker.joinOrDetach();
}

void UsbSerialThread::start() {
    if (impl_->executing.load()) return;
    // The worker still holds the ended thread until it is joined, and the holdsThread check below
    // would turn this start away.
    join();  // a loop that has ended
    std::lock_guard lock(impl_->lifecycleMutex);
    // Repeated under the mutex: two callers can both pass the first check, and the second one then
    // finds executing set.
    if (impl_->executing.load() || impl_->worker.holdsThread()) return;
    if (impl_->hasRun) impl_->resetFields();
    impl_->hasRun = true;
    impl_->executing = true;
    impl_->worker.start([impl = impl_] {
        impl->run();
        impl->executing = false;
    });
}

bool UsbSerialThread::isExecuting() const { return impl_->executing.load(); }

// Only waits and does not ask the loop to stop; a terminate request or the destructor does that.
void UsbSerialThread::join() { impl_->worker.join(); }

void UsbSerialThread::setDelegate(std::shared_ptr<UsbSerialThreadDelegate> delegate) {
    std::lock_guard lock(impl_->delegateMutex);
    impl_->delegate = std::move(delegate);
}

std::shared_ptr<UsbSerialThreadDelegate> UsbSerialThread::delegate() const { return impl_->currentDelegate(); }

ApplicationState UsbSerialThread::appState() const { return impl_->appState.load(); }
ApplicationState UsbSerialThread::appNewState() const { return impl_->appNewState.load(); }
void UsbSerialThread::setAppNewState(ApplicationState state) { impl_->request(state); }

bool UsbSerialThread::isQuietForFirmwareUpdate() const {
    // Both are asked because they are written one after the other: on entry the state comes first
    // and the flag last, on leaving the flag goes first. A true therefore means the entry step has
    // finished.
    return impl_->quietForFirmwareUpdate.load() && impl_->appState.load() == ApplicationState::firmwareUpdate;
}

ProcessingErrorType UsbSerialThread::processingErr() const { return impl_->processingErr.load(); }
void UsbSerialThread::setProcessingErr(ProcessingErrorType error) { impl_->processingErr = error; }
bool UsbSerialThread::waitNotAdhesion() const { return impl_->waitNotAdhesion.load(); }
void UsbSerialThread::setWaitNotAdhesion(bool wait) { impl_->waitNotAdhesion = wait; }

ThreadState UsbSerialThread::threadState() const { return impl_->threadState.load(); }
UsbThreadErrorCode UsbSerialThread::errorCode() const { return impl_->errorCode.load(); }
std::string UsbSerialThread::path() const {
    std::lock_guard lock(impl_->pathMutex);
    return impl_->path;
}
bool UsbSerialThread::adapterReConnectSuccess() const { return impl_->adapterReConnectSuccess.load(); }
PortOpenFailure UsbSerialThread::portOpenFailure() const { return impl_->portFailure.load(); }

// The receiver to put back on the link after a firmware transfer; until that is done the thread
// does not leave firmwareUpdate on request.
std::shared_ptr<UsbSerialDelegate> UsbSerialThread::linkDelegate() const { return impl_->linkReceiver; }

bool UsbSerialThread::checkIntegrity(const LensAdjustData& adjust) const { return impl_->checkIntegrity(adjust); }

// A missing reply, an empty payload and a first byte other than 1 all give false.
bool UsbSerialThread::replyFirstByteIsOne(const std::optional<CommDataFormat>& reply) {
    return reply && !reply->data.empty() && reply->data[0] == 1;
}

}  // namespace varnix
