// The simulated adapter as later tests rely on it, driven through the real link.
#include "tests/sim/simulated_adapter.h"

#include <gtest/gtest.h>

#include "device/crc.h"
#include "device/usb_serial_interface.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "tests/support/recorder.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using sim::Fault;
using sim::ReceivedItem;

// Waits for one outcome per exchange.
class Outcomes : public UsbSerialDelegate {
public:
    // Each callback fills one member and leaves the others empty, so a test can tell a reply from
    // a plain result code, an error or a removal.
    struct Outcome {
        std::optional<CommDataFormat> packet;
        std::optional<ResponseCode> result;
        std::optional<UsbSerialErrorCode> error;
        bool removed = false;
    };
    void usbSerialReceive(const CommDataFormat& r) override { push({r, {}, {}, false}); }
    void usbSerialReceiveResult(ResponseCode c) override { push({{}, c, {}, false}); }
    void usbSerialReceiveError(UsbSerialErrorCode c) override { push({{}, {}, c, false}); }
    void usbSerialRemoved() override { push({{}, {}, {}, true}); }

    // Outcomes are handed out in the order they arrived, and one that arrives before the call is
    // kept until it is asked for. After a timeout the test is marked as failed, an empty outcome
    // is returned and the position stays where it was.
    Outcome next(std::chrono::milliseconds limit = 5s) {
        if (!outcomes_.waitFor(taken_ + 1, limit)) {
            ADD_FAILURE() << "no outcome";
            return {};
        }
        return outcomes_.snapshot()[taken_++];
    }

private:
    void push(Outcome o) { outcomes_.record(std::move(o)); }
    testsupport::Recorder<Outcome> outcomes_;
    std::size_t taken_ = 0;  // outcomes handed out by next()
};

class SimulatedAdapterTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    // Also called again after the adapter has been unplugged, when the port has to be found and
    // opened anew. The roots must be set before findPort, so that the search looks at the
    // simulated device tree.
    void open() {
        link.setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        link.setDelegate(outcomes);
        std::string path;
        ASSERT_TRUE(link.findPort(path));
        ASSERT_TRUE(link.portOpen(path));
    }

    // Sends one command and waits for one outcome. An outcome left unread by an earlier exchange
    // would be returned here in place of the reply, so tests take every outcome they cause.
    Outcomes::Outcome command(FunctionNumber f, DestinationMachine d, Bytes data = {}) {
        CommDataFormat p;
        p.funcNumber = raw(f);
        p.destination = raw(d);
        p.data = std::move(data);
        // The link may resend up to the largest count, which is why one refused command can reach
        // the adapter several times.
        EXPECT_EQ(link.sendCommand(p, ReSendCountParam::max), UsbSendErrorCode::success);
        return outcomes->next();
    }

    // Takes the complement separately so that a test can send a wrong one.
    Outcomes::Outcome block(std::uint8_t number, const Bytes& data, std::uint8_t complement) {
        CommFirmwareFormat b;
        b.blockNumber = number;
        b.blockCompare = complement;
        b.fwData = data;
        EXPECT_EQ(link.sendFirmwareBlock(b, ReSendCountParam::max), UsbSendErrorCode::success);
        return outcomes->next();
    }
    // Fills in the matching complement, 254 for block 1.
    Outcomes::Outcome block(std::uint8_t number, const Bytes& data) {
        return block(number, data, static_cast<std::uint8_t>(255 - number));
    }

    // The byte value wraps after 255, so the pattern repeats every 256 bytes. Different seeds give
    // different blocks, which lets the stored blocks be told apart.
    static Bytes blockData(std::uint8_t seed) {
        Bytes d(1024);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(seed + i);
        return d;
    }

    // Members are built from top to bottom and destroyed in reverse: the timing override is in
    // place before the adapter and the link exist, and the link is gone before the adapter it
    // talks to.
    platform::ScopedTiming timing{testsupport::fastTiming(0.02)};
    LogCapture log;
    sim::SimulatedAdapter sim;
    UsbSerialInterface link;
    std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
};

