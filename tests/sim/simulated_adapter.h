#pragma once

// A simulated adapter with a lens behind it, answering on the master side of a
// pseudo-terminal. It builds a fake sysfs tree and a /dev folder in a temporary
// directory so that the link's port search finds it:
//
//     sim::SimulatedAdapter sim;
//     UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
//     std::string path;
//     UsbSerialInterface::shared().findPort(path);   // == sim.devicePath()
//     UsbSerialInterface::shared().portOpen(path);
//
// The simulator runs one thread of its own (started by the constructor, stopped
// and joined by the destructor). Every public member is safe to call from any
// thread. It speaks:
//   - command packets: Check Lens Mounted, Req Lens Connect/Disconnect, Get Basic
//     Info (adapter or lens), Set/Get Adj Data (35 bytes, stored), Update Firmware;
//   - the firmware block transfer: 'C' after Update Firmware, ACK/NAK per block
//     (STX, number and complement, CRC high byte first over the 1024 data bytes),
//     ACK to EOT, and CAN from the host.
// Faults are scripted per next reply, per function or per block (see Fault).
//
// Tests that open UsbSerialInterface::shared() on the simulator should close that
// port (portClose) before the simulator is destroyed: the shared link lives on,
// and otherwise it reports the removal while the test is being torn down.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/usb_protocol.h"

namespace varnix::sim {

using Bytes = std::vector<std::uint8_t>;

// One thing the simulator received from the host, in arrival order.
struct ReceivedItem {
    enum class Kind {
        packet,  // a whole command packet (first byte 0x0F)
        block,   // a whole firmware block (first byte 0x02, 1029 bytes)
        eot,     // the single byte 0x04
        can,     // the single byte 0x18
        other,   // any other single byte (dropped)
    };
    Kind kind = Kind::other;
    Bytes bytes;                    // exactly as received
    // Packets: the header fields and the payload; crcValid tells whether the packet's CRC matched.
    std::uint8_t packetNumber = 0;
    std::uint8_t destination = 0;
    std::uint8_t function = 0;
    Bytes payload;
    // Blocks: number, complement and 1024 data bytes; crcValid over the data.
    std::uint8_t blockNumber = 0;
    std::uint8_t blockCompare = 0;
    Bytes blockData;
    bool crcValid = false;
    std::chrono::steady_clock::time_point receivedAt;
};

// A scripted fault. Queued faults are used up one per matching reply, in order.
struct Fault {
    enum class Kind {
        split,              // deliver the normal reply in chunks of `chunkSizes` (rest in one last chunk), `chunkPause` apart
        badCrc,             // normal reply with its CRC low byte flipped
        badCrcHigh,         // normal reply with its CRC high byte flipped
        wrongPacketNumber,  // normal reply carrying packet number + 1 (255 -> 1)
        packetZero,         // normal reply carrying packet number 0
        wrongDestination,   // normal reply with the other destination
        wrongFunction,      // normal reply with the function number + 1
        badEndMarker,       // normal reply whose last byte is not 0xF0
        silence,            // no answer at all
        overCurrent,        // error reply 0F nn 01 00 02 00 FF 20 CRC F0 (valid CRC unless `corruptCrc`)
        commError,          // error reply: function 0xFF, payload 0x00 (no over-current bit), command's destination
        lengthZero,         // a 9-byte packet whose length field is 0
        echoUpdateFirmware, // answer Update Firmware with a packet echoing 0xFD instead of 'C'
        nak,                // one byte NAK (0x15) in place of the answer
        can,                // one byte CAN (0x18) in place of the answer
        ack,                // one byte ACK (0x06) in place of the answer
        crcRequest,         // one byte 'C' (0x43) in place of the answer
        raw,                // the bytes in `raw` in place of the answer
        unplug,             // close the master instead of answering (as unplug())
    };
    Kind kind = Kind::silence;
    std::vector<std::size_t> chunkSizes;           // split
    std::chrono::milliseconds chunkPause{5};       // split
    bool corruptCrc = false;                       // overCurrent: also spoil its CRC
    Bytes raw;                                     // raw
    int times = 1;                                 // how many matching replies use this fault
    std::chrono::milliseconds delay{0};            // any kind: hold the answer back this long

    static Fault of(Kind k, int times = 1) {
        Fault f;
        f.kind = k;
        f.times = times;
        return f;
    }
    static Fault splitInto(std::vector<std::size_t> sizes, std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
        Fault f;
        f.kind = Kind::split;
        f.chunkSizes = std::move(sizes);
        f.chunkPause = pause;
        return f;
    }
    static Fault rawBytes(Bytes bytes, int times = 1) {
        Fault f;
        f.kind = Kind::raw;
        f.raw = std::move(bytes);
        f.times = times;
        return f;
    }
};

// What the adapter does when it gets the self-reset request (Update Firmware to
// the adapter with target area 0xFF) and after an adapter transfer's EOT.
struct AdapterResetBehaviour {
    bool answerSelfResetWithC = true;                        // send 'C' to the self-reset request
    bool dropOffAfterSelfReset = false;                      // then unplug ...
    bool dropOffAfterTransfer = false;                       // after the ACK to an adapter EOT, unplug ...
    std::chrono::milliseconds dropOffDelay{5};               // ... this long after the answer,
    std::chrono::milliseconds comeBackDelay{50};             // ... and replug this long after dropping off
};

struct SimulatedAdapterOptions {
    std::string ttyName = "ttyACM0";
    int usbVendor = -1;   // -1: the compiled-in settings::usbVendor
    int usbProduct = -1;  // -1: the compiled-in settings::usbProduct
    bool linePacing = false;  // pace both directions at 115200 baud, 10 bits per byte
};

class SimulatedAdapter {
public:
    explicit SimulatedAdapter(SimulatedAdapterOptions options = {});
    ~SimulatedAdapter();  // stops and joins the thread, removes the temporary tree
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    // ---- Where the port search finds it
    std::string sysfsRoot() const;   // "<tmp>/sys"
    std::string devRoot() const;     // "<tmp>/dev"
    std::string devicePath() const;  // "<tmp>/dev/<ttyName>", a symlink to the current pty slave
    std::string slavePath() const;   // the current /dev/pts/N
    std::string tempDir() const;

