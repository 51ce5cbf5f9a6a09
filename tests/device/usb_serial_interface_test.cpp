/*
 * Checks the serial link against a simulated adapter on a pseudo-terminal: framing, numbering,
 * reply checks, resends, firmware blocks, removal, and opening and closing. The fixture opens the
 * simulator's port; a test queues faults on the simulator, sends through the link, and then
 * compares the reports, the bytes the simulator received and the log lines. Reports arrive on the
 * link's own threads, so tests wait for a number of recorded events before they read them. Faults
 * must be queued before the send they are meant for. Waits are shortened by a scoped timing
 * record, and the expected durations in the tests follow from it.
 */
#include "device/usb_serial_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/crc.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/recorder.h"
#include "tests/support/fast_timing.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using sim::Fault;
using sim::ReceivedItem;
using Kind = Fault::Kind;

// Every call the link makes, in order.
class RecordingDelegate : public UsbSerialDelegate {
public:
    // Only the field that belongs to the type carries a value; the others keep their defaults, so
    // a test checks type first.
    struct Event {
        enum class Type { receive, result, error, removed } type;
        CommDataFormat record;
        ResponseCode result = ResponseCode::ack;
        UsbSerialErrorCode error = UsbSerialErrorCode::none;
    };

    void usbSerialReceive(const CommDataFormat& recvData) override { push({Event::Type::receive, recvData, {}, {}}); }
    void usbSerialReceiveResult(ResponseCode code) override { push({Event::Type::result, {}, code, {}}); }
    void usbSerialReceiveError(UsbSerialErrorCode code) override { push({Event::Type::error, {}, {}, code}); }
    void usbSerialRemoved() override { push({Event::Type::removed, {}, {}, {}}); }

    // The count n runs from the last clear(), not from this call, so a caller adds the events it
    // already has.
    bool waitForEvents(std::size_t n, std::chrono::milliseconds limit = 5s) { return events_.waitFor(n, limit); }
    std::vector<Event> events() { return events_.snapshot(); }
    void clear() { events_.clear(); }

private:
    void push(Event e) { events_.record(std::move(e)); }
    testsupport::Recorder<Event> events_;
};

using Type = RecordingDelegate::Event::Type;

// 2 ms ticks: a reply times out after 400 ms.
platform::Timing fastTiming() { return testsupport::fastTiming(0.02); }

// Sets function, destination and data only. The packet number, length, CRC and end marker seen on
// the wire are added by the link.
CommDataFormat command(FunctionNumber f, DestinationMachine d, Bytes data = {}) {
    CommDataFormat p;
    p.funcNumber = raw(f);
    p.destination = raw(d);
    p.data = std::move(data);
    return p;
}

// Completes an expected command packet: CRC low byte, CRC high byte, then the end marker 0xF0. The
// CRC is computed before anything is appended, so it covers just the bytes passed in, the leading
// 0x0F included.
Bytes withCrcLowHigh(Bytes b) {
    const std::uint16_t crc = Crc::calc(b);
    b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    b.push_back(0xF0);
    return b;
}

// The simulator also records firmware blocks and one-byte codes; this keeps the command packets,
// in order of arrival.
std::vector<ReceivedItem> packetsOf(const std::vector<ReceivedItem>& items) {
    std::vector<ReceivedItem> out;
    for (const auto& i : items) {
        if (i.kind == ReceivedItem::Kind::packet) out.push_back(i);
    }
    return out;
}

// Starts each test with an open port, no lens connected by the fixture, and the recording delegate
// in place. The helpers wait for reports, so a test body reads mostly as send and compare.
class UsbSerialInterfaceTest : public ::testing::Test {
protected:
    // The device roots are redirected before the search, so findPort looks in the simulator's
    // folders and not at the machine's real ports. The path check makes sure the simulator's node
    // is the one that gets opened.
    void SetUp() override {
        link.setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        link.setDelegate(delegate);
        std::string path;
        ASSERT_TRUE(link.findPort(path));
        ASSERT_EQ(path, sim.devicePath());
        ASSERT_TRUE(link.portOpen(path));
    }

    // Sends and waits for the one report that ends the exchange.
    RecordingDelegate::Event exchange(const CommDataFormat& p, ReSendCountParam r = ReSendCountParam::max) {
        // Counted before the send, because the reply can be recorded before sendCommand has even
        // returned.
        const std::size_t before = delegate->events().size();
        EXPECT_EQ(link.sendCommand(p, r), UsbSendErrorCode::success);
        EXPECT_TRUE(delegate->waitForEvents(before + 1));
        auto events = delegate->events();
        // If no report came within the limit, a removed event is returned instead of reading past
        // the end; it carries neither an error nor a record, so the caller's checks fail.
        return events.size() > before ? events[before] : RecordingDelegate::Event{Type::removed, {}, {}, {}};
    }

    void startTransfer() {
        sim.setLensConnected(true);
        // Uses packet number 1 and must be answered by 'C'. The command packet stays in the
        // simulator's received list, which is why later tests filter for blocks.
        auto e = exchange(command(FunctionNumber::updateFirmware, DestinationMachine::lens, {0, 0}));
        ASSERT_EQ(e.type, Type::result);
        ASSERT_EQ(e.result, ResponseCode::crcRequest);
        // Afterwards the first block's report is event number 1 again.
        delegate->clear();
    }

    // Gives a late second report the chance to show up.
    void settle() { std::this_thread::sleep_for(50ms); }

