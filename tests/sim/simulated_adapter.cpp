/*
 * Plays an adapter with a lens on the master side of a pseudo-terminal, so that a host can open
 * the slave side like a serial port. One thread polls the pty and an eventfd, cuts the bytes into
 * packets, blocks and control bytes, and passes each to its handler, which changes the device
 * state, lets a queued fault alter the reply and sends it at once or as a timed task. Test calls
 * reach the same state under the same mutex. Methods whose names end in Locked expect that mutex
 * to be held.
 */
#include "tests/sim/simulated_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "device/crc.h"
#include "tests/sim/fake_sysfs.h"
#include "tests/support/recorder.h"
#include "varnix/compiled_settings.h"

namespace varnix::sim {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint8_t kStart = 0x0F;
constexpr std::uint8_t kEnd = 0xF0;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCrcRequest = 0x43;
// One start byte, the block number, its complement, 1024 data bytes and two CRC bytes: 3 + 1024 +
// 2 = 1029.
constexpr std::size_t kBlockSize = 1029;
constexpr std::size_t kBlockData = 1024;
constexpr std::uint8_t kAdapter = 1;
constexpr std::uint8_t kLens = 0;

std::string makeTempDir() {
    // mkdtemp replaces the six X in place, so after the call the string holds the real name.
    std::string pattern = (fs::temp_directory_path() / "varnix-sim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

// Non-blocking lets the read loop run until the pty is empty and then return. Close-on-exec keeps
// an executed child program from holding the pty open after an unplug.
void setCloexecNonblock(int fd) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// 0 is left out of the cycle: 254 is followed by 255 and that by 1. Used for block numbers and for
// a deliberately wrong packet number.
std::uint8_t nextNumber(std::uint8_t n) { return n == 255 ? 1 : static_cast<std::uint8_t>(n + 1); }

}  // namespace

// The length field counts the function byte and the payload, low byte first. An empty payload
// gives length 1 and 10 bytes in all; one payload byte gives length 2 and 11 bytes.
Bytes SimulatedAdapter::makePacket(std::uint8_t packetNumber, std::uint8_t destination, std::uint8_t function,
                                   const Bytes& payload) {
    const std::size_t length = payload.size() + 1;
    Bytes p;
    p.reserve(payload.size() + 10);
    p.push_back(kStart);
    p.push_back(packetNumber);
    p.push_back(destination);
    p.push_back(0);
    p.push_back(static_cast<std::uint8_t>(length & 0xFF));
    p.push_back(static_cast<std::uint8_t>(length >> 8));
    p.push_back(function);
    for (std::uint8_t b : payload) p.push_back(b);
    // Covers everything from the start byte to the last payload byte; the end marker is added
    // after it. The low byte goes first here, whereas blocks carry their CRC high byte first.
    const std::uint16_t crc = Crc::calc(p);
    p.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    p.push_back(static_cast<std::uint8_t>(crc >> 8));
    p.push_back(kEnd);
    return p;
}

Bytes SimulatedAdapter::defaultAdapterBasicInfo(std::uint8_t fw0, std::uint8_t fw1, std::uint8_t mount) {
    Bytes d(63, 0);
    // Offsets 35 and 36 hold the firmware version in the lens answer too, which lets
    // handleEotLocked write a new version to either with the same code.
    d[35] = fw0;
    d[36] = fw1;
    d[47] = mount;
    d[48] = 0x01;
    d[49] = 0x00;
    d[50] = 0x01;
    return d;
}

Bytes SimulatedAdapter::defaultLensBasicInfo(std::uint8_t fw0, std::uint8_t fw1) {
    Bytes d(85, 0);
    const std::string model = "VX50";
    for (std::size_t i = 0; i < model.size(); ++i) d[3 + i] = static_cast<std::uint8_t>(model[i]);
    const std::string serial = "0000001234";
    for (std::size_t i = 0; i < serial.size(); ++i) d[19 + i] = static_cast<std::uint8_t>(serial[i]);
    d[35] = fw0;
    d[36] = fw1;
    d[37] = 0x01;  // main1 "0100"
    d[39] = 0x01;  // sub0 "0100"
    d[41] = 0x01;  // sub1 "0100"
    d[48] = 0x01;  // hardware "0001"
    d[50] = 0x01;  // communication "0001"
    d[51] = 0x0F;  // every feature
    d[52] = 1;     // KX adjustment type
    d[53] = 8;     // zoom count
    d[54] = 3;     // focus count
    d[55] = 0x06;  // two limiters, switch type 1, modes all 1
    d[56] = 10;    // slider steps
    d[63] = 30;
    // A signed value in one byte: -30 is stored as 226.
    d[64] = static_cast<std::uint8_t>(-30);
    d[65] = 9;  // limiter ends counted from the far end: near 0, far 9
    d[66] = 0;
    d[67] = 9;
    d[68] = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // Eight distances from 300 to 1000, low byte first. 300 is 0x012C, so d[69] is 0x2C and
        // d[70] is 0x01; the last one fills d[83] and d[84], the end of the buffer.
        const unsigned distance = 300 + 100 * static_cast<unsigned>(i);
        d[69 + 2 * i] = static_cast<std::uint8_t>(distance & 0xFF);
        d[70 + 2 * i] = static_cast<std::uint8_t>(distance >> 8);
    }
    return d;
}

Bytes SimulatedAdapter::defaultAdjustData() {
    Bytes d(35, 0);
    d[0] = 2;  // full-time manual level
    d[1] = 1;  // KX mode
    d[3] = 9;  // limiter 1 near 0 (wire: 9 - 0)
    d[4] = 0;  // limiter 1 far 9
    d[5] = 1;
    d[7] = 9;
    d[8] = 0;
    d[9] = 1;
    return d;
}

// All state lives under one mutex; the thread does all pty I/O.
class SimulatedAdapter::Impl {
public:
    explicit Impl(SimulatedAdapterOptions options);
    ~Impl();