    // ---- Device contents
    // A valid adapter Get Basic Info payload (63 bytes): firmware version bytes 35, 36
    // (BCD; "0105" -> 0x01 0x05), mount 1..3 at 47, hardware "01" at 48, communication "0001".
    static Bytes defaultAdapterBasicInfo(std::uint8_t fw0 = 0x01, std::uint8_t fw1 = 0x05, std::uint8_t mount = 1);
    // A valid lens Get Basic Info payload (85 bytes): model "VX50", serial "0000001234",
    // main0 firmware fw0 fw1 at 35, 36, all features enabled, 8 zooms, 3 focus points,
    // two limiters, slider of 10 steps, focus range -30..30.
    static Bytes defaultLensBasicInfo(std::uint8_t fw0 = 0x01, std::uint8_t fw1 = 0x00);
    // A valid 35-byte adjustment payload (level 2, KX 1, limiters 0..9 mode 1, offsets 0).
    static Bytes defaultAdjustData();

    void setAdapterBasicInfo(Bytes payload);
    Bytes adapterBasicInfo() const;
    void setLensBasicInfo(Bytes payload);
    Bytes lensBasicInfo() const;
    void setAdjustData(Bytes payload);  // what Get Adj Data answers
    Bytes adjustData() const;           // the last stored (Set Adj Data stores its payload)
    // A lens whose read-back does not match what it stored: Get Adj Data answers
    // this payload (any length) until reset with none.
    void setAdjustReadBack(std::optional<Bytes> payload);
    // Lens on the adapter: Check Lens Mounted answers [1] or [0]; Req Lens Connect
    // answers [1] and connects when mounted, else [0]. Unmounting disconnects.
    void setLensMounted(bool mounted);
    bool lensMounted() const;
    void setLensConnected(bool connected);
    bool lensConnected() const;
    // Commands to the lens while it is not connected get a Comm Error packet (function
    // 0xFF, payload 0x01, the command's destination), which the host resends and then
    // reports as functionNumberError; `true` makes the lens answer anyway.
    void setAnswerLensWhenDisconnected(bool answer);

    // ---- Firmware
    // After a successful transfer (EOT acknowledged after at least one block) the
    // reported firmware version bytes 35, 36 of the target become these (both
    // default to 0x02 0x00, "0200"); none keeps them unchanged.
    void setNewAdapterFirmwareVersion(std::optional<std::array<std::uint8_t, 2>> version);
    void setNewLensFirmwareVersion(std::optional<std::array<std::uint8_t, 2>> version);
    void setAdapterResetBehaviour(AdapterResetBehaviour behaviour);

    struct FirmwarePart {
        std::uint8_t destination = 0;  // where Update Firmware went
        std::uint8_t targetDevice = 0;
        std::uint8_t targetArea = 0;
        std::vector<Bytes> blocks;     // data of every accepted block, in order (duplicates not repeated)
        std::vector<std::uint8_t> blockNumbers;
        bool ended = false;            // EOT acknowledged
        bool canceled = false;         // CAN from the host
    };
    // Every Update Firmware that was answered with 'C' starts a part (self-reset requests are not parts).
    std::vector<FirmwarePart> firmwareParts() const;
    int selfResetRequests() const;
    int completedTransfers() const;  // EOTs acknowledged after at least one block

    // ---- Faults
    void addFault(Fault fault);                             // the next replies of any kind
    void addFaultFor(FunctionNumber function, Fault fault); // the next replies to this function
    void addBlockFault(Fault fault);                        // the next answers to firmware blocks
    void addEotFault(Fault fault);                          // the next answers to EOT
    void clearFaults();

    // ---- What arrived
    std::vector<ReceivedItem> received() const;
    std::size_t receivedCount() const;
    Bytes functionsReceived() const;  // function byte of every packet, in order
    Bytes rawReceived() const;        // every byte received since the last clear
    std::vector<Bytes> sent() const;  // every answer written (after fault handling), in order
    void clearReceived();
    // Waits until at least `count` items have been received; false when the time ran out.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds limit) const;
    // Waits until `done(received())` is true; false when the time ran out.
    bool waitUntil(const std::function<bool(const std::vector<ReceivedItem>&)>& done,
                   std::chrono::milliseconds limit) const;

    // ---- Unplug and replug
    // Closes the master: the host sees its port removed. The fake sysfs entry stays.
    void unplug();
    // Opens a new pty and re-points devicePath() at its slave.
    void replug();
    bool isPlugged() const;
    int plugCount() const;  // 1 after construction, +1 per replug

    // ---- Line pacing at 115200 baud
    void setLinePacing(bool on);
    static constexpr double lineBytesPerSecond = 11520.0;

    // While held, the simulator reads nothing from the line (the host's writes pile up in the pty).
    void setInputHeld(bool held);

    // Writes bytes to the host as they are (outside any reply).
    void sendRaw(Bytes bytes);

    // Builds a whole packet 0F nn dd 00 len len fn payload crcL crcH F0.
    static Bytes makePacket(std::uint8_t packetNumber, std::uint8_t destination, std::uint8_t function,
                            const Bytes& payload);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace varnix::sim