TEST_F(SimulatedAdapterTest, DefaultPayloadsConvertToValidRecords) {
    CommDataFormat adapter;
    adapter.data = sim::SimulatedAdapter::defaultAdapterBasicInfo(0x12, 0x05, 2);
    const auto a = adapter.toAdapterBasicInfo();
    ASSERT_TRUE(a.has_value());
    // Each version byte becomes two hexadecimal digits, so 0x12 and 0x05 read as 1205.
    EXPECT_EQ(a->fwVersion, "1205");
    EXPECT_EQ(a->mountInfo, 2);
    CommDataFormat lens;
    lens.data = sim::SimulatedAdapter::defaultLensBasicInfo(0x03, 0x10);
    const auto l = lens.toLensBasicInfo();
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->main0FwVersion, "0310");
    EXPECT_EQ(l->modelName, "VX50");
    // This is the same size as LensAdjustData::commDataLength.
    EXPECT_EQ(sim::SimulatedAdapter::defaultAdjustData().size(), 35u);
}

TEST_F(SimulatedAdapterTest, LensMountConnectAndAdjustmentData) {
    sim.setLensMounted(false);
    EXPECT_EQ(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter).packet->data, Bytes{0});
    // Without a lens the connect request is still answered by a normal packet; the 0 in its data
    // is the refusal.
    EXPECT_EQ(command(FunctionNumber::reqLensConnect, DestinationMachine::adapter, {0}).packet->data, Bytes{0});
    EXPECT_EQ(command(FunctionNumber::getBasicInfo, DestinationMachine::lens).error,
              UsbSerialErrorCode::functionNumberError)
        << "a lens that is not connected answers with Comm Error";

    sim.setLensMounted(true);
    EXPECT_EQ(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter).packet->data, Bytes{1});
    // Mounting alone is not enough for lens commands: this request makes the connection that the
    // basic info below depends on.
    EXPECT_EQ(command(FunctionNumber::reqLensConnect, DestinationMachine::adapter, {0}).packet->data, Bytes{1});
    EXPECT_TRUE(sim.lensConnected());
    EXPECT_EQ(command(FunctionNumber::getBasicInfo, DestinationMachine::lens).packet->data, sim.lensBasicInfo());

    Bytes adjust = sim::SimulatedAdapter::defaultAdjustData();
    // One byte is changed from the default, so reading the data back cannot succeed merely because
    // nothing was stored.
    adjust[11] = 0xF6;
    ASSERT_TRUE(command(FunctionNumber::setAdjData, DestinationMachine::lens, adjust).packet.has_value());
    EXPECT_EQ(sim.adjustData(), adjust);
    EXPECT_EQ(command(FunctionNumber::getAdjData, DestinationMachine::lens).packet->data, adjust);

    EXPECT_TRUE(command(FunctionNumber::reqLensDisconnect, DestinationMachine::adapter).packet.has_value());
    EXPECT_FALSE(sim.lensConnected());
    // Two commands, then the refused lens request sent four times, then six more commands: 2 + 4 +
    // 6 = 12.
    EXPECT_EQ(sim.functionsReceived().size(), 12u) << "three resends of the refused lens request";
}

