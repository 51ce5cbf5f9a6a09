// The serial link's receive path: the link sends one command packet or
// firmware block on a pseudo-terminal, and the input arrives from the device
// side as its answer, cut into chunks. Whatever arrives, the link must not
// crash, must end the wait at most once, and must accept only answers that fit
// what it sent.
//
// Input: byte 0 chooses what is sent (bits 0-2) and whether the answer's CRC is
// made to match (bit 3); byte 1 is the fill byte of a firmware block's data;
// byte 2 seeds the chunk sizes; the rest is the answer.

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/crc.h"
#include "device/usb_serial_interface.h"
#include "fuzz_support.h"
#include "platform/timing.h"

namespace {

using namespace varnix;
using namespace std::chrono_literals;

// The device side of a pseudo-terminal, kept for the whole run. Its own open
// slave end keeps the terminal alive between the link's openings.
class DeviceSide {
public:
    DeviceSide() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) fuzz::violated("a pseudo-terminal opens");
        struct termios raw {};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        path_ = name;
    }
    const std::string& path() const { return path_; }
    void write(const std::uint8_t* bytes, std::size_t size) const {
        while (size > 0) {
            const ssize_t n = ::write(master_, bytes, size);
            if (n <= 0) return;
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // Throws away what the link sent.
    void drain() const {
        std::uint8_t buffer[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || ::read(master_, buffer, sizeof buffer) <= 0) return;
        }
    }
    // The link opens the terminal for itself alone; the next opening needs that lifted.
    void allowNextOpen() const { ::ioctl(slave_, TIOCNXCL); }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

struct Outcome {
    enum class Kind { receive, result, error, removed } kind;
    CommDataFormat record;
    ResponseCode result = ResponseCode::ack;
};

class Recorder : public UsbSerialDelegate {
public:
    void usbSerialReceive(const CommDataFormat& recvData) override { add({Outcome::Kind::receive, recvData}); }
    void usbSerialReceiveResult(ResponseCode code) override { add({Outcome::Kind::result, {}, code}); }
    void usbSerialReceiveError(UsbSerialErrorCode) override { add({Outcome::Kind::error, {}}); }
    void usbSerialRemoved() override { add({Outcome::Kind::removed, {}}); }

    bool waitForOutcome(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return !outcomes_.empty(); });
    }
    std::vector<Outcome> outcomes() {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }

private:
    void add(Outcome outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(outcome));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Outcome> outcomes_;
};

// A command packet's answer whose CRC is set to match its header and payload.
void matchCrc(std::vector<std::uint8_t>& answer) {
    if (answer.size() < 7 || answer[0] != CommDataFormat::startMarker) return;
    const std::size_t length = answer[4] + 256u * answer[5];
    if (length == 0 || answer.size() < length + 8) return;
    const std::uint16_t crc = Crc::calc(std::span(answer.data(), 6 + length));
    answer[6 + length] = static_cast<std::uint8_t>(crc & 0xFF);
    answer[7 + length] = static_cast<std::uint8_t>(crc >> 8);
}

bool isCommandPacket(const std::vector<std::uint8_t>& sent) {
    return sent.size() >= 7 && sent[0] == CommDataFormat::startMarker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const DeviceSide device;
    static const bool once = [] {
        platform::Timing t = platform::timing();
        t.portCloseStep = 1ms;
        platform::setTiming(t);
        return true;
    }();
    (void)once;
    if (size < 3) return 0;
    fuzz::QuietLog quiet;
    const std::uint8_t choice = bytes[0];
    const std::uint8_t fill = bytes[1];
    std::uint32_t chunkSeed = bytes[2] | 1u;
    std::vector<std::uint8_t> answer(bytes + 3, bytes + size);
    if ((choice & 0x08) != 0) matchCrc(answer);

    auto recorder = std::make_shared<Recorder>();
    {
        UsbSerialInterface link;  // fresh per input: no state carries over
        link.setDelegate(recorder);
        device.allowNextOpen();
        if (!link.portOpen(device.path())) fuzz::violated("the link opens the pseudo-terminal");

        UsbSendErrorCode sent = UsbSendErrorCode::success;
        CommDataFormat packet;
        switch (choice & 0x07) {
            case 0:
                packet.destination = raw(DestinationMachine::lens);
                packet.funcNumber = raw(FunctionNumber::getBasicInfo);
                sent = link.sendCommand(packet, ReSendCountParam::max);
                break;
            case 1:
                packet.destination = raw(DestinationMachine::lens);
                packet.funcNumber = raw(FunctionNumber::getAdjData);
                sent = link.sendCommand(packet, ReSendCountParam::max);
                break;
            case 2:
                packet.destination = raw(DestinationMachine::adapter);
                packet.funcNumber = raw(FunctionNumber::updateFirmware);
                packet.data = {1, 0};
                sent = link.sendCommand(packet, ReSendCountParam::none);
                break;
            case 3:
                packet.destination = raw(DestinationMachine::adapter);
                packet.funcNumber = raw(FunctionNumber::getBasicInfo);
                sent = link.sendCommand(packet, ReSendCountParam::none);
                break;
            default: {
                CommFirmwareFormat block;
                block.blockNumber = 1;
                block.blockCompare = 254;
                block.fwData.assign(firmwareBlockDataSize, fill);
                sent = link.sendFirmwareBlock(block, ReSendCountParam::max);
                break;
            }
        }
        fuzz::require(sent == UsbSendErrorCode::success, "the link sends on an open port");
        const std::vector<std::uint8_t> sentFrame = link.sendBuffer();
        device.drain();

        // The answer in chunks of 1 to 16 bytes, or whole.
        std::size_t position = 0;
        while (position < answer.size()) {
            chunkSeed = chunkSeed * 1103515245u + 12345u;
            const std::size_t want = (chunkSeed >> 16) % 17;
            const std::size_t chunk = want == 0 ? answer.size() - position : std::min(want, answer.size() - position);
            device.write(answer.data() + position, chunk);
            position += chunk;
            std::this_thread::sleep_for(50us);
        }
        recorder->waitForOutcome(5ms);
        std::this_thread::sleep_for(200us);  // room for a second outcome that must not come
        const auto outcomes = recorder->outcomes();

        fuzz::require(outcomes.size() <= 1, "one wait ends once");
        if (!outcomes.empty()) {
            const Outcome& outcome = outcomes.front();
            switch (outcome.kind) {
                case Outcome::Kind::receive: {
                    const CommDataFormat& r = outcome.record;
                    fuzz::require(isCommandPacket(sentFrame), "a packet answers only a packet");
                    fuzz::require(r.packetNumber == sentFrame[1] && r.destination == sentFrame[2] &&
                                      r.funcNumber == sentFrame[6],
                                  "an accepted answer matches the packet's number, destination and function");
                    fuzz::require(r.data.size() + 1 == r.commandLength[0] + 256u * r.commandLength[1],
                                  "an accepted answer's payload fills its length");
                    break;
                }
                case Outcome::Kind::result:
                    if (outcome.result == ResponseCode::crcRequest) {
                        fuzz::require(isCommandPacket(sentFrame) && sentFrame[6] == raw(FunctionNumber::updateFirmware),
                                      "readiness answers only an Update Firmware command");
                    } else {
                        fuzz::require(!isCommandPacket(sentFrame), "a one-byte answer ends only a transfer step");
                    }
                    break;
                case Outcome::Kind::error:
                case Outcome::Kind::removed:
                    break;
            }
        }
        link.setDelegate(nullptr);
    }
    device.drain();
    return 0;
}