    // The order of these members matters. The timing is in force before the simulator and the link
    // are built, and is restored after they are gone; the link is also destroyed before the
    // simulator it talks to.
    platform::ScopedTiming timing{fastTiming()};
    LogCapture log;
    sim::SimulatedAdapter sim;
    UsbSerialInterface link;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// The second number is the complement of the first: block 1 gets 254 (0xFE), and the two add up to
// 255.
CommFirmwareFormat blockOf(std::uint8_t number, Bytes data) {
    CommFirmwareFormat b;
    b.blockNumber = number;
    b.blockCompare = static_cast<std::uint8_t>(255 - number);
    b.fwData = std::move(data);
    return b;
}

// Builds a full-size block whose first `used` bytes follow a pattern and whose rest is the fill
// byte. Byte i is i * 7 + 1 modulo 256, so the data starts 1, 8, 15 and byte 99 is 182. `used`
// must not exceed firmwareBlockDataSize, as the loop does not check it.
Bytes filledBlockData(std::size_t used) {
    Bytes data(firmwareBlockDataSize, firmwareBlockFill);
    for (std::size_t i = 0; i < used; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return data;
}

// ---- Framing and numbering

TEST_F(UsbSerialInterfaceTest, FramesGetBasicInfoToLensAndReqLensConnectByteForByte) {
    // Two commands in a row, one to each destination, so that numbering, destination and the
    // length field can all be compared as raw bytes.
    sim.setLensConnected(true);
    auto info = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::lens));
    auto connect = exchange(command(FunctionNumber::reqLensConnect, DestinationMachine::adapter, {0}));
    ASSERT_EQ(info.type, Type::receive);
    ASSERT_EQ(connect.type, Type::receive);

    const auto packets = packetsOf(sim.received());
    ASSERT_EQ(packets.size(), 2u);
    // After 0x0F come packet number 1 and destination 0 for the lens; the length 0x01 0x00 is low
    // byte first and counts the function byte 0xFA. Seven bytes plus CRC and end marker make 10.
    EXPECT_EQ(packets[0].bytes, withCrcLowHigh({0x0F, 0x01, 0x00, 0x00, 0x01, 0x00, 0xFA}));
    EXPECT_EQ(packets[0].bytes.size(), 10u);
    // Packet number 2 to destination 1, the adapter. One data byte raises the length to 2:
    // function 0xF8 and the data byte 0x00.
    EXPECT_EQ(packets[1].bytes, withCrcLowHigh({0x0F, 0x02, 0x01, 0x00, 0x02, 0x00, 0xF8, 0x00}));

    // The reply record carries the packet's fields in wire order.
    const Bytes lensInfo = sim.lensBasicInfo();
    EXPECT_EQ(info.record.packetNumber, 1);
    EXPECT_EQ(info.record.destination, 0);
    EXPECT_EQ(info.record.funcNumber, 0xFA);
    EXPECT_EQ(info.record.data, lensInfo);
    // The length field is one more than the data size because the function byte is counted too.
    EXPECT_EQ(info.record.commandLength[0], static_cast<std::uint8_t>((lensInfo.size() + 1) & 0xFF));
    EXPECT_EQ(info.record.commandLength[1], static_cast<std::uint8_t>((lensInfo.size() + 1) >> 8));
    const Bytes reply = sim.sent()[0];
    // The packet ends with CRC low, CRC high and the end marker, so the CRC sits at the third and
    // second places from the end.
    EXPECT_EQ(info.record.crc[0], reply[reply.size() - 3]);
    EXPECT_EQ(info.record.crc[1], reply[reply.size() - 2]);
    EXPECT_TRUE(info.record.toLensBasicInfo().has_value());
    EXPECT_EQ(connect.record.data, Bytes{1});
    EXPECT_TRUE(log.contains("[USB] Send Command Get Basic Info"));
    EXPECT_TRUE(log.contains("[USB] Recv Response Req Lens Connect"));
}

TEST_F(UsbSerialInterfaceTest, PacketNumbersRunFrom1To255ThenStartAgainAt1) {
    // 256 exchanges are the fewest that show the wrap: the 255th packet carries 255 and the 256th
    // carries 1, so 0 is skipped.
    for (int i = 1; i <= 256; ++i) {
        auto e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter));
        ASSERT_EQ(e.type, Type::receive) << "command " << i;
    }
    const auto packets = packetsOf(sim.received());
    ASSERT_EQ(packets.size(), 256u);
    EXPECT_EQ(packets[0].packetNumber, 1);
    EXPECT_EQ(packets[254].packetNumber, 255);
    EXPECT_EQ(packets[255].packetNumber, 1);
    EXPECT_EQ(link.packetNumber(), 1);
}

TEST_F(UsbSerialInterfaceTest, RefusedSendDoesNotUseUpItsNumber) {
    ASSERT_EQ(exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter)).type, Type::receive);
    // With the simulator not reading, the pty fills up and the write cannot finish in time.
    platform::Timing t = fastTiming();
    // A write that is not finished after 30 ms fails. The shorter limit lasts until the end of
    // this test, when shortWrites puts the earlier timing back.
    t.serialRequestTimeout = 30ms;
    platform::ScopedTiming shortWrites(t);
    sim.setInputHeld(true);
    link.sendCommandNotWait(Bytes(200000, 0x02));  // read later as whole (bad) blocks
    EXPECT_EQ(link.sendCommand(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter, Bytes(60000, 1)),
                               ReSendCountParam::max),
              UsbSendErrorCode::sendFailed);
    // A failed send must leave nothing behind: no wait, no stored bytes for a resend, and the
    // number still at 1 from the first exchange, so the next command can take 2.
    EXPECT_FALSE(link.isResponseWaiting());
    EXPECT_TRUE(link.sendBuffer().empty());
    EXPECT_EQ(link.packetNumber(), 1);
    sim.setInputHeld(false);
    sim.addFault(Fault::of(Kind::silence));  // whatever the filler looks like, stay quiet
    std::this_thread::sleep_for(100ms);
}