TEST_F(SimulatedAdapterTest, LensTransferIsCheckedStoredAndChangesTheReportedVersion) {
    sim.setLensConnected(true);
    // Set before the transfer, but the lens reports it only once the transfer has ended.
    sim.setNewLensFirmwareVersion(std::array<std::uint8_t, 2>{0x02, 0x10});
    // The two data bytes name the target device 3 and area 1, which are checked again on the
    // stored part. The crcRequest answer opens the block phase.
    EXPECT_EQ(command(FunctionNumber::updateFirmware, DestinationMachine::lens, {3, 1}).result,
              ResponseCode::crcRequest);
    EXPECT_EQ(block(1, blockData(1)).result, ResponseCode::ack);
    // A block whose complement is wrong is refused; the link resends it until it gives up.
    EXPECT_EQ(block(2, blockData(2), 0x00).error, UsbSerialErrorCode::nak);
    // The refusal did not end the transfer: the same number with its right complement, 253, is
    // still accepted.
    EXPECT_EQ(block(2, blockData(2)).result, ResponseCode::ack);
    // The same block again (as after a lost ACK) is acknowledged but kept once.
    EXPECT_EQ(block(2, blockData(2)).result, ResponseCode::ack);
    EXPECT_EQ(sim.completedTransfers(), 0);
    // Until this byte is sent the part stays open, which is why the count of completed transfers
    // was still 0 above.
    ASSERT_EQ(link.sendData({0x04}), UsbSendErrorCode::success);
    EXPECT_EQ(outcomes->next().result, ResponseCode::ack);

    const auto parts = sim.firmwareParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].destination, 0);
    EXPECT_EQ(parts[0].targetDevice, 3);
    EXPECT_EQ(parts[0].targetArea, 1);
    // Five calls to send blocks or end the part leave just two blocks: neither the refused copy
    // nor the repeated one is stored.
    EXPECT_EQ(parts[0].blocks, (std::vector<Bytes>{blockData(1), blockData(2)}));
    EXPECT_EQ(parts[0].blockNumbers, (Bytes{1, 2}));
    EXPECT_TRUE(parts[0].ended);
    EXPECT_EQ(sim.completedTransfers(), 1);

    // The lens reset: disconnect, then connect, both answered normally.
    EXPECT_TRUE(command(FunctionNumber::reqLensDisconnect, DestinationMachine::adapter).packet.has_value());
    EXPECT_EQ(command(FunctionNumber::reqLensConnect, DestinationMachine::adapter, {0}).packet->data, Bytes{1});
    const auto info = command(FunctionNumber::getBasicInfo, DestinationMachine::lens).packet;
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->toLensBasicInfo()->main0FwVersion, "0210");
}

TEST_F(SimulatedAdapterTest, VersionCanBeKeptAndCanFromTheHostCancelsThePart) {
    // No value means that a finished transfer leaves the reported version as it is.
    sim.setNewAdapterFirmwareVersion(std::nullopt);
    EXPECT_EQ(command(FunctionNumber::updateFirmware, DestinationMachine::adapter, {0, 0}).result,
              ResponseCode::crcRequest);
    EXPECT_EQ(block(1, blockData(9)).result, ResponseCode::ack);
    // The cancel byte is sent without waiting for an answer, so there is no outcome to take. The
    // test watches the adapter's received items instead.
    link.sendCommandNotWait({0x18});
    ASSERT_TRUE(sim.waitUntil([](const auto& items) { return items.back().kind == ReceivedItem::Kind::can; }, 2s));
    EXPECT_TRUE(sim.firmwareParts().at(0).canceled);

    // Cancelling leaves the adapter ready for a new part, which starts again at block 1.
    EXPECT_EQ(command(FunctionNumber::updateFirmware, DestinationMachine::adapter, {0, 0}).result,
              ResponseCode::crcRequest);
    EXPECT_EQ(block(1, blockData(9)).result, ResponseCode::ack);
    ASSERT_EQ(link.sendData({0x04}), UsbSendErrorCode::success);
    EXPECT_EQ(outcomes->next().result, ResponseCode::ack);
    // The cancelled part does not count, so only the second one shows up.
    EXPECT_EQ(sim.completedTransfers(), 1);
    EXPECT_EQ(sim.adapterBasicInfo(), sim::SimulatedAdapter::defaultAdapterBasicInfo());
}