    void start();
    void stop();

    // Work for the simulator thread at a point in time.
    struct Task {
        Clock::time_point due;
        std::uint64_t seq;
        std::function<void()> run;  // runs with the mutex held
    };

    void loop();
    void readInputLocked(Clock::time_point now);
    // availableAt is when the last byte of the data would have arrived on a real line. Without
    // pacing it is simply the time of the read; replies are not sent before it.
    void parseInputLocked(Clock::time_point availableAt);
    void handlePacketLocked(const Bytes& unit, Clock::time_point availableAt);
    void handleBlockLocked(const Bytes& unit, Clock::time_point availableAt);
    void handleEotLocked(const Bytes& unit, Clock::time_point availableAt);
    void handleCanLocked(const Bytes& unit, Clock::time_point availableAt);
    std::optional<Fault> takeFaultLocked(std::deque<Fault>* specific);
    // Applies a fault to the normal answer of a packet; none means silence.
    std::optional<Bytes> applyPacketFault(const Fault& f, const Bytes& normal, std::uint8_t pn, std::uint8_t dest,
                                          std::uint8_t function, bool& unplugNow);
    std::optional<Bytes> applyByteFault(const Fault& f, const Bytes& normal, bool& unplugNow);
    void answerLocked(const Bytes& bytes, Clock::time_point availableAt, const Fault* split);
    void writeLocked(const Bytes& bytes);
    void scheduleLocked(Clock::time_point due, std::function<void()> run);
    void unplugLocked();
    void replugLocked();
    void wake();
    void recordLocked(ReceivedItem item);
    Clock::duration byteTime() const;

    SimulatedAdapterOptions options;
    std::string tempDir;
    FakeSysfs sysfs;

    mutable std::mutex mutex;
    bool stopping = false;
    int wakeFd = -1;
    int masterFd = -1;
    int slaveHolderFd = -1;  // keeps the pty alive while the host has the port closed
    // Changes whenever the pty goes or comes. A delayed reply remembers the value and is dropped
    // if it no longer matches, so it cannot reach a later connection.
    std::uint64_t generation = 0;
    std::string slavePath;
    bool plugged = false;
    int plugCount = 0;
    bool pacing = false;
    // While set, the host's bytes stay unread in the pty, but the thread still runs its timed
    // tasks.
    bool inputHeld = false;
    // Until when each direction of the simulated line is busy. With pacing on, bytes that come
    // earlier queue up behind this time.
    Clock::time_point inLineFreeAt{};
    Clock::time_point outLineFreeAt{};

    // Bytes that do not form a complete unit yet; they wait here for the next read.
    Bytes input;
    testsupport::Recorder<ReceivedItem> received;  // recorded with the mutex held, waited for without it
    Bytes rawReceived;
    std::vector<Bytes> sent;

    Bytes adapterInfo = SimulatedAdapter::defaultAdapterBasicInfo();
    Bytes lensInfo = SimulatedAdapter::defaultLensBasicInfo();
    Bytes adjust = SimulatedAdapter::defaultAdjustData();
    std::optional<Bytes> adjustReadBack;  // Get Adj Data answers this instead, when set
    bool mounted = true;
    // Set by function 0xF8 when a lens is mounted, cleared by 0xF9 or by taking the lens off; a
    // test can also set it directly. An unplug does not touch it.
    bool connected = false;
    bool answerLensWhenDisconnected = false;

    std::optional<std::array<std::uint8_t, 2>> newAdapterVersion = std::array<std::uint8_t, 2>{0x02, 0x00};
    std::optional<std::array<std::uint8_t, 2>> newLensVersion = std::array<std::uint8_t, 2>{0x02, 0x00};
    AdapterResetBehaviour resetBehaviour;
    // True from an answered firmware command until EOT, a cancel, an unplug or the next valid
    // packet. Blocks outside that time get no answer.
    bool transferMode = false;
    std::uint8_t expectedBlock = 1;
    // Empty until the first block of a part is stored, so nothing can pass as a repeat before
    // that.
    std::optional<std::uint8_t> lastAcceptedBlock;
    std::vector<FirmwarePart> parts;
    int selfResets = 0;
    int completed = 0;

    std::deque<Fault> anyFaults;
    std::map<std::uint8_t, std::deque<Fault>> functionFaults;
    std::deque<Fault> blockFaults;
    std::deque<Fault> eotFaults;