TEST_F(UsbSerialInterfaceTest, SendsAreRefusedWhileAReplyIsAwaited) {
    // Without an answer the link stays in its wait for the whole time-out, long enough to try the
    // other sends. Resends are off, so the time-out report comes after one wait.
    sim.addFault(Fault::of(Kind::silence));
    ASSERT_EQ(link.sendCommand(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter),
                               ReSendCountParam::none),
              UsbSendErrorCode::success);
    EXPECT_EQ(link.sendCommand(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter),
                               ReSendCountParam::none),
              UsbSendErrorCode::responseWaiting);
    EXPECT_EQ(link.sendData({0x04}), UsbSendErrorCode::responseWaiting);
    link.sendCommandNotWait({0x18});  // not sent while waiting
    ASSERT_TRUE(delegate->waitForEvents(1));
    EXPECT_EQ(delegate->events()[0].error, UsbSerialErrorCode::timeout);
    // Just the first command reached the simulator; the refused ones were not queued for later
    // either.
    EXPECT_EQ(sim.received().size(), 1u);
    // Asked after the wait has ended, so the refusal is about the empty data and not about a
    // pending reply.
    EXPECT_EQ(link.sendData({}), UsbSendErrorCode::noData);
}

// ---- Gathering chunks

TEST_F(UsbSerialInterfaceTest, ReplyInThreeChunksIsAcceptedOnceCompleteAndEachChunkRestartsTheWait) {
    // Each pause is shorter than the 400 ms reply time-out, all of them together longer.
    sim.addFault(Fault::splitInto({3, 4}, 250ms));
    // The two pauses add up to 500 ms, beyond the 400 ms limit, so the exchange succeeds without a
    // resend only if each chunk starts the wait anew.
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::receive);
    EXPECT_EQ(e.record.data, sim.adapterBasicInfo());
    EXPECT_EQ(packetsOf(sim.received()).size(), 1u) << "no resend";
    EXPECT_EQ(log.count("[USB] Timeout"), 0u);
    // Catches a chunk being reported on its own or the reply being reported twice.
    settle();
    EXPECT_EQ(delegate->events().size(), 1u);
}

TEST_F(UsbSerialInterfaceTest, BytesArrivingWhileNothingIsAwaitedAreDropped) {
    // These bytes look like the start of a packet. Were they kept, they would stand in front of
    // the next reply and spoil it.
    sim.sendRaw({0x0F, 0x01, 0x01});
    // Waits up to 500 ms for the drop to be logged. Sending earlier would turn the stray bytes
    // into part of an awaited reply.
    for (int i = 0; i < 100 && !log.contains("[USB] Recv not wait"); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(log.contains("[USB] Recv not wait"));
    EXPECT_EQ(exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter)).type, Type::receive);
}

// ---- Reply checks

struct ResentFault {
    // What the simulator does wrong in its reply.
    Kind kind;
    // The error the delegate gets once the resends are used up.
    UsbSerialErrorCode reported;
    // The log text after the "[USB] " prefix, written once for each bad reply.
    const char* line;
};

// Runs the same resend check for each row of the table below, on a fresh fixture.
class ResentReplyTest : public UsbSerialInterfaceTest, public ::testing::WithParamInterface<ResentFault> {};

// With ReSendCountParam::max a command goes out four times, the first send and three resends, so
// four faults are needed to reach the error report.
TEST_P(ResentReplyTest, IsResentWithIdenticalBytesAndReportedAfterTheFourthFailure) {
    const auto param = GetParam();
    sim.addFault(Fault::of(param.kind, 4));
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::error);
    EXPECT_EQ(e.error, param.reported);
    const auto packets = packetsOf(sim.received());
    ASSERT_EQ(packets.size(), 4u);
    // A resend repeats the stored bytes, packet number included; a new number would make it a
    // different command.
    for (const auto& p : packets) EXPECT_EQ(p.bytes, packets[0].bytes);
    EXPECT_EQ(log.count(std::string("[USB] ") + param.line), 4u);
    EXPECT_EQ(log.count("[USB] Retry"), 3u);
    EXPECT_TRUE(log.contains("[USB] ResponseError : " + std::to_string(raw(param.reported))));
    settle();
    // The three failures before the last must not be reported to the delegate.
    EXPECT_EQ(delegate->events().size(), 1u);
}

// The low and high CRC bytes are checked separately and share one error code but not one log line.
// A Comm Error reply without over-current carries another function number than the command, so it
// ends as functionNumberError, like wrongFunction.
INSTANTIATE_TEST_SUITE_P(
    Faults, ResentReplyTest,
    ::testing::Values(ResentFault{Kind::badCrc, UsbSerialErrorCode::crcError, "Error crc check 1"},
                      ResentFault{Kind::badCrcHigh, UsbSerialErrorCode::crcError, "Error crc check 2"},
                      ResentFault{Kind::wrongDestination, UsbSerialErrorCode::destinationError, "Error destination"},
                      ResentFault{Kind::wrongFunction, UsbSerialErrorCode::functionNumberError,
                                  "Error function number"},
                      ResentFault{Kind::commError, UsbSerialErrorCode::functionNumberError, "Error function number"},
                      ResentFault{Kind::packetZero, UsbSerialErrorCode::packetZero, "Error packet zero"},
                      ResentFault{Kind::badEndMarker, UsbSerialErrorCode::formatError, "Error end mark"},
                      ResentFault{Kind::lengthZero, UsbSerialErrorCode::formatError, "Error length"}));

TEST_F(UsbSerialInterfaceTest, OneBadReplyIsResentAndTheGoodOneAccepted) {
    sim.addFault(Fault::of(Kind::commError));  // Comm Error without the over-current bit
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::receive);
    EXPECT_EQ(packetsOf(sim.received()).size(), 2u);
    // The last error is kept after the good reply is accepted; success does not set it back to
    // none.
    EXPECT_EQ(link.responseErrorCode(), UsbSerialErrorCode::functionNumberError);
}

// Since the length counts the function byte, 0 is impossible in a valid packet, and taking one off
// for the data size would give -1. The reply has to be rejected before its data is cut out.
TEST_F(UsbSerialInterfaceTest, ReplyWithLengthZeroIsResentNeverReadBackwards) {
    sim.addFault(Fault::of(Kind::lengthZero));
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::receive);
    EXPECT_EQ(e.record.data, sim.adapterBasicInfo());
    EXPECT_EQ(link.responseErrorCode(), UsbSerialErrorCode::formatError);
    EXPECT_TRUE(log.contains("[USB] Error length"));
}

