/*
 * Carries bytes both ways over a raw-mode tty: send() writes on the caller's thread under
 * fdMutex_, while a reader thread polls and passes chunks to the callbacks. open() prepares both
 * descriptors in locals, publishes them under fdMutex_ and only then starts the reader. close()
 * raises stopReader_, wakes the reader, joins it and only then closes the descriptors, so the
 * reader can use plain copies of their numbers without a lock. After a removal the port counts as
 * closed but still holds its descriptors and thread, which the next open(), close() or the
 * destructor clears up.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace varnix::platform {
namespace {

// A rate outside the list is not an error: 250000, for example, silently becomes B115200.
speed_t speedFor(int baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B115200;
    }
}

// Read errors that mean the device is gone. They end the reader, while other errors only go to the
// error callback and reading goes on.
bool isRemovalErrno(int e) { return e == EIO || e == ENXIO || e == ENODEV; }

}  // namespace

SerialPort::SerialPort(std::string path) : path_(std::move(path)) {}

SerialPort::~SerialPort() {
    clearCallbacks();
    close();
    if (reader_.holdsThread()) {
        // Destroyed from its own removal callback: the reader touches nothing after it.
        reader_.joinOrDetach();
        std::lock_guard lock(fdMutex_);
        fd_.reset();
        wakeFd_.reset();
    }
}

void SerialPort::setCallbacks(SerialPortCallbacks callbacks) {
    std::lock_guard lock(callbackMutex_);
    callbacks_ = std::move(callbacks);
}

void SerialPort::clearCallbacks() {
    std::lock_guard lock(callbackMutex_);
    callbacks_ = {};
}

// Starts from the tty's current settings and changes only what is needed. On false, errno still
// holds the reason, which open() picks up.
bool SerialPort::applySettings(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // The size and parity bits must be cleared first because the lines below only OR bits in. With
    // 7 data bits, parity 2 and 2 stop bits the result is CS7 | PARENB | CSTOPB.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    switch (dataBits_) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
    }
    if (parity_ == 1) tio.c_cflag |= PARENB | PARODD;
    if (parity_ == 2) tio.c_cflag |= PARENB;
    if (stopBits_ == 2) tio.c_cflag |= CSTOPB;
    // With both at zero a read never waits for bytes. The waiting is done in poll() instead, where
    // the eventfd can interrupt it.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speedFor(baudRate_));
    cfsetospeed(&tio, speedFor(baudRate_));
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return false;
    }
    // Drops bytes queued in either direction before these settings applied, so the first chunk is
    // not left over from earlier use.
    tcflush(fd, TCIOFLUSH);
    return true;
}

std::optional<Error> SerialPort::failed(int code) {
    lastErrno_.store(code);
    return posixError(code, "Could not open", path_);
}

std::optional<Error> SerialPort::open() {
    if (open_.load()) {
        return std::nullopt;
    }
    if (fd_.valid() || reader_.holdsThread()) {
        close();  // what is left of an earlier opening that ended in a removal
    }
    // O_NOCTTY keeps the tty from becoming the controlling terminal. O_NONBLOCK avoids waiting for
    // a carrier here and makes a full output queue return EAGAIN, on which the time-out in send()
    // depends. O_CLOEXEC keeps the descriptor, and the lock that goes with it, out of programs
    // started later.
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return failed(errno);
    }
    // TIOCEXCL does not stop root, so a second program would share the port and
    // take the first one's replies. The advisory lock does, for every opener that
    // takes it; it goes with the descriptor. Refused before TIOCEXCL, so the
    // holder's exclusive flag is left alone.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        return failed(failure == EWOULDBLOCK ? EBUSY : failure);
    }
    if (ioctl(fd.get(), TIOCEXCL) != 0 || !applySettings(fd.get())) {
        // Saved first, since the ioctl below may overwrite errno.
        const int failure = errno;
        ioctl(fd.get(), TIOCNXCL);  // a tty kept open elsewhere would stay locked for the next opener
        return failed(failure);
    }
    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) {
        const int failure = errno;
        ioctl(fd.get(), TIOCNXCL);
        return failed(failure);
    }
    {
        // Reached only when every step succeeded; until here an early return closes the local
        // descriptors and leaves the members untouched.
        std::lock_guard lock(fdMutex_);
        fd_ = std::move(fd);
        wakeFd_ = std::move(wake);
    }
    // The flags must be reset before the thread starts: a stopReader_ left true by an earlier
    // close() would end the loop at once, and an old removalReported_ would swallow the next
    // removal.
    lastErrno_.store(0);
    stopReader_.store(false);
    removalReported_.store(false);
    open_.store(true);
    reader_.start([this] { readerLoop(); });
    return std::nullopt;
}

bool SerialPort::close() {
    const bool wasOpen = open_.exchange(false);
    stopReader_.store(true);
    {
        // send() holds this mutex for its whole write, so close() can wait here until a running
        // send() finishes or times out.
        std::lock_guard lock(fdMutex_);
        if (wakeFd_.valid()) {
            // An eventfd takes an 8-byte value. The reader never reads it back, so the wake-up
            // stays pending even when it is written before the reader reaches poll().
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wakeFd_.get(), &one, sizeof one);
        }
    }
    // A callback that closes the port runs on the reader itself, and a thread cannot join itself.
    const bool onReader = reader_.isCurrentThread();
    if (!onReader) {
        reader_.join();
    }
    if (onReader) {
        // The reader ends right after this callback returns; the descriptors go with the object.
        return wasOpen;
    }
    // Locked again only after the join: the reader takes fdMutex_ when it starts, and a callback
    // may call send(), so joining with the mutex held could deadlock.
    std::lock_guard lock(fdMutex_);
    if (fd_.valid()) {
        ioctl(fd_.get(), TIOCNXCL);  // the next opener must not find the port still exclusive
        fd_.reset();
    }
    wakeFd_.reset();
    return wasOpen;
}

// Holding the mutex throughout keeps concurrent sends from mixing their bytes. When it returns
// false, part of the data may already have been written. An empty span on an open port succeeds at
// once.
bool SerialPort::send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    std::lock_guard lock(fdMutex_);
    if (!open_.load() || !fd_.valid()) {
        return false;
    }
    // One deadline covers all partial writes: with a time-out of 100 ms and 30 ms used, the next
    // poll() waits 70 ms at most.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::write(fd_.get(), bytes.data() + offset, bytes.size() - offset);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            lastErrno_.store(errno);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            lastErrno_.store(ETIMEDOUT);
            return false;
        }
        pollfd p{fd_.get(), POLLOUT, 0};
        // The result is not needed, because the next write() shows whether there is room, an error
        // or still EAGAIN, and the deadline is checked again after that.
        poll(&p, 1, static_cast<int>(left.count()));
    }
    return true;
}

// Runs on the reader thread. open_ drops before the callback is called, so isOpen() and send()
// already see a closed port inside it, and a close() from there returns false.
void SerialPort::reportRemoval() {
    if (removalReported_.exchange(true)) {
        return;
    }
    open_.store(false);
    std::function<void()> removed;
    {
        // Copied and then called without the lock, so that the callback can itself set or clear
        // the callbacks without deadlocking.
        std::lock_guard lock(callbackMutex_);
        removed = callbacks_.removed;
    }
    if (removed) removed();
}

// Each reportRemoval() is followed directly by a return, because the callback may have destroyed
// the port and no member may be touched afterwards.
void SerialPort::readerLoop() {
    int fd;
    int wake;
    {
        std::lock_guard lock(fdMutex_);
        fd = fd_.get();
        wake = wakeFd_.get();
    }
    std::uint8_t buffer[4096];
    while (!stopReader_.load()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            reportRemoval();
            return;
        }
        // Checked before the data, so bytes that arrive together with a close are not delivered.
        if (stopReader_.load() || (fds[1].revents & POLLIN)) {
            return;
        }
        // Handled before the hang-up flags, so that bytes still queued when the device disappears
        // are delivered first.
        if (fds[0].revents & POLLIN) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                std::function<void(std::span<const std::uint8_t>)> deliver;
                {
                    std::lock_guard lock(callbackMutex_);
                    deliver = callbacks_.dataReceived;
                }
                if (deliver) deliver(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
                continue;
            }
            if (got == 0 || isRemovalErrno(errno)) {
                // A hung-up tty reads as end of file.
                reportRemoval();
                return;
            }
            if (errno != EAGAIN && errno != EINTR) {
                std::function<void(int)> error;
                const int e = errno;
                {
                    std::lock_guard lock(callbackMutex_);
                    error = callbacks_.error;
                }
                if (error) error(e);
            }
            continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            reportRemoval();
            return;
        }
    }
}

SerialPortManager& SerialPortManager::shared() {
    static SerialPortManager manager;
    return manager;
}

// The manager keeps no reference: the port arrives unopened and lives as long as the caller's
// pointers to it.
std::shared_ptr<SerialPort> SerialPortManager::makePort(const std::string& path) const {
    return std::make_shared<SerialPort>(path);
}

}  // namespace varnix::platform