    std::vector<Task> tasks;
    std::uint64_t taskSeq = 0;
    std::thread thread;
};

SimulatedAdapter::Impl::Impl(SimulatedAdapterOptions opts)
    : options(std::move(opts)), tempDir(makeTempDir()), sysfs(tempDir), pacing(options.linePacing) {
    // A negative id in the options means the program's own setting, so that a search for that
    // device finds this adapter.
    const int vendor = options.usbVendor >= 0 ? options.usbVendor : settings::usbVendor;
    const int product = options.usbProduct >= 0 ? options.usbProduct : settings::usbProduct;
    sysfs.addVirtualTty("tty0");
    sysfs.addPlatformTty("ttyS0");
    // Created without a node, as the pty does not exist yet; replugLocked() below makes the node
    // and points it there.
    sysfs.addUsbTty(options.ttyName, vendor, product, "", false);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::lock_guard lock(mutex);
    replugLocked();
}

SimulatedAdapter::Impl::~Impl() {
    // The thread has to be gone before the descriptors it polls are closed and the folder is
    // deleted.
    stop();
    {
        std::lock_guard lock(mutex);
        if (plugged) unplugLocked();
    }
    if (wakeFd >= 0) close(wakeFd);
    std::error_code ec;
    fs::remove_all(tempDir, ec);
}

void SimulatedAdapter::Impl::start() { thread = std::thread([this] { loop(); }); }

// Runs twice in a normal end, from the public destructor and from that of Impl; the second time
// the thread is no longer joinable. The flag is set before wake(), so the woken loop sees it.
void SimulatedAdapter::Impl::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake();
    if (thread.joinable()) thread.join();
}

void SimulatedAdapter::Impl::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd, &one, sizeof one);
}

Clock::duration SimulatedAdapter::Impl::byteTime() const {
    // 10 bits per byte at 115200 baud.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / lineBytesPerSecond));
}

// The caller may be a test thread as well as the loop. wake() makes the loop work out a new
// timeout; otherwise a task due soon would wait for the old one.
void SimulatedAdapter::Impl::scheduleLocked(Clock::time_point due, std::function<void()> run) {
    tasks.push_back(Task{due, taskSeq++, std::move(run)});
    wake();
}

// Each round first runs the due tasks and works out the timeout with the mutex held, then polls
// without it, so tests can change the state in the meantime.
void SimulatedAdapter::Impl::loop() {
    for (;;) {
        int fd;
        int timeoutMs = -1;
        {
            std::unique_lock lock(mutex);
            if (stopping) return;
            // Run what is due, earliest first.
            for (;;) {
                // The time is read again for each task, so one that falls due while another runs
                // is still taken in this round.
                auto now = Clock::now();
                auto it = tasks.end();
                for (auto t = tasks.begin(); t != tasks.end(); ++t) {
                    // The earliest due time wins, then the lower seq. With a comeBackDelay of zero
                    // the unplug and the replug are due together, and seq keeps them in that
                    // order.
                    if (t->due <= now && (it == tasks.end() || t->due < it->due ||
                                          (t->due == it->due && t->seq < it->seq))) {
                        it = t;
                    }
                }
                if (it == tasks.end()) break;
                // Moved out and erased before the call, because a task that schedules another
                // would make the iterator invalid.
                auto run = std::move(it->run);
                tasks.erase(it);
                run();
            }
            if (!tasks.empty()) {
                auto next = tasks.front().due;
                for (const auto& t : tasks) next = std::min(next, t.due);
                // Rounded up: rounding down would let poll return just before the due time and
                // spin with a timeout of 0.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
                timeoutMs = static_cast<int>(std::max<long long>(0, wait));
            }
            fd = inputHeld ? -1 : masterFd;
        }
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] auto r = read(wakeFd, &value, sizeof value);
        }
        if (fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            std::lock_guard lock(mutex);
            // The pty may have been unplugged, replaced or held while poll ran without the mutex,
            // so the descriptor is compared again before it is read.
            if (masterFd == fd && !stopping && !inputHeld) {
                readInputLocked(Clock::now());
            }
        }
    }
}

// Empties the pty. Each chunk is parsed at once, and the loop ends when read has nothing more to
// give.
void SimulatedAdapter::Impl::readInputLocked(Clock::time_point now) {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = read(masterFd, buffer, sizeof buffer);
        if (n > 0) {
            input.insert(input.end(), buffer, buffer + n);
            rawReceived.insert(rawReceived.end(), buffer, buffer + n);
            Clock::time_point availableAt = now;
            if (pacing) {
                // Bytes start when the line is free and take their time on it: at 115200 baud a
                // block of 1029 bytes needs about 89 ms.
                inLineFreeAt = std::max(now, inLineFreeAt) + byteTime() * n;
                availableAt = inLineFreeAt;
            }
            parseInputLocked(availableAt);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) {
            // No slave open at all; the holder prevents this, but never spin on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return;
    }
}

