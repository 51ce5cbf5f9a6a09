#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/error.h"
#include "platform/owned_thread.h"
#include "platform/unique_fd.h"

namespace varnix::platform {

// Receiver of a port's events, all called on the port's reader thread. The port
// may be closed from any callback, but destroyed only from `removed`.
struct SerialPortCallbacks {
    std::function<void(std::span<const std::uint8_t>)> dataReceived;  // one chunk, any length
    std::function<void()> removed;                                    // the device went away; at most once
    std::function<void(int errnoValue)> error;                        // other read errors
};

// A serial port over termios: raw mode, 8 data bits, no flow control (0x11 and
// 0x13 occur in the data), exclusive use (TIOCEXCL and an advisory flock held
// until close: a port another program holds is refused with EBUSY, also for root). A reader thread waits in poll() and
// hands every chunk to the callbacks; closing wakes it through an eventfd, so an
// idle open port costs no CPU.
class SerialPort {
public:
    explicit SerialPort(std::string path);
    ~SerialPort();  // closes and joins the reader
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const std::string& path() const { return path_; }

    // Set before open(); cleared callbacks stop delivery at once.
    void setCallbacks(SerialPortCallbacks callbacks);
    void clearCallbacks();

    void setBaudRate(int baud) { baudRate_ = baud; }
    void setParity(unsigned parity) { parity_ = parity; }       // 0 none, 1 odd, 2 even
    void setStopBits(unsigned stopBits) { stopBits_ = stopBits; }
    void setDataBits(unsigned dataBits) { dataBits_ = dataBits; }

    // Opens the port (nothing to do when it is open); the reason when it could not.
    std::optional<Error> open();
    bool isOpen() const { return open_.load(); }
    // True when an open port was closed.
    bool close();
    // Writes all bytes within the time-out; false when the port is closed,
    // the write fails or the time ran out.
    bool send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

    int lastErrno() const { return lastErrno_.load(); }

private:
    std::optional<Error> failed(int code);
    void readerLoop();
    void reportRemoval();
    bool applySettings(int fd);

    std::string path_;
    int baudRate_ = 115200;
    unsigned parity_ = 0;
    unsigned stopBits_ = 1;
    unsigned dataBits_ = 8;

    std::mutex fdMutex_;  // guards fd_ against close while sending
    UniqueFd fd_;
    UniqueFd wakeFd_;  // an eventfd that wakes the reader for close
    std::atomic<bool> open_{false};
    std::atomic<bool> stopReader_{false};
    std::atomic<bool> removalReported_{false};
    std::atomic<int> lastErrno_{0};
    std::mutex callbackMutex_;
    SerialPortCallbacks callbacks_;
    OwnedThread reader_;
};

// The shared port manager: makes port objects for device paths.
class SerialPortManager {
public:
    static SerialPortManager& shared();
    std::shared_ptr<SerialPort> makePort(const std::string& path) const;
};

}  // namespace varnix::platform