// Over-current is the exception to the resend rule: it is reported after the first reply although
// resends are allowed. The second round damages the CRC as well and must give over-current, not
// crcError.
TEST_F(UsbSerialInterfaceTest, OverCurrentIsReportedAtOnceEvenWithABadCrc) {
    for (bool corrupt : {false, true}) {
        Fault f = Fault::of(Kind::overCurrent);
        f.corruptCrc = corrupt;
        sim.addFault(f);
        // Packets and events are counted per round, so both lists are emptied; the log is not,
        // hence the counts of 2 after the loop.
        sim.clearReceived();
        delegate->clear();
        auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::lens));
        ASSERT_EQ(e.type, Type::error);
        EXPECT_EQ(e.error, UsbSerialErrorCode::overCurrent);
        EXPECT_EQ(packetsOf(sim.received()).size(), 1u) << "no resend";
        settle();
        EXPECT_EQ(delegate->events().size(), 1u);
    }
    EXPECT_EQ(log.count("[USB] Error overcurrent"), 2u);
    EXPECT_EQ(log.count("[USB] ResponseError : 11"), 2u);
}

// A reply with the wrong number does not end the wait, unlike a bad CRC. Each of the four sends
// therefore runs into its time-out, which is why both log lines appear four times.
TEST_F(UsbSerialInterfaceTest, WrongPacketNumberIsDroppedAndTheFinalReportCarriesIt) {
    sim.addFault(Fault::of(Kind::wrongPacketNumber, 4));
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::error);
    // The reason noted when the reply was dropped wins over the time-out that finally ended the
    // exchange.
    EXPECT_EQ(e.error, UsbSerialErrorCode::packetNumberError);
    EXPECT_EQ(packetsOf(sim.received()).size(), 4u);
    EXPECT_EQ(log.count("[USB] Error packet number"), 4u);
    EXPECT_EQ(log.count("[USB] Timeout"), 4u);
    EXPECT_TRUE(log.contains("[USB] ResponseError : 7"));
}

TEST_F(UsbSerialInterfaceTest, WrongPacketNumberFollowedByTheRightReplyIsAccepted) {
    Fault f = Fault::of(Kind::wrongPacketNumber);
    sim.addFault(f);
    // The dropped reply leaves the wait running; the timer's resend then gets the right one.
    auto e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::receive);
    EXPECT_EQ(log.count("[USB] Destruction"), 1u);
}

// Update Firmware is answered by the single byte 'C'. A packet that merely repeats the command
// must not count as consent to start sending blocks.
TEST_F(UsbSerialInterfaceTest, EchoedUpdateFirmwareIsRejectedAndTheCommandResent) {
    sim.setLensConnected(true);
    sim.addFault(Fault::of(Kind::echoUpdateFirmware));
    auto e = exchange(command(FunctionNumber::updateFirmware, DestinationMachine::lens, {0, 0}));
    ASSERT_EQ(e.type, Type::result);
    EXPECT_EQ(e.result, ResponseCode::crcRequest);
    EXPECT_TRUE(log.contains("[USB] Error update firmware"));
    const auto packets = packetsOf(sim.received());
    // One command for the echo and one resend, which is answered with 'C'.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].bytes, packets[1].bytes);
}

// Four waits of 400 ms take about 1.6 s, well inside the 5 s that exchange allows for the report.
TEST_F(UsbSerialInterfaceTest, NoAnswerIsResentThreeTimesThenReportedAsTimeout) {
    sim.addFault(Fault::of(Kind::silence, 4));
    auto e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::error);
    EXPECT_EQ(e.error, UsbSerialErrorCode::timeout);
    EXPECT_EQ(packetsOf(sim.received()).size(), 4u);
    // With `none` a command goes out once.
    sim.clearReceived();
    sim.addFault(Fault::of(Kind::silence));
    // The second part queues one silence only, as a single send is expected. A further send would
    // be answered and would show up as a second packet.
    e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter), ReSendCountParam::none);
    EXPECT_EQ(e.error, UsbSerialErrorCode::timeout);
    EXPECT_EQ(packetsOf(sim.received()).size(), 1u);
}

TEST_F(UsbSerialInterfaceTest, TimeoutRacingAnAcceptedReplyEndsEachSendWithOneReport) {
    // Replies delayed right around the 400 ms time-out: either the reply or the
    // resend wins, but every send ends with exactly one report.
    const int rounds = 8;
    // The delays run from 396 to 403 ms, four below the limit and four from the limit on, so that
    // both outcomes of the race get a chance.
    for (int i = 0; i < rounds; ++i) {
        Fault f = Fault::of(Kind::split);
        f.delay = std::chrono::milliseconds(396 + i);
        sim.addFault(f);
        auto e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter));
        // Always a receive: if the timer wins, the resend is allowed and gets its own answer.
        EXPECT_EQ(e.type, Type::receive);
        // A late answer to a resend must not turn into a second report.
        std::this_thread::sleep_for(30ms);
    }
    settle();
    // Counts over all rounds: a doubled report in any of them would push the total above 8.
    EXPECT_EQ(delegate->events().size(), static_cast<std::size_t>(rounds));
}

TEST_F(UsbSerialInterfaceTest, InputDroppedBeforeTheTimerTookTheArmingStillGetsTheFullWait) {
    // 10 ms ticks: a stray answer comes in well before the tick that takes the new arming.
    platform::ScopedTiming slowerTicks(platform::scaledTiming(0.1));
    // Closing ends the old timer thread, so the reopened port gets one that starts under the
    // slower ticks.
    link.portClose();
    ASSERT_TRUE(link.portOpen(sim.devicePath()));
    // An expiry leaves the timer's count at its maximum.
    sim.addFault(Fault::of(Kind::silence));
    // This time-out is the setup, not the check: it leaves the count at its maximum, where a wait
    // that failed to start from zero would expire at once.
    auto e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter), ReSendCountParam::none);
    ASSERT_EQ(e.error, UsbSerialErrorCode::timeout);

    sim.addFault(Fault::of(Kind::crcRequest));  // dropped: 'C' does not answer a command packet
    // Taken before the send, so the measured span cannot come out shorter than the wait itself.
    const auto sentAt = std::chrono::steady_clock::now();
    e = exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter), ReSendCountParam::none);
    // With no resend allowed, the end of the wait is reported at once, and with the dropped answer
    // as its reason instead of timeout.
    EXPECT_EQ(e.error, UsbSerialErrorCode::unexpectedReply);
    // Going on from the old count would have expired at the next tick; the wait is 2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - sentAt, 1s);
}