// Takes complete units off the front of input. A packet needs the value of its length field plus 9
// bytes around it, so a command without payload, length 1, is 10 bytes; an incomplete unit stays
// for the next read.
void SimulatedAdapter::Impl::parseInputLocked(Clock::time_point availableAt) {
    while (!input.empty()) {
        const std::uint8_t first = input[0];
        std::size_t need = 1;
        if (first == kStart) {
            if (input.size() < 7) return;
            const std::size_t length = input[4] + 256u * input[5];
            need = length + 9;
        } else if (first == kStx) {
            need = kBlockSize;
        }
        if (input.size() < need) return;
        Bytes unit(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(need));
        // Removed before the handler runs, since a fault in there can unplug the adapter and clear
        // input.
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(need));
        if (first == kStart) {
            handlePacketLocked(unit, availableAt);
        } else if (first == kStx) {
            handleBlockLocked(unit, availableAt);
        } else if (first == kEot) {
            handleEotLocked(unit, availableAt);
        } else if (first == kCan) {
            handleCanLocked(unit, availableAt);
        } else {
            // A byte that starts nothing is recorded on its own and skipped, so the parser finds
            // its way to the next start byte.
            ReceivedItem item;
            item.kind = ReceivedItem::Kind::other;
            item.bytes = unit;
            recordLocked(std::move(item));
        }
    }
}

void SimulatedAdapter::Impl::recordLocked(ReceivedItem item) {
    item.receivedAt = Clock::now();
    received.record(std::move(item));
}

// The queue for the specific occasion goes before anyFaults. times counts the uses left, the entry
// is removed with the last one, and the caller gets a copy.
std::optional<Fault> SimulatedAdapter::Impl::takeFaultLocked(std::deque<Fault>* specific) {
    for (std::deque<Fault>* queue : {specific, &anyFaults}) {
        if (!queue || queue->empty()) continue;
        Fault f = queue->front();
        if (--queue->front().times <= 0) queue->pop_front();
        return f;
    }
    return std::nullopt;
}

// nullopt means no answer. Kinds that only make sense for packets end in default and leave the
// normal reply as it is, for example when queued for a block.
std::optional<Bytes> SimulatedAdapter::Impl::applyByteFault(const Fault& f, const Bytes& normal, bool& unplugNow) {
    switch (f.kind) {
        case Fault::Kind::silence: return std::nullopt;
        case Fault::Kind::nak: return Bytes{kNak};
        case Fault::Kind::can: return Bytes{kCan};
        case Fault::Kind::ack: return Bytes{kAck};
        case Fault::Kind::crcRequest: return Bytes{kCrcRequest};
        case Fault::Kind::raw: return f.raw;
        case Fault::Kind::unplug: unplugNow = true; return std::nullopt;
        default: return normal;
    }
}

std::optional<Bytes> SimulatedAdapter::Impl::applyPacketFault(const Fault& f, const Bytes& normal, std::uint8_t pn,
                                                              std::uint8_t dest, std::uint8_t function,
                                                              bool& unplugNow) {
    // The payload of the normal answer, when it is a packet.
    Bytes payload;
    // The normal answer may be the single byte 0x43, or nothing. Then payload stays empty, and the
    // altered packets are built without data.
    const bool normalIsPacket = normal.size() >= 10 && normal[0] == kStart;
    if (normalIsPacket) payload.assign(normal.begin() + 7, normal.end() - 3);
    switch (f.kind) {
        case Fault::Kind::split: return normal;
        case Fault::Kind::badCrc:
        case Fault::Kind::badCrcHigh: {
            Bytes b = normal;
            // XOR with a value other than zero surely changes the byte. The CRC's low byte is
            // third from the end, its high byte second.
            if (b.size() >= 3) b[b.size() - (f.kind == Fault::Kind::badCrc ? 3 : 2)] ^= 0x5A;
            return b;
        }
        case Fault::Kind::wrongPacketNumber: return makePacket(nextNumber(pn), dest, function, payload);
        case Fault::Kind::packetZero: return makePacket(0, dest, function, payload);
        case Fault::Kind::wrongDestination: return makePacket(pn, dest ^ 1u, function, payload);
        case Fault::Kind::wrongFunction: return makePacket(pn, dest, static_cast<std::uint8_t>(function + 1), payload);
        case Fault::Kind::badEndMarker: {
            Bytes b = normal;
            // The end marker lies outside the CRC, so this packet is wrong in the marker alone.
            if (!b.empty()) b.back() = 0x00;
            return b;
        }
        case Fault::Kind::overCurrent: {
            Bytes b = makePacket(pn, kAdapter, 0xFF, {0x20});
            if (f.corruptCrc) b[b.size() - 3] ^= 0x5A;
            return b;
        }
        case Fault::Kind::commError: return makePacket(pn, dest, 0xFF, {0x00});
        case Fault::Kind::lengthZero: {
            // Without a function byte the packet is 9 bytes long; its CRC is computed properly, so
            // only the length is odd.
            Bytes b{kStart, pn, dest, 0, 0, 0};
            const std::uint16_t crc = Crc::calc(b);
            b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            b.push_back(static_cast<std::uint8_t>(crc >> 8));
            b.push_back(kEnd);
            return b;
        }
        case Fault::Kind::echoUpdateFirmware: return makePacket(pn, dest, 0xFD, payload);
        default: return applyByteFault(f, normal, unplugNow);
    }
}