TEST_F(SimulatedAdapterTest, AdapterSelfResetDropsOffUsbAndComesBack) {
    sim::AdapterResetBehaviour reset;
    reset.dropOffAfterSelfReset = true;
    // The adapter leaves the bus in two situations here, after a requested self-reset and after a
    // transfer, and comes back each time.
    reset.dropOffAfterTransfer = true;
    reset.comeBackDelay = 100ms;
    sim.setAdapterResetBehaviour(reset);

    // These data bytes ask for a self-reset and not for a transfer. The request is answered first
    // and the removal follows as a second outcome, so both have to be taken in that order.
    EXPECT_EQ(command(FunctionNumber::updateFirmware, DestinationMachine::adapter, {0x00, 0xFF}).result,
              ResponseCode::crcRequest);
    EXPECT_TRUE(outcomes->next().removed);
    EXPECT_EQ(sim.selfResetRequests(), 1);
    EXPECT_TRUE(sim.firmwareParts().empty()) << "a self-reset starts no part";
    // Polls for at least a second in total, well above the delay of 100 ms, and ends as soon as
    // the adapter is back.
    for (int i = 0; i < 200 && !sim.isPlugged(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(sim.isPlugged());
    // The first plugging-in counts as well, so one reset makes 2.
    EXPECT_EQ(sim.plugCount(), 2);
    open();

    EXPECT_EQ(command(FunctionNumber::updateFirmware, DestinationMachine::adapter, {0x01, 0x02}).result,
              ResponseCode::crcRequest);
    EXPECT_EQ(block(1, blockData(4)).result, ResponseCode::ack);
    ASSERT_EQ(link.sendData({0x04}), UsbSendErrorCode::success);
    EXPECT_EQ(outcomes->next().result, ResponseCode::ack);
    EXPECT_TRUE(outcomes->next().removed);
    // Waiting for the third plug avoids a race: isPlugged could still be true from before the
    // adapter drops off.
    for (int i = 0; i < 200 && sim.plugCount() < 3; ++i) std::this_thread::sleep_for(5ms);
    open();
    const auto info = command(FunctionNumber::getBasicInfo, DestinationMachine::adapter).packet;
    ASSERT_TRUE(info.has_value());
    // No new version was set in this test, so 0200 is what the simulated adapter reports by
    // default after a transfer.
    EXPECT_EQ(info->toAdapterBasicInfo()->fwVersion, "0200");
}

TEST_F(SimulatedAdapterTest, PacedLineTakesTheTimeOfTenBitsPerByte) {
    sim.setLinePacing(true);
    EXPECT_EQ(command(FunctionNumber::updateFirmware, DestinationMachine::adapter, {0, 0}).result,
              ResponseCode::crcRequest);
    // The clock starts after the update request has been answered, so only the block exchange is
    // measured.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(block(1, blockData(3)).result, ResponseCode::ack);
    // 1030 bytes on the line at 11 520 bytes per second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 85ms);
}

TEST_F(SimulatedAdapterTest, ScriptedFaultsApplyPerFunctionAndAreUsedUpInOrder) {
    // Bound to one function, so the lens-mounted request in between gets a normal reply and does
    // not use the fault up.
    sim.addFaultFor(FunctionNumber::getBasicInfo, Fault::of(Fault::Kind::overCurrent));
    EXPECT_TRUE(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter).packet.has_value());
    EXPECT_EQ(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter).error,
              UsbSerialErrorCode::overCurrent);
    // The fault applied once; the same request now succeeds.
    EXPECT_TRUE(command(FunctionNumber::getBasicInfo, DestinationMachine::adapter).packet.has_value());
    // Not bound to a function and good for two replies: the link resends after both and accepts
    // the third, so the caller sees one ordinary packet.
    sim.addFault(Fault::of(Fault::Kind::badCrc, 2));
    EXPECT_TRUE(command(FunctionNumber::checkLensMounted, DestinationMachine::adapter).packet.has_value());
    // 0xF7 is the lens-mounted request and 0xFA the basic info request. The single 0xFA for the
    // over-current reply shows that it is not resent, while the last three 0xF7 are one command
    // sent three times.
    EXPECT_EQ(sim.functionsReceived(), (Bytes{0xF7, 0xFA, 0xFA, 0xF7, 0xF7, 0xF7}));
    const auto sent = sim.sent();
    ASSERT_EQ(sent.size(), 6u);
    // Replies 3 and 4 carry the bad CRC and reply 5 the good one, though they answer the same
    // request.
    EXPECT_NE(sent[3], sent[5]) << "bad CRCs first, then the good reply";
}

}  // namespace
}  // namespace varnix