// ---- Firmware blocks and one-byte answers

TEST_F(UsbSerialInterfaceTest, BlockFramesAsStxNumberComplementDataAndCrcHighFirst) {
    // A block is 1 start byte, 2 number bytes, 1024 data bytes and 2 CRC bytes, 1029 in all. It
    // has no length field and no end marker.
    startTransfer();
    const Bytes data = filledBlockData(100);
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(1, data), ReSendCountParam::max), UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    EXPECT_EQ(delegate->events()[0].type, Type::result);
    EXPECT_EQ(delegate->events()[0].result, ResponseCode::ack);

    const auto items = sim.received();
    ASSERT_EQ(items.back().kind, ReceivedItem::Kind::block);
    const Bytes& wire = items.back().bytes;
    ASSERT_EQ(wire.size(), 1029u);
    EXPECT_EQ(wire[0], 0x02);
    EXPECT_EQ(wire[1], 0x01);
    EXPECT_EQ(wire[2], 0xFE);
    // The data takes bytes 3 to 1026 of the wire image, fill bytes included.
    EXPECT_EQ(Bytes(wire.begin() + 3, wire.begin() + 1027), data);
    // The first byte after the 100 used ones, so the unused part goes out as fill and is not cut
    // off.
    EXPECT_EQ(wire[3 + 100], 0x1A);
    // The CRC covers the data alone, not the three leading bytes, and goes out high byte first,
    // the reverse of a command packet.
    const std::uint16_t crc = Crc::calc(data);
    EXPECT_EQ(wire[1027], crc >> 8);
    EXPECT_EQ(wire[1028], crc & 0xFF);
    EXPECT_TRUE(log.contains("[USB] Send Command Length = 1029"));
    EXPECT_EQ(link.packetNumber(), 1) << "blocks leave the packet number alone";
    ASSERT_EQ(sim.firmwareParts().size(), 1u);
    // The simulator files the block under its number, so this also shows that it accepted block 1
    // with its data unchanged.
    EXPECT_EQ(sim.firmwareParts()[0].blocks.at(0), data);
}

// A refused block follows the same limit as a command: four sends, then one error report. The
// three resends must repeat the block exactly, or the receiver could not treat them as the same
// block.
TEST_F(UsbSerialInterfaceTest, NakResendsIdenticalBlockAndTheFourthReportsNak) {
    startTransfer();
    sim.addBlockFault(Fault::of(Kind::nak, 4));
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(1, filledBlockData(1024)), ReSendCountParam::max),
              UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    EXPECT_EQ(delegate->events()[0].type, Type::error);
    EXPECT_EQ(delegate->events()[0].error, UsbSerialErrorCode::nak);
    std::vector<Bytes> blocks;
    // The received list still begins with the Update Firmware packet from startTransfer, so blocks
    // are picked out by kind.
    for (const auto& i : sim.received())
        if (i.kind == ReceivedItem::Kind::block) blocks.push_back(i.bytes);
    ASSERT_EQ(blocks.size(), 4u);
    for (const auto& b : blocks) EXPECT_EQ(b, blocks[0]);
    EXPECT_EQ(log.count("[USB] Recv Nak"), 4u);
    EXPECT_TRUE(log.contains("[USB] ResponseError : 9"));
}

// CAN means the receiver gives up the transfer, so resending would be pointless: the report comes
// after the first block even with ReSendCountParam::max.
TEST_F(UsbSerialInterfaceTest, CanToABlockIsReportedAtOnceAsCanceled) {
    startTransfer();
    sim.addBlockFault(Fault::of(Kind::can));
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(1, filledBlockData(10)), ReSendCountParam::max),
              UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    EXPECT_EQ(delegate->events()[0].error, UsbSerialErrorCode::canceled);
    EXPECT_TRUE(log.contains("[USB] Recv Can"));
    EXPECT_TRUE(log.contains("[USB] ResponseError : 12"));
    // Longer than an immediate resend and its answer would need, so a second report would be seen.
    settle();
    EXPECT_EQ(delegate->events().size(), 1u);
}

// Shows the two ways to send a single byte. EOT (0x04) goes through sendData and waits for its
// ACK; CAN (0x18) goes through sendCommandNotWait and leaves no wait behind.
TEST_F(UsbSerialInterfaceTest, EotIsAcknowledgedAndCanGoesOutWithoutWait) {
    startTransfer();
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(1, filledBlockData(1024)), ReSendCountParam::max),
              UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    ASSERT_EQ(link.sendData({0x04}), UsbSendErrorCode::success);
    // The block's ACK is event 1 and was not cleared, so the answer to EOT is event 2.
    ASSERT_TRUE(delegate->waitForEvents(2));
    EXPECT_EQ(delegate->events()[1].result, ResponseCode::ack);
    EXPECT_EQ(sim.completedTransfers(), 1);

    link.sendCommandNotWait({0x18});
    // The CAN gives no report to wait for, so the simulator's received list is watched instead. It
    // already holds the command, the block and the EOT, so back() has an element.
    EXPECT_TRUE(sim.waitUntil([](const auto& items) { return items.back().kind == ReceivedItem::Kind::can; }, 2s));
    EXPECT_FALSE(link.isResponseWaiting());
    EXPECT_TRUE(log.contains("[USB] Send Command not waitLength = 1"));
}

// A one-byte answer that does not fit a command packet, with the log text expected for it after
// the "[USB] " prefix.
struct StrayAnswer {
    Kind kind;
    const char* line;
};

class StrayAnswerTest : public UsbSerialInterfaceTest, public ::testing::WithParamInterface<StrayAnswer> {};