void SimulatedAdapter::Impl::handlePacketLocked(const Bytes& unit, Clock::time_point availableAt) {
    ReceivedItem item;
    item.kind = ReceivedItem::Kind::packet;
    item.bytes = unit;
    const std::size_t length = unit[4] + 256u * unit[5];
    item.packetNumber = unit[1];
    item.destination = unit[2];
    if (length >= 1) {
        item.function = unit[6];
        item.payload.assign(unit.begin() + 7, unit.begin() + static_cast<std::ptrdiff_t>(6 + length));
    }
    // The 6 header bytes plus length reach to the last payload byte. The end marker counts for
    // crcValid too, so a packet with a wrong one is treated as garbled.
    const std::uint16_t crc = Crc::calc(std::span<const std::uint8_t>(unit.data(), 6 + length));
    item.crcValid = unit[6 + length] == (crc & 0xFF) && unit[7 + length] == (crc >> 8) && unit[8 + length] == kEnd;
    const std::uint8_t pn = item.packetNumber;
    const std::uint8_t dest = item.destination;
    const std::uint8_t function = item.function;
    const Bytes payload = item.payload;
    const bool valid = item.crcValid && length >= 1;
    recordLocked(std::move(item));
    if (!valid) return;  // a garbled command goes unanswered; the host times out and resends

    // A valid command ends a transfer in progress; its part stays in the list, neither ended nor
    // canceled.
    transferMode = false;
    const Bytes commError = makePacket(pn, dest, 0xFF, {0x01});
    const bool lensReachable = connected || answerLensWhenDisconnected;
    Bytes normal;
    bool startsPart = false;
    bool selfReset = false;
    switch (function) {
        case 0xF7: normal = makePacket(pn, dest, function, {static_cast<std::uint8_t>(mounted ? 1 : 0)}); break;
        case 0xF8:
            connected = mounted;
            normal = makePacket(pn, dest, function, {static_cast<std::uint8_t>(mounted ? 1 : 0)});
            break;
        case 0xF9:
            connected = false;
            normal = makePacket(pn, dest, function, {0x01});
            break;
        case 0xFA:
            if (dest == kAdapter) {
                normal = makePacket(pn, dest, function, adapterInfo);
            } else {
                normal = lensReachable ? makePacket(pn, dest, function, lensInfo) : commError;
            }
            break;
        case 0xFB:
            if (dest == kLens && lensReachable) {
                // Kept byte for byte, so a later 0xFC returns what the host wrote, unless
                // adjustReadBack is set to pretend otherwise.
                adjust = payload;
                normal = makePacket(pn, dest, function, {0x01});
            } else {
                normal = commError;
            }
            break;
        case 0xFC:
            normal = dest == kLens && lensReachable ? makePacket(pn, dest, function, adjustReadBack.value_or(adjust))
                                                    : commError;
            break;
        case 0xFD:
            // A firmware command has three outcomes: an unreachable lens gives an error, an
            // adapter command with 0xFF as second payload byte is a self reset, and everything
            // else is invited to send blocks.
            if (dest == kLens && !lensReachable) {
                normal = commError;
            } else if (dest == kAdapter && payload.size() >= 2 && payload[1] == 0xFF) {
                selfReset = true;
                ++selfResets;
                if (resetBehaviour.answerSelfResetWithC) normal = Bytes{kCrcRequest};
            } else {
                normal = Bytes{kCrcRequest};
                startsPart = true;
            }
            break;
        default: normal = commError; break;
    }

    auto fault = takeFaultLocked(&functionFaults[function]);
    bool unplugNow = false;
    std::optional<Bytes> answer = normal;
    if (fault) answer = applyPacketFault(*fault, normal, pn, dest, function, unplugNow);
    if (answer && answer->empty()) answer.reset();
    // The command goes unanswered, and a self reset schedules no return here, so this unplug lasts
    // until a replug comes from elsewhere.
    if (unplugNow) {
        unplugLocked();
        return;
    }
    // The part begins only when the answer is the 0x43. If a fault replaces it, a repeated command
    // from the host starts the part, and no empty one is left behind.
    if (answer && startsPart && *answer == Bytes{kCrcRequest}) {
        FirmwarePart part;
        part.destination = dest;
        part.targetDevice = payload.size() >= 1 ? payload[0] : 0;
        part.targetArea = payload.size() >= 2 ? payload[1] : 0;
        parts.push_back(part);
        transferMode = true;
        expectedBlock = 1;
        lastAcceptedBlock.reset();
    }
    // A delay counts from the later of arrival and now, so it is not swallowed when the thread
    // runs late.
    if (fault) availableAt = std::max(availableAt, Clock::now()) + fault->delay;
    if (answer) answerLocked(*answer, availableAt, fault && fault->kind == Fault::Kind::split ? &*fault : nullptr);
    if (selfReset && resetBehaviour.dropOffAfterSelfReset) {
        // Drop and return are both tasks, so the reply has a chance to leave first; one still
        // waiting at the drop is discarded by its generation.
        const auto dropAt = Clock::now() + resetBehaviour.dropOffDelay;
        scheduleLocked(dropAt, [this] { unplugLocked(); });
        scheduleLocked(dropAt + resetBehaviour.comeBackDelay, [this] { replugLocked(); });
    }
}

