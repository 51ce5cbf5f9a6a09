/*
 * Runs the serial port against a pseudo-terminal, so no hardware is needed: the test holds the
 * master end and plays the device, while the port opens the slave end by its path. What the port
 * reports goes through callbacks into recorders, on which the tests wait with a time limit. The
 * tests cover line settings, data in both directions, removal of the device, closing and
 * reopening, exclusive use and failed opens.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/recorder.h"

namespace varnix::platform {
namespace {

using namespace std::chrono_literals;

// A pty whose master plays the device.
struct Pty {
    Pty() {
        termios t{};
        // Starts the line raw, so that it neither echoes nor translates bytes.
        cfmakeraw(&t);
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_EQ(openpty(&master, &slave, name, &t, nullptr), 0);
    }
    ~Pty() {
        closeMaster();
        if (slave >= 0) ::close(slave);
    }
    void closeMaster() {
        if (master >= 0) ::close(master);
        // Marks the end as closed, so that the destructor does not close the number again after a
        // test has done so.
        master = -1;
    }
    // May return fewer than n bytes: two seconds without data, a hang-up or an error ends the
    // loop, and the caller's comparison then fails instead of hanging. It may also return more,
    // since it takes whole chunks.
    std::vector<std::uint8_t> readMaster(std::size_t n) {
        std::vector<std::uint8_t> out;
        while (out.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            std::uint8_t b[256];
            const ssize_t got = ::read(master, b, sizeof b);
            if (got <= 0) break;
            out.insert(out.end(), b, b + got);
        }
        return out;
    }
    int master = -1;
    int slave = -1;  // held so that the master sees no hang-up while the port reopens
    char name[128] = {};
};

// What the port reports: every byte received and every removal.
struct Events {
    testsupport::Recorder<std::uint8_t> data;
    testsupport::Recorder<bool> removals;
    // The callbacks keep a pointer to this object, so it has to outlive the port. The tests
    // declare it before the port, which is therefore destroyed first.
    SerialPortCallbacks callbacks() {
        SerialPortCallbacks c;
        c.dataReceived = [this](std::span<const std::uint8_t> chunk) { data.recordAll(chunk.begin(), chunk.end()); };
        c.removed = [this] { removals.record(true); };
        return c;
    }
};

TEST(SerialPort, OpensRawEightBitsWithoutFlowControlAndPassesEveryByte) {
    Pty pty;
    Events events;
    SerialPort port(pty.name);
    port.setCallbacks(events.callbacks());
    ASSERT_EQ(port.open(), std::nullopt);
    EXPECT_TRUE(port.isOpen());

    termios t{};
    // The held slave end is the same tty that the port opened, so it shows the settings now in
    // force.
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // With these flags on, IXON would swallow 0x11 and 0x13, ICRNL would turn 0x0D into 0x0A, and
    // ISIG would take 0x03 as an interrupt.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));

    // XON, XOFF, CR and LF must go through untouched in both directions.
    const std::vector<std::uint8_t> bytes{0x11, 0x13, 0x0D, 0x0A, 0x00, 0xFF, 0x03};
    ASSERT_TRUE(port.send(bytes, 1000ms));
    EXPECT_EQ(pty.readMaster(bytes.size()), bytes);
    ASSERT_EQ(::write(pty.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(events.data.waitFor(bytes.size(), 2s));
    EXPECT_EQ(events.data.snapshot(), bytes);
}

TEST(SerialPort, DeviceGoingAwayIsReportedOnceAndSendsAreRefused) {
    Pty pty;
    Events events;
    SerialPort port(pty.name);
    port.setCallbacks(events.callbacks());
    ASSERT_EQ(port.open(), std::nullopt);
    ::close(pty.slave);
    // Keeps the destructor from closing the number a second time.
    pty.slave = -1;
    // Closing the master hangs up the tty, which the port has to take as the removal of its
    // device.
    pty.closeMaster();
    ASSERT_TRUE(events.removals.waitFor(1, 2s));
    // Leaves time for a second report to arrive before they are counted.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.removals.size(), 1u);
    EXPECT_FALSE(port.isOpen());
    const std::vector<std::uint8_t> one{1};
    EXPECT_FALSE(port.send(one, 100ms));
    EXPECT_FALSE(port.close()) << "nothing open any more";
}

TEST(SerialPort, CloseWakesTheIdleReaderAtOnceAndTheNextOpenerIsNotLockedOut) {
    Pty pty;
    Events events;
    SerialPort port(pty.name);
    port.setCallbacks(events.callbacks());
    ASSERT_EQ(port.open(), std::nullopt);
    // Gives the reader time to settle into its idle wait, the state that close() has to end.
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port.close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(port.isOpen());
    // A close asked for by the owner does not count as a removal.
    EXPECT_EQ(events.removals.size(), 0u);
    ASSERT_EQ(port.open(), std::nullopt);
    const std::vector<std::uint8_t> two{2};
    EXPECT_TRUE(port.send(two, 100ms));
    EXPECT_EQ(pty.readMaster(1), two);
}

TEST(SerialPort, OpenIsExclusiveAndCloseLiftsIt) {
    Pty pty;
    SerialPort port(pty.name);
    ASSERT_EQ(port.open(), std::nullopt);
    // Asked of the tty itself: a privileged test run would pass a second open anyway.
    int exclusive = 0;
    ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    if (geteuid() != 0) {
        SerialPort second(pty.name);
        const auto busy = second.open();
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->code, EBUSY);
    }
    EXPECT_TRUE(port.close());
    // The exclusive flag lasts as long as the tty is held open, and the test's own slave end holds
    // it. The flag is therefore gone only if the port clears it when closing.
    ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

// A second program on the same adapter, root or not: the held port refuses it
// as busy, leaves the holder's exclusive use as it was, and opens once let go.
TEST(SerialPort, SecondOpenerIsRefusedAsBusyUntilTheFirstCloses) {
    Pty pty;
    Events events;
    SerialPort first(pty.name);
    first.setCallbacks(events.callbacks());
    ASSERT_EQ(first.open(), std::nullopt);
    SerialPort second(pty.name);
    // Both objects live in the same process, so the refusal has to work between two opens of one
    // program as well.
    const auto busy = second.open();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->domain, posixErrorDomain);
    EXPECT_EQ(busy->code, EBUSY);
    EXPECT_FALSE(second.isOpen());
    int exclusive = 0;
    ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    // The holder still gets the device's bytes.
    const std::uint8_t byte = 0x5a;
    ASSERT_EQ(::write(pty.master, &byte, 1), 1);
    EXPECT_TRUE(events.data.waitFor([](const auto& data) { return data.size() == 1; }, 2s));

    EXPECT_TRUE(first.close());
    EXPECT_EQ(second.open(), std::nullopt);
    EXPECT_TRUE(second.isOpen());
    SerialPort third(pty.name);
    // The second port is the holder now, so the third is refused in its turn.
    ASSERT_TRUE(third.open());
}

TEST(SerialPort, FailedOpenKeepsTheReason) {
    SerialPort missing("/nonexistent/ttyACM0");
    const auto absent = missing.open();
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->domain, posixErrorDomain);
    EXPECT_EQ(absent->code, ENOENT);
    EXPECT_EQ(absent->failingUrl, "/nonexistent/ttyACM0");
    // The description has to contain the system's own text for the error.
    EXPECT_NE(absent->description.find(std::strerror(ENOENT)), std::string::npos);
    EXPECT_EQ(missing.lastErrno(), ENOENT);
    EXPECT_FALSE(missing.isOpen());
    // /dev/null exists and can be opened but is no terminal, so this open fails for another reason
    // than the missing path above.
    SerialPort notATty("/dev/null");
    const auto noTty = notATty.open();
    ASSERT_TRUE(noTty);
    EXPECT_EQ(noTty->code, ENOTTY);
}

}  // namespace
}  // namespace varnix::platform