// The byte is logged and dropped, but the reply timer keeps running. Its time-out resends the
// command, and the second packet gets the proper reply.
TEST_P(StrayAnswerTest, AfterACommandPacketIsDroppedAndTheWaitGoesOn) {
    sim.addFault(Fault::of(GetParam().kind));
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::receive) << "the resend after the time-out is answered";
    EXPECT_TRUE(log.contains(std::string("[USB] ") + GetParam().line));
    EXPECT_EQ(log.count("[USB] Destruction"), 1u);
    // Neither the time-out nor the accepted resend replaces the reason that was noted for the
    // drop.
    EXPECT_EQ(link.responseErrorCode(), UsbSerialErrorCode::unexpectedReply);
    EXPECT_EQ(packetsOf(sim.received()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, StrayAnswerTest,
                         ::testing::Values(StrayAnswer{Kind::crcRequest, "Recv C"}, StrayAnswer{Kind::ack, "Recv Ack"},
                                           StrayAnswer{Kind::nak, "Recv Nak"}, StrayAnswer{Kind::can, "Recv Can"}));

// 'C' answers an Update Firmware command only; a block whose data byte 3 is
// 0xFD has that value where a command packet has its function number.
TEST_F(UsbSerialInterfaceTest, CToABlockWithFdWhereAPacketHasItsFunctionIsDropped) {
    startTransfer();
    Bytes data = filledBlockData(5);
    // Block data starts at wire byte 3, so data[3] is wire byte 6, the place of the function
    // number in a command packet. A link that looked just at that byte would take the block for
    // Update Firmware and accept the 'C'.
    data[3] = raw(FunctionNumber::updateFirmware);
    sim.addBlockFault(Fault::of(Kind::crcRequest));
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(1, data), ReSendCountParam::max), UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    // Gives a wrongly accepted 'C' time to be followed by a second report before the events are
    // copied.
    settle();
    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Type::result);
    EXPECT_EQ(events[0].result, ResponseCode::ack) << "the block resent after the time-out is acknowledged";
    EXPECT_EQ(log.count("[USB] Recv C"), 2u) << "the answer to Update Firmware, then the stray one";
    EXPECT_EQ(log.count("[USB] Destruction"), 1u);
    std::size_t blocks = 0;
    for (const auto& item : sim.received()) blocks += item.kind == ReceivedItem::Kind::block ? 1 : 0;
    // One block answered by the stray 'C' and one resent after the time-out.
    EXPECT_EQ(blocks, 2u);
}

TEST_F(UsbSerialInterfaceTest, PacketWhileABlockIsAwaitedIsDroppedButOverCurrentEndsTheWait) {
    startTransfer();
    // A well-formed packet, but a block is answered by a single byte, so it must not end the wait.
    // The time-out then resends the block.
    sim.addBlockFault(Fault::rawBytes(sim::SimulatedAdapter::makePacket(1, 1, 0xF7, {1})));
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(1, filledBlockData(5)), ReSendCountParam::max),
              UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    EXPECT_EQ(delegate->events()[0].result, ResponseCode::ack) << "the resent block is acknowledged";
    EXPECT_TRUE(log.contains("[USB] Error not adapter mode 2"));

    // Makes the answer to block 2 event number 1.
    delegate->clear();
    // An over-current packet with number 9, which matches nothing that was sent. It still has to
    // end the wait at once, since over-current concerns the hardware and not one exchange.
    sim.addBlockFault(Fault::rawBytes(sim::SimulatedAdapter::makePacket(9, 1, 0xFF, {0x20})));
    ASSERT_EQ(link.sendFirmwareBlock(blockOf(2, filledBlockData(5)), ReSendCountParam::max),
              UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    EXPECT_EQ(delegate->events()[0].error, UsbSerialErrorCode::overCurrent);
}

// ---- Removal and reopening

TEST_F(UsbSerialInterfaceTest, UnplugIsReportedOnceAndLaterSendsFindNoPort) {
    // Nothing is being sent here, so the link has to notice the removal from its reading side.
    sim.unplug();
    ASSERT_TRUE(delegate->waitForEvents(1));
    // Time for a second removal report, which must not come.
    settle();
    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Type::removed);
    EXPECT_TRUE(log.contains("[USB] Port Removed"));
    EXPECT_FALSE(link.isOpen());
    // All three kinds of send are refused with portNotOpen right away; none of them starts a wait
    // that could end in a time-out.
    EXPECT_EQ(link.sendCommand(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter),
                               ReSendCountParam::max),
              UsbSendErrorCode::portNotOpen);
    EXPECT_EQ(link.sendData({0x04}), UsbSendErrorCode::portNotOpen);
    EXPECT_EQ(link.sendFirmwareBlock(blockOf(1, filledBlockData(1)), ReSendCountParam::max),
              UsbSendErrorCode::portNotOpen);
    std::string path;
    EXPECT_FALSE(link.findPort(path)) << "the node of an unplugged adapter is gone";
}

TEST_F(UsbSerialInterfaceTest, RemovalDuringAWaitEndsItWithoutAnErrorReport) {
    // The simulator vanishes instead of replying, so the removal falls into an armed wait with
    // resends left.
    sim.addFault(Fault::of(Kind::unplug));
    ASSERT_EQ(link.sendCommand(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter),
                               ReSendCountParam::max),
              UsbSendErrorCode::success);
    ASSERT_TRUE(delegate->waitForEvents(1));
    std::this_thread::sleep_for(500ms);  // past the reply time-out
    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Type::removed);
    // The removal has to cancel the wait itself; a wait left standing would make later sends
    // return responseWaiting.
    EXPECT_FALSE(link.isResponseWaiting());
}