void SimulatedAdapter::Impl::handleBlockLocked(const Bytes& unit, Clock::time_point availableAt) {
    ReceivedItem item;
    item.kind = ReceivedItem::Kind::block;
    item.bytes = unit;
    item.blockNumber = unit[1];
    item.blockCompare = unit[2];
    item.blockData.assign(unit.begin() + 3, unit.begin() + 3 + kBlockData);
    // Only the 1024 data bytes are covered, not the number, which has its complement as a check
    // instead: 1 goes with 254.
    const std::uint16_t crc = Crc::calc(item.blockData);
    item.crcValid = unit[1027] == (crc >> 8) && unit[1028] == (crc & 0xFF);
    const bool wellFormed = item.crcValid && static_cast<unsigned>(unit[1]) + unit[2] == 255u;
    const std::uint8_t number = item.blockNumber;
    Bytes data = item.blockData;
    recordLocked(std::move(item));
    if (!transferMode || parts.empty()) return;  // not receiving: stay silent

    enum class Outcome { store, duplicate, reject } outcome = Outcome::reject;
    if (wellFormed && number == expectedBlock) {
        outcome = Outcome::store;
    } else if (wellFormed && lastAcceptedBlock && number == *lastAcceptedBlock) {
        outcome = Outcome::duplicate;  // our ACK was lost: acknowledge again, keep one copy
    }
    const Bytes normal{outcome == Outcome::reject ? kNak : kAck};
    auto fault = takeFaultLocked(&blockFaults);
    bool unplugNow = false;
    std::optional<Bytes> answer = normal;
    if (fault) answer = applyByteFault(*fault, normal, unplugNow);
    if (unplugNow) {
        unplugLocked();
        return;
    }
    // A block is stored only when its ACK is the answer. If a fault turns the ACK into silence or
    // NAK, expectedBlock stays and the host's repeat is stored instead.
    if (answer && *answer == Bytes{kAck} && outcome == Outcome::store) {
        parts.back().blocks.push_back(std::move(data));
        parts.back().blockNumbers.push_back(number);
        lastAcceptedBlock = number;
        expectedBlock = nextNumber(number);
    }
    if (answer && *answer == Bytes{kCan}) {
        parts.back().canceled = true;
        transferMode = false;
    }
    if (fault) availableAt = std::max(availableAt, Clock::now()) + fault->delay;
    if (answer) answerLocked(*answer, availableAt, fault && fault->kind == Fault::Kind::split ? &*fault : nullptr);
}

void SimulatedAdapter::Impl::handleEotLocked(const Bytes& unit, Clock::time_point availableAt) {
    ReceivedItem item;
    item.kind = ReceivedItem::Kind::eot;
    item.bytes = unit;
    recordLocked(std::move(item));
    // An EOT outside a transfer is still acknowledged once a part exists, which serves a host that
    // repeats it; before any part has begun it gets no reply.
    const bool ending = transferMode && !parts.empty();
    if (!ending && parts.empty()) return;
    auto fault = takeFaultLocked(&eotFaults);
    bool unplugNow = false;
    std::optional<Bytes> answer = Bytes{kAck};
    if (fault) answer = applyByteFault(*fault, Bytes{kAck}, unplugNow);
    if (unplugNow) {
        unplugLocked();
        return;
    }
    if (answer && *answer == Bytes{kAck} && ending) {
        FirmwarePart& part = parts.back();
        part.ended = true;
        transferMode = false;
        const bool toAdapter = part.destination == kAdapter;
        // A part without blocks ends but does not count as completed and leaves the version alone.
        if (!part.blocks.empty()) {
            ++completed;
            const auto& version = toAdapter ? newAdapterVersion : newLensVersion;
            Bytes& info = toAdapter ? adapterInfo : lensInfo;
            if (version && info.size() >= 37) {
                info[35] = (*version)[0];
                info[36] = (*version)[1];
            }
        }
        if (toAdapter && resetBehaviour.dropOffAfterTransfer) {
            const auto dropAt = Clock::now() + resetBehaviour.dropOffDelay;
            scheduleLocked(dropAt, [this] { unplugLocked(); });
            scheduleLocked(dropAt + resetBehaviour.comeBackDelay, [this] { replugLocked(); });
        }
    }
    if (fault) availableAt = std::max(availableAt, Clock::now()) + fault->delay;
    if (answer) answerLocked(*answer, availableAt, nullptr);
}

void SimulatedAdapter::Impl::handleCanLocked(const Bytes& unit, Clock::time_point) {
    ReceivedItem item;
    item.kind = ReceivedItem::Kind::can;
    item.bytes = unit;
    recordLocked(std::move(item));
    if (transferMode && !parts.empty()) {
        parts.back().canceled = true;
    }
    transferMode = false;
}

void SimulatedAdapter::Impl::answerLocked(const Bytes& bytes, Clock::time_point availableAt, const Fault* split) {
    // Recorded once and whole, also when the answer is split, delayed or dropped later.
    sent.push_back(bytes);
    std::vector<Bytes> chunks;
    if (split) {
        std::size_t offset = 0;
        // Sizes {3, 4} cut an 11-byte answer into 3, 4 and 4; whatever the list does not cover
        // goes as the last chunk.
        for (std::size_t size : split->chunkSizes) {
            if (offset >= bytes.size()) break;
            const std::size_t n = std::min(size, bytes.size() - offset);
            chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
            offset += n;
        }
        if (offset < bytes.size()) chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
    } else {
        chunks.push_back(bytes);
    }
    const auto now = Clock::now();
    Clock::time_point at = std::max(now, availableAt);
    const auto pause = split ? std::chrono::duration_cast<Clock::duration>(split->chunkPause) : Clock::duration{};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) at += pause;
        if (pacing) {
            // The chunk leaves the line once its last byte is through.
            at = std::max(at, outLineFreeAt) + byteTime() * static_cast<long>(chunks[i].size());
            outLineFreeAt = at;
        }
        // Only the first chunk may be written directly. The rest go through tasks even without a
        // pause, where seq keeps them in order.
        if (at <= now && i == 0) {
            writeLocked(chunks[i]);
        } else {
            const std::uint64_t gen = generation;
            scheduleLocked(at, [this, gen, chunk = chunks[i]] {
                if (generation == gen) writeLocked(chunk);
            });
        }
    }
}

void SimulatedAdapter::Impl::writeLocked(const Bytes& bytes) {
    if (masterFd < 0) return;
    std::size_t offset = 0;
    // The mutex is held here, so a host that does not read must not block the simulator for good:
    // after about 2 seconds the remaining bytes are dropped.
    const auto giveUp = Clock::now() + std::chrono::seconds(2);
    while (offset < bytes.size()) {
        const ssize_t n = write(masterFd, bytes.data() + offset, bytes.size() - offset);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && Clock::now() < giveUp) {
            pollfd p{masterFd, POLLOUT, 0};
            poll(&p, 1, 10);
            continue;
        }
        return;
    }
}

void SimulatedAdapter::Impl::unplugLocked() {
    if (!plugged) return;
    // Closing the master hangs up the slave side, which is how the host can notice the loss.
    close(masterFd);
    if (slaveHolderFd >= 0) close(slaveHolderFd);
    masterFd = -1;
    slaveHolderFd = -1;
    plugged = false;
    // A pty of another test may get the old number: the node must not lead there.
    sysfs.pointDeviceNode(options.ttyName, tempDir + "/unplugged");
    ++generation;
    // Half a unit from the old connection would otherwise be joined to the first bytes of the next
    // one.
    input.clear();
    transferMode = false;
    wake();
}

// Makes a new pty each time, so slavePath may change while the link in dev keeps its name. Called
// while plugged in, it acts as a disconnect followed at once by a return.
void SimulatedAdapter::Impl::replugLocked() {
    if (plugged) unplugLocked();
    termios rawMode{};
    // Raw mode passes the bytes through as they are; otherwise the terminal layer would echo them
    // and interpret control bytes such as 0x04.
    cfmakeraw(&rawMode);
    cfsetispeed(&rawMode, B115200);
    cfsetospeed(&rawMode, B115200);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, &rawMode, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    setCloexecNonblock(master);
    fcntl(slave, F_SETFD, fcntl(slave, F_GETFD) | FD_CLOEXEC);
    char name[128] = {};
    if (ttyname_r(slave, name, sizeof name) != 0) {
        close(master);
        close(slave);
        throw std::runtime_error("ttyname_r failed");
    }
    // The members change only after the pty is open and its name known, so a failure above leaves
    // the adapter unplugged.
    masterFd = master;
    slaveHolderFd = slave;
    slavePath = name;
    sysfs.pointDeviceNode(options.ttyName, slavePath);
    plugged = true;
    ++plugCount;
    ++generation;
    input.clear();
    inLineFreeAt = {};
    outLineFreeAt = {};
    wake();
}

// ---- Public face

SimulatedAdapter::SimulatedAdapter(SimulatedAdapterOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->start();
}

SimulatedAdapter::~SimulatedAdapter() { impl_->stop(); }

std::string SimulatedAdapter::sysfsRoot() const { return impl_->sysfs.sysfsRoot(); }
std::string SimulatedAdapter::devRoot() const { return impl_->sysfs.devRoot(); }
// The same across replugs, since only the link's target changes. Root and name are fixed after
// construction, so no lock is taken.
std::string SimulatedAdapter::devicePath() const { return impl_->sysfs.devRoot() + "/" + impl_->options.ttyName; }
std::string SimulatedAdapter::slavePath() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->slavePath;
}
std::string SimulatedAdapter::tempDir() const { return impl_->tempDir; }

#define VARNIX_SIM_LOCK std::lock_guard lock(impl_->mutex)

void SimulatedAdapter::setAdapterBasicInfo(Bytes payload) { VARNIX_SIM_LOCK; impl_->adapterInfo = std::move(payload); }
Bytes SimulatedAdapter::adapterBasicInfo() const { VARNIX_SIM_LOCK; return impl_->adapterInfo; }
void SimulatedAdapter::setLensBasicInfo(Bytes payload) { VARNIX_SIM_LOCK; impl_->lensInfo = std::move(payload); }
Bytes SimulatedAdapter::lensBasicInfo() const { VARNIX_SIM_LOCK; return impl_->lensInfo; }
void SimulatedAdapter::setAdjustData(Bytes payload) { VARNIX_SIM_LOCK; impl_->adjust = std::move(payload); }
Bytes SimulatedAdapter::adjustData() const { VARNIX_SIM_LOCK; return impl_->adjust; }
void SimulatedAdapter::setAdjustReadBack(std::optional<Bytes> payload) {
    VARNIX_SIM_LOCK;
    impl_->adjustReadBack = std::move(payload);
}
void SimulatedAdapter::setLensMounted(bool mounted) {
    VARNIX_SIM_LOCK;
    impl_->mounted = mounted;
    // Taking the lens off also ends its connection; putting it on does not connect it, that takes
    // function 0xF8 or setLensConnected().
    if (!mounted) impl_->connected = false;
}
bool SimulatedAdapter::lensMounted() const { VARNIX_SIM_LOCK; return impl_->mounted; }
void SimulatedAdapter::setLensConnected(bool connected) { VARNIX_SIM_LOCK; impl_->connected = connected; }
bool SimulatedAdapter::lensConnected() const { VARNIX_SIM_LOCK; return impl_->connected; }
void SimulatedAdapter::setAnswerLensWhenDisconnected(bool answer) {
    VARNIX_SIM_LOCK;
    impl_->answerLensWhenDisconnected = answer;
}

