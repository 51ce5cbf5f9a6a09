/*
 * Runs whole firmware transfers against the simulated adapter and compares the log lines, what the
 * device received and the events the send delegate got. A test sets up the device and its scripted
 * faults, which are used up in the order they were added, and then calls the fixture's transfer or
 * run, which returns after the transfer thread has ended. Some tests make their own UpdateThread
 * instead: to use a fresh device per case, to call main directly, to send on a closed port or to
 * drop the owner in the middle of a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "tests/firmware/transfer_fixture.h"
#include "tests/support/usb_thread_road.h"

namespace varnix::transfer_test {
namespace {

using Kind = sim::ReceivedItem::Kind;
using testsupport::FwBytes;

// The lens route in full: update command, header, data and EOT, then disconnect, pause and
// connect, and after that the basic info and the adjust data. 5000 bytes need 5 data blocks, four
// full ones with 4096 bytes and a fifth with the last 904, so 6 blocks go out with the header.
TEST_F(TransferTest, OneLensPartOf5000BytesFollowsTheDesignedSequence) {
    // The working copy starts out edited, so the factory values found in it at the end must come
    // from the update.
    LensAdjustData edited;
    edited.kxMode = 3;
    LensAdjustData::working().set(edited);
    sim.setLensConnected(true);

    const auto part = fwPart(5000, 3, 4);
    EXPECT_EQ(transfer({part}, FwUpdateTarget::lens), FwErrorCode::success);

    EXPECT_EQ(firmwareLines(), (std::vector<std::string>{
                                   "TargetDevice = 3", "TargetArea = 4", "Update 1 / 1",
                                   "Send command update firmware", "Header section send : 1024",
                                   "Data section send : 5000", "Send EOT", "Send command Req Lens Disconnect",
                                   "Wait reset", "Send command Req Lens Connect", "Send command Get basic info",
                                   "Send command Set adj data"}));

    // What reached the device, in order.
    std::vector<std::string> seen;
    // Puts packets, blocks and control bytes into one list because their order among each other
    // matters; the checks by kind further down would not notice an EOT sent before the last block.
    for (const auto& item : sim.received()) {
        switch (item.kind) {
            case Kind::packet: seen.push_back("packet " + std::to_string(item.function)); break;
            case Kind::block: seen.push_back("block " + std::to_string(item.blockNumber)); break;
            case Kind::eot: seen.push_back("eot"); break;
            case Kind::can: seen.push_back("can"); break;
            case Kind::other: seen.push_back("other"); break;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"packet 253", "block 1", "block 2", "block 3", "block 4", "block 5",
                                              "block 6", "eot", "packet 249", "packet 248", "packet 250",
                                              "packet 251"}));
    // The indexes follow the order checked above: 0 is the update command, 1 the lens disconnect,
    // 2 the lens connect and 3 the basic info request. The disconnect is addressed to the adapter
    // although the update is for the lens.
    const auto packets = itemsOf(Kind::packet);
    EXPECT_EQ(packets[0].destination, raw(DestinationMachine::lens));
    EXPECT_EQ(packets[0].payload, (sim::Bytes{3, 4}));
    EXPECT_EQ(packets[1].destination, raw(DestinationMachine::adapter));
    EXPECT_EQ(packets[2].payload, sim::Bytes{0});
    EXPECT_EQ(packets[3].destination, raw(DestinationMachine::lens));

    const auto blocks = itemsOf(Kind::block);
    ASSERT_EQ(blocks.size(), 6u);
    // The compare value is the complement of the block number: 0xFF - 1 = 0xFE for block 1.
    EXPECT_EQ(blocks[0].blockCompare, 0xFE);
    EXPECT_EQ(blocks[0].blockData, testsupport::makePartHeader(part));
    for (const auto& b : blocks) EXPECT_TRUE(b.crcValid);
    // 904 bytes of the part are left after 4096, and 120 bytes of 0x1A bring the block to its
    // fixed 1024.
    FwBytes last(part.data.begin() + 4096, part.data.end());
    last.resize(1024, 0x1A);
    EXPECT_EQ(blocks[5].blockData, last);

    std::vector<std::tuple<double, int, bool>> progress;
    std::vector<SendEvent::Kind> kinds;
    for (const auto& e : delegate->events()) {
        kinds.push_back(e.kind);
        if (e.kind == SendEvent::Kind::progress) progress.emplace_back(e.progress, e.part, e.isReset);
    }
    // The total is the 1024 header bytes plus 5000 data bytes. The first five reports are
    // multiples of 1024; the sixth may add only the 904 real bytes, 5120 + 904 = 6024, so the fill
    // bytes must not push it past 1.0. The reset follows as a second 1.0 with its flag set.
    const double t = 6024;
    EXPECT_EQ(progress, (std::vector<std::tuple<double, int, bool>>{{1024 / t, 1, false},
                                                                   {2048 / t, 1, false},
                                                                   {3072 / t, 1, false},
                                                                   {4096 / t, 1, false},
                                                                   {5120 / t, 1, false},
                                                                   {1.0, 1, false},
                                                                   {1.0, 1, true}}));
    EXPECT_EQ(kinds.back(), SendEvent::Kind::finish);
    EXPECT_EQ(kinds[kinds.size() - 2], SendEvent::Kind::complete);

    EXPECT_EQ(original->calls.load(), 0) << "the worker thread's receiver heard the transfer";
    EXPECT_EQ(LensBasicInfo::shared().main0FwVersion, "0200");
    // After a successful lens update the edited kxMode is gone: the working copy is back at the
    // factory defaults, and the device holds 35 bytes of adjust data.
    EXPECT_EQ(LensAdjustData::working().get(), LensAdjustData::factoryDefault().get());
    EXPECT_EQ(sim.adjustData().size(), 35u);
    EXPECT_EQ(sim.completedTransfers(), 1);
}

// Two parts mean four restarts, a self-reset ahead of each part and a reset after each transfer.
// That gives 2 self-reset requests, 4 port openings and, with the first plug-in, at least 5 plugs.
// The device drops off after 5 ms and is back 40 ms later, well within the fixture's 250 ms pause.
TEST_F(TransferTest, TwoAdapterPartsResetAndReopenBeforeAndAfterEachPart) {
    sim::AdapterResetBehaviour reset;
    reset.dropOffAfterSelfReset = true;
    reset.dropOffAfterTransfer = true;
    reset.dropOffDelay = 5ms;
    reset.comeBackDelay = 40ms;
    sim.setAdapterResetBehaviour(reset);

    EXPECT_EQ(transfer({fwPart(3000, 0x10, 1, 1), fwPart(1500, 0x10, 2, 2)}, FwUpdateTarget::adapter),
              FwErrorCode::success);

    EXPECT_EQ(sim.selfResetRequests(), 2);
    const auto parts = sim.firmwareParts();
    ASSERT_EQ(parts.size(), 2u);
    for (const auto& p : parts) {
        EXPECT_EQ(p.destination, raw(DestinationMachine::adapter));
        EXPECT_TRUE(p.ended);
    }
    EXPECT_EQ(parts[0].targetArea, 1);
    EXPECT_EQ(parts[1].targetArea, 2);
    EXPECT_EQ(parts[1].blockNumbers.front(), 1) << "each part starts again with the header as block 1";
    EXPECT_GE(sim.plugCount(), 5) << "dropped off after both self-resets and both transfers";
    const auto lines = firmwareLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Port open"), 4);
    EXPECT_TRUE(UsbSerialInterface::shared().isOpen()) << "the port opened after the last reset stays open";
    EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0200");
    EXPECT_TRUE(log.contains("[Firmware] Update 2 / 2"));
}

// The adapter goes away twice without an answer, once after the self-reset request and once after
// EOT. Both removals fall where a restart is expected, so the run has to go on; the same event
// during a lens transfer ends in usbError, as DeviceFaults checks.
TEST_F(TransferTest, AdapterDroppingOffInPlaceOfItsAnswersIsNoFailure) {
    // Room for the replug below, well inside the reset pause even on a loaded machine.
    platform::Timing longerPause = shortTransferTiming();
    longerPause.adapterResetPause = 600ms;
    platform::ScopedTiming pause(longerPause);

    // The adapter restarts at once: no 'C' to the self-reset request, no ACK to EOT.
    sim::AdapterResetBehaviour reset;
    reset.answerSelfResetWithC = false;
    reset.dropOffAfterSelfReset = true;
    reset.dropOffDelay = 0ms;
    reset.comeBackDelay = 40ms;
    sim.setAdapterResetBehaviour(reset);
    // This unplug does not end by itself, unlike the drop after the self-reset, which is over
    // after 40 ms; the thread below plugs the device in again.
    sim.addEotFault(sim::Fault::of(sim::Fault::Kind::unplug));
    // Waits for the second removal because the first one belongs to the self-reset. It needs a
    // thread of its own, since transfer blocks the test until the run is over.
    std::thread replugger([this] {
        if (testsupport::waitUntil([this] { return log.count("[Firmware] UsbSerial Delegate Removed") >= 2; }, 20s)) {
            sim.replug();
        }
    });
    // Without an acknowledged EOT the device keeps reporting the version it had.
    const auto info = sim.adapterBasicInfo();
    // Bytes 35 and 36 of the adapter information hold the version as BCD, two digits each. Asking
    // for the version the device already has lets the closing check pass.
    const std::string version =
        CommDataFormat::bcdToString(info[35]).value() + CommDataFormat::bcdToString(info[36]).value();

    EXPECT_EQ(transfer({fwPart(3000, 0x10, 1)}, FwUpdateTarget::adapter, version), FwErrorCode::success)
        << "a removal while the adapter restarts must not count";
    replugger.join();

    // The update command appears twice: the first makes the adapter restart, the second, sent once
    // the port is open again, starts the part.
    EXPECT_EQ(firmwareLines(), (std::vector<std::string>{
                                   "TargetDevice = 16", "TargetArea = 1", "Update 1 / 1",
                                   "Send command update firmware", "UsbSerial Delegate Removed", "Port close",
                                   "Wait reset", "Port open", "Send command update firmware",
                                   "Header section send : 1024", "Data section send : 3000", "Send EOT",
                                   "UsbSerial Delegate Removed", "Port close", "Wait reset", "Port open",
                                   "Send command Get basic info"}));
    EXPECT_EQ(sim.selfResetRequests(), 1);
    ASSERT_EQ(sim.firmwareParts().size(), 1u);
    // The header and 3 data blocks, the last of them with 3000 - 2048 = 952 bytes of the part.
    EXPECT_EQ(sim.firmwareParts()[0].blocks.size(), 4u);
    EXPECT_TRUE(UsbSerialInterface::shared().isOpen());
}

struct BlockCase {
    std::size_t dataSize;
    // Counted without the header block, which each part sends in addition.
    std::size_t dataBlocks;
    std::size_t lastDataBytes;  // data bytes in the last data block (the rest is 0x1A)
};

// 2048 bytes fill two blocks exactly and must not bring a third one made of fill bytes alone,
// while 2049 need three, the last with 1 data byte and 1023 fill bytes. A part without data still
// sends its header and its EOT.
TEST_F(TransferTest, DataBlocksAreFilledOnlyWhenTheSizeIsNotAMultipleOf1024) {
    const BlockCase cases[] = {{2048, 2, 1024}, {2049, 3, 1}, {0, 0, 0}, {1023, 1, 1023}};
    std::vector<testsupport::TestFirmwarePart> parts;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Area and seed differ from part to part, so data that ended up in the wrong part would
        // not match.
        parts.push_back(fwPart(cases[i].dataSize, 1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1)));
    }
    sim.setLensConnected(true);
    sim.setNewLensFirmwareVersion(std::array<std::uint8_t, 2>{0x01, 0x20});
    EXPECT_EQ(transfer(parts, FwUpdateTarget::lens, "0120"), FwErrorCode::success) << "0x01 0x20 reads as 0120";

    const auto received = sim.firmwareParts();
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].dataSize);
        const auto& got = received[i];
        ASSERT_EQ(got.blocks.size(), cases[i].dataBlocks + 1);
        FwBytes data;
        // Starts at 1 because block 0 is the header.
        for (std::size_t b = 1; b < got.blocks.size(); ++b) data.insert(data.end(), got.blocks[b].begin(), got.blocks[b].end());
        FwBytes expected = parts[i].data;
        expected.resize(cases[i].dataBlocks * 1024, 0x1A);
        EXPECT_EQ(data, expected);
        EXPECT_TRUE(got.ended);
    }
    EXPECT_TRUE(log.contains("[Firmware] Data section send : 0"));
}

// 260 data blocks and the header give 261 numbers: index 0 has number 1, index 254 has 255, index
// 255 has 1 again and index 260 has 6. Zero is left out at the wrap, and the second part starts
// over with 1 for its header and 2 for its data.
TEST_F(TransferTest, BlockNumbersRunPast255To1AndRestartWithEachPart) {
    sim.setLensConnected(true);
    EXPECT_EQ(transfer({fwPart(260 * 1024, 1, 0), fwPart(1024, 1, 1)}, FwUpdateTarget::lens), FwErrorCode::success);
    const auto parts = sim.firmwareParts();
    ASSERT_EQ(parts.size(), 2u);
    const auto& numbers = parts[0].blockNumbers;
    ASSERT_EQ(numbers.size(), 261u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], static_cast<std::uint8_t>(i < 255 ? i + 1 : i - 254)) << i;
    }
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0), 0);
    EXPECT_EQ(parts[1].blockNumbers, (std::vector<std::uint8_t>{1, 2}));
}

// The number in the log counts data blocks without the header, so the fourth block sent is
// reported as data block 3.
TEST_F(TransferTest, FailedThirdDataBlockLogsItsNumberAndCancels) {
    sim.setLensConnected(true);
    sim.addBlockFault(sim::Fault::of(sim::Fault::Kind::ack, 3));  // header and two data blocks
    sim.addBlockFault(sim::Fault::of(sim::Fault::Kind::nak, 4));  // first try and three resends
    EXPECT_EQ(transfer({fwPart(5000, 1, 0)}, FwUpdateTarget::lens), FwErrorCode::sendError);
    const auto lines = firmwareLines();
    const auto at = std::find(lines.begin(), lines.end(), "Error FW data 3");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "Error FW data");
    EXPECT_EQ(*(at + 2), "Send CAN");
    EXPECT_TRUE(log.contains("[Firmware] UsbSerial Delegate Receive Error : 9"));
    // The run can end before the simulator has read the CAN, so the test waits until it is the
    // last item and only then checks that no EOT came.
    ASSERT_TRUE(sim.waitUntil([](const auto& items) { return !items.empty() && items.back().kind == Kind::can; }, 2s));
    EXPECT_TRUE(itemsOf(Kind::eot).empty());
    EXPECT_FALSE(log.contains("[Firmware] Send command Get basic info"));
}

// One scripted fault and what has to follow from it. Other log lines may stand between the
// expected ones, and an empty list asks for none. In the cases here canSent is true where the run
// breaks off among the blocks; faults at the command, at EOT or later end it without a CAN.
struct FaultCase {
    const char* name;
    std::function<void(sim::SimulatedAdapter&)> script;
    FwErrorCode expected;
    std::vector<std::string> lines;  // must appear, in this order
    bool canSent;
    FwUpdateTarget target = FwUpdateTarget::lens;
    bool failsAfterTheParts = false;  // after sendProgressComplete
};

TEST_F(TransferTest, DeviceFaults) {
    // Three NAKs on a block are absorbed by the resends, a fourth is not. The cases that must fail
    // by refusal or silence therefore script at least 4 faults in a row, while an unplug or a CAN
    // from the device ends the run without that.
    const std::vector<FaultCase> cases = {
        {"NAKs within the resend limit are absorbed",
         [](auto& s) { s.addBlockFault(sim::Fault::of(sim::Fault::Kind::nak, 3)); }, FwErrorCode::success, {}, false},
        {"NAK storm", [](auto& s) { s.addBlockFault(sim::Fault::of(sim::Fault::Kind::nak, 100)); },
         FwErrorCode::sendError, {"Error FW header"}, true},
        {"CAN from the device", [](auto& s) { s.addBlockFault(sim::Fault::of(sim::Fault::Kind::can)); },
         FwErrorCode::sendError, {"UsbSerial Delegate Receive Error : 12", "Error FW header"}, true},
        {"no 'C' to Update Firmware",
         [](auto& s) { s.addFaultFor(FunctionNumber::updateFirmware, sim::Fault::of(sim::Fault::Kind::silence, 4)); },
         FwErrorCode::sendError, {"UsbSerial Delegate Receive Error : 10", "Error start FW"}, false},
        {"EOT not acknowledged", [](auto& s) { s.addEotFault(sim::Fault::of(sim::Fault::Kind::nak, 4)); },
         FwErrorCode::sendError, {"Error EOT"}, false},
        {"lens disconnect refused",
         [](auto& s) { s.addFaultFor(FunctionNumber::reqLensDisconnect, sim::Fault::of(sim::Fault::Kind::commError, 4)); },
         FwErrorCode::lensResetError, {"Error wait reset lens"}, false},
        {"unplugged during the lens transfer",
         [](auto& s) {
             // The header and data block 1 pass, so the unplug hits data block 2, the number in
             // the expected line.
             s.addBlockFault(sim::Fault::of(sim::Fault::Kind::ack, 2));
             s.addBlockFault(sim::Fault::of(sim::Fault::Kind::unplug));
         },
         FwErrorCode::usbError, {"UsbSerial Delegate Removed", "Error FW data 2", "Error FW data"}, true},
        {"unplugged during Req Lens Connect",
         [](auto& s) { s.addFaultFor(FunctionNumber::reqLensConnect, sim::Fault::of(sim::Fault::Kind::unplug)); },
         FwErrorCode::usbError, {"UsbSerial Delegate Removed", "Error wait reset lens"}, false},
        {"version byte 0x1A", [](auto& s) { s.setNewLensFirmwareVersion(std::array<std::uint8_t, 2>{0x1A, 0x00}); },
         FwErrorCode::versionError, {"Error version format"}, false},
        {"version unchanged", [](auto& s) { s.setNewLensFirmwareVersion(std::nullopt); }, FwErrorCode::versionError,
         {"Error version check"}, false},
        {"closing Get Basic Info unanswered",
         [](auto& s) { s.addFaultFor(FunctionNumber::getBasicInfo, sim::Fault::of(sim::Fault::Kind::silence, 4)); },
         FwErrorCode::sendError, {"UsbSerial Delegate Receive Error : 10", "Error GetBasicInfo command"}, false,
         FwUpdateTarget::lens, true},
        {"lens information too short", [](auto& s) { s.setLensBasicInfo(sim::Bytes(84, 0)); },
         FwErrorCode::sendError, {"Error GetBasicInfo(lens) length"}, false, FwUpdateTarget::lens, true},
        {"adapter information too short", [](auto& s) { s.setAdapterBasicInfo(sim::Bytes(62, 0)); },
         FwErrorCode::sendError, {"Error GetBasicInfo(adapter) length"}, false, FwUpdateTarget::adapter, true},
        {"adapter refuses its self-reset",
         [](auto& s) { s.addFaultFor(FunctionNumber::updateFirmware, sim::Fault::of(sim::Fault::Kind::commError, 4)); },
         FwErrorCode::sendError, {"Error start FW with adapter reset"}, false, FwUpdateTarget::adapter},
        {"adapter EOT not acknowledged", [](auto& s) { s.addEotFault(sim::Fault::of(sim::Fault::Kind::nak, 4)); },
         FwErrorCode::sendError, {"Send EOT", "Error EOT"}, false, FwUpdateTarget::adapter},
    };
    // Each case needs a fresh device and link; run them as child runs of this process's simulator.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A device of its own keeps the faults, versions and received items of one case away from
        // the next. The link is closed before it is pointed at the new folders, and closed again
        // at the end of the pass, while this device still exists.
        sim::SimulatedAdapter device;
        auto& link = UsbSerialInterface::shared();
        link.portClose();
        link.setDeviceRoots(device.sysfsRoot(), device.devRoot());
        std::string path;
        ASSERT_TRUE(link.findPort(path));
        ASSERT_TRUE(link.portOpen(path));
        link.setDelegate(original);
        device.setLensConnected(true);
        c.script(device);
        // The log is shared by the cases; clearing it right before the run keeps earlier lines out
        // of the search and out of the CAN count.
        log.clear();

        testsupport::writeFileBytes(decodedPath(), testsupport::makePlainFirmware({fwPart(3000, 1, 0)}));
        UpdateThread transfer;
        auto rec = std::make_shared<RecordingSendDelegate>();
        transfer.setDelegate(rec);
        transfer.setFwTarget(c.target, decodedPath(), "0200", 1);
        ASSERT_TRUE(transfer.start());
        ASSERT_TRUE(rec->waitFinish(30s));
        transfer.join();
        EXPECT_EQ(rec->outcome(), c.expected);
        EXPECT_EQ(rec->finishCount(), 1);
        EXPECT_EQ(link.delegate(), original);

        const auto lines = firmwareLines();
        auto from = lines.begin();
        for (const auto& expected : c.lines) {
            // Continues from the previous match, so a line that stands only further up counts as
            // missing.
            from = std::find(from, lines.end(), expected);
            EXPECT_NE(from, lines.end()) << "missing or out of order: " << expected;
        }
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Send CAN") == 1, c.canSent);
        const auto events = rec->events();
        const bool completed = std::any_of(events.begin(), events.end(),
                                           [](const SendEvent& e) { return e.kind == SendEvent::Kind::complete; });
        // The parts have gone through on success, on a version error and in the flagged cases that
        // fail later; in the others the complete event must not appear.
        EXPECT_EQ(completed, c.expected == FwErrorCode::success || c.expected == FwErrorCode::versionError ||
                                 c.failsAfterTheParts);
        link.portClose();
    }
}

// A moment at which the adapter disappears, with the log line that ends the run and the number of
// parts the device has received by then. The condition is a plain function pointer, so the lambdas
// passed for it cannot capture anything.
struct VanishingAdapterCase {
    const char* name;
    bool (*vanishOnceTrue)(const sim::SimulatedAdapter&);
    const char* line;
    std::size_t partsSent;
};

class AdapterMissingAfterItsReset : public TransferTest, public ::testing::WithParamInterface<VanishingAdapterCase> {};

TEST_P(AdapterMissingAfterItsReset, EndsWithUsbError) {
    const auto& c = GetParam();
    // Polls on its own thread because transfer blocks this one. With the tty entry gone, the
    // adapter cannot be found again after the reset pause, so opening the port fails.
    std::thread remover([this, &c] {
        // The adapter vanishes from the USB tree while it restarts.
        testsupport::waitUntil([this, &c] { return c.vanishOnceTrue(sim); }, 10s);
        std::filesystem::remove(sim.sysfsRoot() + "/class/tty/ttyACM0");
    });
    EXPECT_EQ(transfer({fwPart(100, 1, 0)}, FwUpdateTarget::adapter), FwErrorCode::usbError);
    remover.join();
    const auto lines = firmwareLines();
    const auto at = std::find(lines.begin(), lines.end(), "Usb disconnect");
    ASSERT_NE(at, lines.end());
    // Makes sure the two lines after the match exist before they are read.
    ASSERT_GE(lines.end() - at, 3);
    EXPECT_EQ(*(at + 1), "Port open failed");
    EXPECT_EQ(*(at + 2), c.line);
    EXPECT_EQ(sim.firmwareParts().size(), c.partsSent);
}

// An adapter update restarts the device before the part, when nothing has been sent yet, and after
// its EOT, when the one part has arrived. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Moments, AdapterMissingAfterItsReset,
    ::testing::Values(
        VanishingAdapterCase{"selfReset", [](const sim::SimulatedAdapter& s) { return s.selfResetRequests() > 0; },
                             "Error adapter reset", 0},
        VanishingAdapterCase{"eot", [](const sim::SimulatedAdapter& s) { return s.completedTransfers() > 0; },
                             "Error wait reset adapter", 1}),
    [](const ::testing::TestParamInfo<VanishingAdapterCase>& p) { return std::string(p.param.name); });

// When the adjust data is refused, the firmware itself is already in, so the outcome stays success
// and the failure only reaches the log. The working copy keeps its edits, unlike after a run in
// which the command is accepted.
TEST_F(TransferTest, FailedSetAdjDataAfterALensUpdateKeepsSuccessButIsLogged) {
    LensAdjustData edited;
    edited.kxMode = 3;
    LensAdjustData::working().set(edited);
    sim.setLensConnected(true);
    sim.addFaultFor(FunctionNumber::setAdjData, sim::Fault::of(sim::Fault::Kind::commError, 4));
    EXPECT_EQ(transfer({fwPart(10, 1, 0)}, FwUpdateTarget::lens), FwErrorCode::success);
    EXPECT_EQ(LensAdjustData::working().get(), edited);
    EXPECT_TRUE(log.contains("[Firmware] Error set adj data after update"));
}

TEST_F(TransferTest, FileProblems) {
    // No file at all: reported before the link is taken over.
    EXPECT_EQ(run(FwUpdateTarget::lens, folder.file("absent.dec"), "0200", 1), FwErrorCode::sendFileError);
    EXPECT_TRUE(log.contains("[Firmware] Error inFile"));

    struct Case {
        const char* name;
        FwBytes file;
        FwErrorCode expected;
        const char* line;
        std::size_t partsSent;
    };
    FwBytes truncated = testsupport::makePlainFirmware({fwPart(2000, 1, 0)});
    // With one byte missing the data section is found too short before its part is sent, so the
    // device receives 0 parts.
    truncated.resize(truncated.size() - 1);
    FwBytes withTail = testsupport::makePlainFirmware({fwPart(2000, 1, 0)});
    // 500 bytes are less than a 1024-byte header. They are met after the first part has gone out,
    // hence 1 part sent. The run fails although the count passed is also 1, because it reads on to
    // the end of the file.
    withTail.resize(withTail.size() + 500, 0);
    const std::vector<Case> cases = {
        {"empty file", {}, FwErrorCode::formatError, "Error FW Count", 0},
        {"data cut short", truncated, FwErrorCode::formatError, "Error data section length", 0},
        {"tail after the last part", withTail, FwErrorCode::formatError, "Error header section length", 1},
    };
    sim.setLensConnected(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The simulator keeps the parts of earlier cases, so each case checks the increase.
        const std::size_t before = sim.firmwareParts().size();
        testsupport::writeFileBytes(decodedPath(), c.file);
        UpdateThread transfer;
        auto rec = std::make_shared<RecordingSendDelegate>();
        transfer.setDelegate(rec);
        transfer.setFwTarget(FwUpdateTarget::lens, decodedPath(), "0200", 1);
        // Called directly, main runs on the test's thread and returns when the transfer is over,
        // so no wait or join is needed.
        transfer.main();
        EXPECT_EQ(rec->outcome(), c.expected);
        EXPECT_TRUE(log.contains(std::string("[Firmware] ") + c.line));
        EXPECT_EQ(sim.firmwareParts().size() - before, c.partsSent);
        EXPECT_EQ(UsbSerialInterface::shared().delegate(), original);
    }
}

TEST(UpdateThreadUnit, RefusedSendsOnAClosedPortReturnAtOnce) {
    UpdateThread t;
    // A refused send sets the error and leaves no wait pending, so nobody waits for a reply that
    // cannot come.
    t.sendGetBasicInfo(DestinationMachine::adapter);
    EXPECT_EQ(t.errorCode(), FwErrorCode::sendError);
    EXPECT_FALSE(t.isWaitResponse());
    // A refused block still uses up its number; 255 is followed by 1.
    const FwBytes block(1024, 0);
    // 256 sends are one more than the 255 numbers in use, so the counter has just passed its wrap;
    // if 0 were used as well, it would end at 0.
    for (int i = 0; i < 256; ++i) t.sendBlock(block);
    EXPECT_EQ(t.headerBlkNum(), 1);
}

}  // namespace
}  // namespace varnix::transfer_test

namespace varnix::transfer_test {
namespace {

// Owns its transfer, as the update window does, and lets the test drop it
// while the first progress report runs.
class OwningSendReceiver : public SendFirmwareDelegate {
public:
    // Kept apart from the receiver because the test reads it after the receiver has been
    // destroyed.
    struct Record {
        testsupport::Gate firstReport;  // holds the run in its first progress report
        testsupport::Recorder<FwErrorCode> finish;
    };
    explicit OwningSendReceiver(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    void sendProgressChanged(double, int, bool) override { record_->firstReport.pass(); }
    void sendProgressComplete() override {}
    void sendFinish(FwErrorCode errorCode) override { record_->finish.record(errorCode); }
    UpdateThread transfer;

private:
    std::shared_ptr<Record> record_;
};

// The receiver has the UpdateThread as a member, so its destruction during a report would take the
// running transfer with it. After the reset the test holds just a weak pointer: the receiver must
// live until the run has finished and must then be freed, which a lasting reference cycle would
// prevent.
TEST_F(TransferTest, ReceiverReleasedDuringAProgressReportOutlivesTheRun) {
    sim.setLensConnected(true);
    testsupport::writeFileBytes(decodedPath(), testsupport::makePlainFirmware({fwPart(5000, 1, 0)}));
    auto record = std::make_shared<OwningSendReceiver::Record>();
    auto owner = std::make_shared<OwningSendReceiver>(record);
    std::weak_ptr<OwningSendReceiver> weak = owner;
    owner->transfer.setDelegate(owner);
    owner->transfer.setFwTarget(FwUpdateTarget::lens, decodedPath(), "0200", 1);
    ASSERT_TRUE(owner->transfer.start());
    // From here the run is held inside the callback, so the reset below is certain to fall within
    // it.
    ASSERT_TRUE(record->firstReport.waitForArrival(20s));
    owner.reset();  // the window lets go while the header's progress is reported
    record->firstReport.release();

    // The expired pointer is the sign that the run is over, since the thread object went with its
    // owner and can no longer be joined.
    ASSERT_TRUE(testsupport::waitUntil([&] { return weak.expired(); }, 20s));
    EXPECT_EQ(record->finish.snapshot(), std::vector<FwErrorCode>{FwErrorCode::success})
        << "the transfer ran to its end with its owner alive";
    EXPECT_EQ(sim.completedTransfers(), 1);
    EXPECT_EQ(UsbSerialInterface::shared().delegate(), original) << "link not given back";
}

}  // namespace
}  // namespace varnix::transfer_test