TEST_F(UsbSerialInterfaceTest, ReplugIsFoundAndOpenedAgainAndNumberingGoesOn) {
    // These two use numbers 1 and 2, so the interrupted command below gets 3 and the first one
    // after the replug must carry 4.
    ASSERT_EQ(exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter)).type, Type::receive);
    ASSERT_EQ(exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter)).type, Type::receive);
    // The adapter goes away in the middle of a reply: its first bytes are already in.
    sim.addFault(Fault::rawBytes({0x0F, 0x03, 0x01, 0x00}));
    ASSERT_EQ(link.sendCommand(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter),
                               ReSendCountParam::max),
              UsbSendErrorCode::success);
    // Three items are the three commands: the third has arrived and its cut-off answer is on the
    // way.
    ASSERT_TRUE(sim.waitUntil([](const auto& items) { return items.size() == 3; }, 2s));
    // Lets the partial reply reach the link's receive buffer before the port goes away; otherwise
    // there would be nothing stale to clear.
    std::this_thread::sleep_for(50ms);
    sim.unplug();
    // Two replies and then the removal make three events; the interrupted command adds no error of
    // its own.
    ASSERT_TRUE(delegate->waitForEvents(3));
    sim.replug();

    std::string path;
    ASSERT_TRUE(link.findPort(path));
    EXPECT_EQ(path, sim.devicePath());
    ASSERT_TRUE(link.portOpen(path));
    sim.clearReceived();
    auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter));
    ASSERT_EQ(e.type, Type::receive) << "the cut-off reply is not parsed in front of the new one";
    EXPECT_EQ(e.record.data, sim.adapterBasicInfo());
    EXPECT_EQ(packetsOf(sim.received()).at(0).packetNumber, 4);
    // Leftover bytes in front of the new reply would have made it fail its checks and be sent for
    // again.
    EXPECT_EQ(log.count("[USB] Retry"), 0u);
}

// ---- Opening and closing

std::size_t threadCount() {
    // Linux lists one entry per thread of the process in this folder, the main thread included.
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

// A joined thread can still be listed for a moment while the kernel finishes its exit.
std::size_t threadCountSettled(std::size_t expected) {
    // Looks again every 5 ms for up to 2 s and returns the last count, right or not, so the
    // caller's assertion shows the actual number.
    std::size_t n = threadCount();
    for (int i = 0; i < 400 && n != expected; ++i) {
        std::this_thread::sleep_for(5ms);
        n = threadCount();
    }
    return n;
}

// A second open of the same path succeeds without a new reader or timer, and the running
// connection stays usable.
TEST_F(UsbSerialInterfaceTest, OpeningAnOpenPortReturnsAtOnce) {
    const auto before = threadCount();
    EXPECT_TRUE(link.portOpen(sim.devicePath()));
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter)).type, Type::receive);
}

TEST_F(UsbSerialInterfaceTest, CloseEndsReaderAndTimerAndAReopenWorks) {
    // Counted while the port is open, so it includes the port's two threads, the reader and the
    // reply timer.
    const auto open = threadCount();
    EXPECT_TRUE(link.portClose());
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(threadCountSettled(open - 2), open - 2) << "reader and timer threads ended";
    // A false result means there was no open port; closing twice is otherwise without effect.
    EXPECT_FALSE(link.portClose()) << "nothing left to close";
    EXPECT_TRUE(link.portOpen(sim.devicePath()));
    EXPECT_EQ(exchange(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter)).type, Type::receive);
}

// Holds the port's reader thread in the reply callback until released.
class HoldingDelegate : public RecordingDelegate {
public:
    void usbSerialReceive(const CommDataFormat& recvData) override {
        // Blocks the reader before the event is recorded. While it is held, a portClose that waits
        // for the reader cannot finish.
        hold_.pass();
        RecordingDelegate::usbSerialReceive(recvData);
    }
    // Returns once the reply has reached the callback, or gives up after 5 s.
    bool waitUntilHeld() { return hold_.waitForArrival(5s); }
    void release() { hold_.release(); }

private:
    testsupport::Gate hold_;
};

// A close still ending its port (waiting for the port's reader) while another
// port is opened must leave the new port's reply timer running.
TEST_F(UsbSerialInterfaceTest, CloseOverlappingAnOpenOfAnotherPortLeavesThatPortsTimer) {
    // A second simulator under another node name, so that the new port is a different one from the
    // port being closed.
    sim::SimulatedAdapter other(sim::SimulatedAdapterOptions{"ttyACM1"});
    auto holding = std::make_shared<HoldingDelegate>();
    link.setDelegate(holding);
    ASSERT_EQ(link.sendCommand(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter),
                               ReSendCountParam::none),
              UsbSendErrorCode::success);
    ASSERT_TRUE(holding->waitUntilHeld());
    // The close needs its own thread, because it stays stuck until release() below lets the reader
    // go.
    std::thread closer([&] { link.portClose(); });
    // The link reports itself closed as soon as the close begins, before the reader has ended.
    // That moment, waited for up to 5 s, is the window in which the other port is opened.
    for (int i = 0; i < 5000 && link.isOpen(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(link.isOpen()) << "the close has begun";
    // The result is kept and asserted after the join, so a failed open still lets the reader go
    // and the closing thread end.
    const bool opened = link.portOpen(other.devicePath());
    holding->release();
    closer.join();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(link.isOpen());
    // The close must have ended because the reader was released, not because its own waiting limit
    // ran out.
    EXPECT_FALSE(log.contains("[USB] Port close gave up waiting for the port to report closed"));

    // exchange counts the events of the fixture's delegate, so that one has to be back in place
    // first.
    link.setDelegate(delegate);
    other.addFault(Fault::of(Kind::silence));
    // With a silent adapter and no resends, the reply timer alone can end this exchange; if the
    // overlapping close had stopped it, no report would come.
    const auto e = exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter), ReSendCountParam::none);
    EXPECT_EQ(e.type, Type::error);
    EXPECT_EQ(e.error, UsbSerialErrorCode::timeout) << "the new port's reply timer still runs";
    // The second simulator is a local and goes before the fixture's link, so its port is closed
    // while it still exists.
    link.portClose();
}