void SimulatedAdapter::setNewAdapterFirmwareVersion(std::optional<std::array<std::uint8_t, 2>> version) {
    VARNIX_SIM_LOCK;
    impl_->newAdapterVersion = version;
}
void SimulatedAdapter::setNewLensFirmwareVersion(std::optional<std::array<std::uint8_t, 2>> version) {
    VARNIX_SIM_LOCK;
    impl_->newLensVersion = version;
}
void SimulatedAdapter::setAdapterResetBehaviour(AdapterResetBehaviour behaviour) {
    VARNIX_SIM_LOCK;
    impl_->resetBehaviour = behaviour;
}
std::vector<SimulatedAdapter::FirmwarePart> SimulatedAdapter::firmwareParts() const { VARNIX_SIM_LOCK; return impl_->parts; }
int SimulatedAdapter::selfResetRequests() const { VARNIX_SIM_LOCK; return impl_->selfResets; }
int SimulatedAdapter::completedTransfers() const { VARNIX_SIM_LOCK; return impl_->completed; }

void SimulatedAdapter::addFault(Fault fault) { VARNIX_SIM_LOCK; impl_->anyFaults.push_back(std::move(fault)); }
void SimulatedAdapter::addFaultFor(FunctionNumber function, Fault fault) {
    VARNIX_SIM_LOCK;
    impl_->functionFaults[raw(function)].push_back(std::move(fault));
}
void SimulatedAdapter::addBlockFault(Fault fault) { VARNIX_SIM_LOCK; impl_->blockFaults.push_back(std::move(fault)); }
void SimulatedAdapter::addEotFault(Fault fault) { VARNIX_SIM_LOCK; impl_->eotFaults.push_back(std::move(fault)); }
void SimulatedAdapter::clearFaults() {
    VARNIX_SIM_LOCK;
    impl_->anyFaults.clear();
    impl_->functionFaults.clear();
    impl_->blockFaults.clear();
    impl_->eotFaults.clear();
}

std::vector<ReceivedItem> SimulatedAdapter::received() const { return impl_->received.snapshot(); }
std::size_t SimulatedAdapter::receivedCount() const { return impl_->received.size(); }
Bytes SimulatedAdapter::functionsReceived() const {
    Bytes out;
    for (const auto& item : impl_->received.snapshot()) {
        if (item.kind == ReceivedItem::Kind::packet) out.push_back(item.function);
    }
    return out;
}
Bytes SimulatedAdapter::rawReceived() const { VARNIX_SIM_LOCK; return impl_->rawReceived; }
std::vector<Bytes> SimulatedAdapter::sent() const { VARNIX_SIM_LOCK; return impl_->sent; }
void SimulatedAdapter::clearReceived() {
    VARNIX_SIM_LOCK;
    impl_->received.clear();
    impl_->rawReceived.clear();
    impl_->sent.clear();
}

bool SimulatedAdapter::waitForReceived(std::size_t count, std::chrono::milliseconds limit) const {
    // The simulator mutex is not taken, as the thread needs it to record what is being waited for.
    return impl_->received.waitFor(count, limit);
}

bool SimulatedAdapter::waitUntil(const std::function<bool(const std::vector<ReceivedItem>&)>& done,
                                 std::chrono::milliseconds limit) const {
    return impl_->received.waitFor(done, limit);
}

void SimulatedAdapter::unplug() { VARNIX_SIM_LOCK; impl_->unplugLocked(); }
void SimulatedAdapter::replug() { VARNIX_SIM_LOCK; impl_->replugLocked(); }
bool SimulatedAdapter::isPlugged() const { VARNIX_SIM_LOCK; return impl_->plugged; }
int SimulatedAdapter::plugCount() const { VARNIX_SIM_LOCK; return impl_->plugCount; }
void SimulatedAdapter::setLinePacing(bool on) { VARNIX_SIM_LOCK; impl_->pacing = on; }
void SimulatedAdapter::setInputHeld(bool held) {
    VARNIX_SIM_LOCK;
    impl_->inputHeld = held;
    // poll chose its descriptors before the change, so it has to be woken to start or stop
    // reading.
    impl_->wake();
}

void SimulatedAdapter::sendRaw(Bytes bytes) {
    VARNIX_SIM_LOCK;
    // Takes the road of an ordinary reply: the bytes are recorded in sent and obey pacing. What is
    // due at once is written on the caller's thread.
    impl_->answerLocked(bytes, Clock::now(), nullptr);
}

#undef VARNIX_SIM_LOCK

}  // namespace varnix::sim