TEST_F(UsbSerialInterfaceTest, AfterARemovalFailedReopensLeaveNoThreadBehind) {
    // Includes the reader and timer of the port opened in SetUp.
    const auto open = threadCount();
    sim.unplug();
    ASSERT_TRUE(delegate->waitForEvents(1));
    // What a reopening loop does while the adapter is gone.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(link.portOpen(sim.devicePath()));
    // Two fewer than at the start: the removed port's threads are gone and the five failed opens
    // added none.
    EXPECT_EQ(threadCountSettled(open - 2), open - 2) << "the removed port's reader and timer have ended";
    sim.replug();
    ASSERT_TRUE(link.portOpen(sim.devicePath()));
    // The reopened port brings back exactly one reader and one timer.
    EXPECT_EQ(threadCountSettled(open), open);
}

// A second program on the adapter (root included) is refused as busy, with the
// reason in the log and no thread left behind; the holder keeps talking.
TEST_F(UsbSerialInterfaceTest, ASecondLinkOnAHeldPortIsRefusedAsBusyUntilTheFirstCloses) {
    // Created before the threads are counted, so just the open attempts can change the number.
    UsbSerialInterface other;
    const auto before = threadCount();
    PortOpenFailure failure = PortOpenFailure::none;
    // Repeated, because one leaked thread could be mistaken for noise, while three attempts would
    // leave three.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(other.portOpen(sim.devicePath(), failure));
        EXPECT_EQ(failure, PortOpenFailure::busy);
    }
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(threadCountSettled(before), before) << "no thread per refused attempt";
    EXPECT_TRUE(log.contains("[USB] Port open failed : " + sim.devicePath() + " : " + std::strerror(EBUSY)));
    // The refused attempts must not have disturbed the first link's exchange.
    EXPECT_EQ(exchange(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter)).type, Type::receive);

    link.portClose();
    EXPECT_TRUE(other.portOpen(sim.devicePath(), failure));
    // The variable still held busy from the loop, so this shows that a successful open sets it
    // back to none.
    EXPECT_EQ(failure, PortOpenFailure::none);
    other.portClose();
}

// Several error numbers share one reason: EACCES and EPERM are both a missing permission, and
// ENOENT, ENODEV and ENXIO all mean that no device is there. Numbers without a reason of their own
// become otherFailure, while 0 is none.
TEST(PortOpenFailure, TakenFromTheErrorNumber) {
    const std::pair<int, PortOpenFailure> cases[] = {
        {0, PortOpenFailure::none},
        {EACCES, PortOpenFailure::permissionDenied},
        {EPERM, PortOpenFailure::permissionDenied},
        {EBUSY, PortOpenFailure::busy},
        {ENOENT, PortOpenFailure::notFound},
        {ENODEV, PortOpenFailure::notFound},
        {ENXIO, PortOpenFailure::notFound},
        {ENOTTY, PortOpenFailure::otherFailure},
        {EIO, PortOpenFailure::otherFailure},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(portOpenFailureFromErrno(code), expected) << code;
    }
    EXPECT_EQ(portOpenFailureFrom(platform::Error{"POSIX", EACCES, "Permission denied", "/dev/ttyACM0"}),
              PortOpenFailure::permissionDenied);
    // Another domain's number, or a record without one, is no errno.
    EXPECT_EQ(portOpenFailureFrom(platform::Error{"HTTP", EBUSY, "", ""}), PortOpenFailure::otherFailure);
    // Here 0 gives otherFailure and not none as above: an error record exists, so something did
    // fail.
    EXPECT_EQ(portOpenFailureFrom(platform::Error{"POSIX", 0, "", ""}), PortOpenFailure::otherFailure);
}

TEST(UsbSerialInterfacePort, PortThatCannotBeOpenedLogsWhyAndStartsNoThread) {
    platform::ScopedTiming timing{fastTiming()};
    LogCapture log;
    // The process id keeps test processes that run side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("varnix-port-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string notATty = (dir / "ttyACM0").string();
    // An ordinary empty file under a port's name: it can be opened, but it is no terminal, so the
    // failure comes at a later step than for the missing path and is ENOTTY.
    std::ofstream(notATty) << "";
    const std::string missing = (dir / "ttyACM9").string();

    UsbSerialInterface link;
    const auto before = threadCount();
    // Both ways to fail are tried in turn, with `failure` set anew by the second call, so a value
    // left from the first would be noticed.
    for (int i = 0; i < 5; ++i) {
        PortOpenFailure failure = PortOpenFailure::none;
        EXPECT_FALSE(link.portOpen(notATty, failure));
        EXPECT_EQ(failure, PortOpenFailure::otherFailure);
        EXPECT_FALSE(link.portOpen(missing, failure));
        EXPECT_EQ(failure, PortOpenFailure::notFound);
    }
    EXPECT_EQ(threadCountSettled(before), before) << "no timer thread per failed attempt";
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(log.contains("[USB] Port open failed : " + missing + " : " + std::strerror(ENOENT)));
    EXPECT_TRUE(log.contains("[USB] Port open failed : " + notATty + " : " + std::strerror(ENOTTY)));
    // An empty path is simply refused, and after all these failures there is still nothing to
    // close.
    EXPECT_FALSE(link.portOpen(""));
    EXPECT_FALSE(link.portClose());
    std::filesystem::remove_all(dir);
}

TEST(UsbSerialInterfacePort, NoAdapterMeansNoPathAndNoLogLine) {
    LogCapture log;
    const auto dir = std::filesystem::temp_directory_path() / ("varnix-empty-" + std::to_string(getpid()));
    // The folder that is searched exists but is empty, so this is the plain case of no adapter and
    // not an unreadable system folder.
    std::filesystem::create_directories(dir / "sys" / "class" / "tty");
    std::filesystem::create_directories(dir / "dev");
    UsbSerialInterface link;
    link.setDeviceRoots((dir / "sys").string(), (dir / "dev").string());
    // Filled beforehand to show that a failed search empties the path, so a caller cannot go on
    // with an old one.
    std::string path = "stale";
    EXPECT_FALSE(link.findPort(path));
    EXPECT_EQ(path, "");
    EXPECT_TRUE(log.lines().empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnix
