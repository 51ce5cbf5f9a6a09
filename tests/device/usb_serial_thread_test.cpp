// The USB worker thread driven over the real serial link and the simulated
// adapter on a pseudo-terminal, with a short loop interval.

#include "device/usb_serial_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "device/usb_serial_interface.h"
#include "platform/debug_log.h"
#include "platform/process_exit.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/usb_thread_road.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using testsupport::fastTiming;
using testsupport::ScreenRoadDelegate;
using testsupport::ThreadReport;
using testsupport::waitUntil;
using AS = ApplicationState;

// Deadline handed to the waits below. A wait ends as soon as its condition holds, so the ten
// seconds are spent in full just when something fails. The child process of the exit test also
// sleeps this long before it gives up with code 4.
constexpr auto kLimit = 10s;

// One received packet cut down to function and destination, so that payload and packet number play
// no part in a comparison. The defaulted operator== is what std::count and the vector comparisons
// in the tests rely on.
struct Command {
    std::uint8_t function;
    std::uint8_t destination;
    bool operator==(const Command&) const = default;
};

// GoogleTest finds this operator when an expectation fails. The casts to int matter because a
// uint8_t would be streamed as a character, and std::dec ends the hex mode before the destination:
// {0xFA, toLens} prints as "{0xfa, 0}".
std::ostream& operator<<(std::ostream& os, const Command& c) {
    return os << "{0x" << std::hex << int(c.function) << ", " << std::dec << int(c.destination) << "}";
}

// Values of the destination field as the simulator records it. The same function number can go to
// both ends: 0xFA is sent to the adapter first and to the lens later, so counting needs function
// and destination together.
constexpr std::uint8_t toLens = 0;
constexpr std::uint8_t toAdapter = 1;

// The worker thread and the serial link are process-wide objects, while the simulator, log capture
// and delegate are new for each test. A test therefore has to leave the worker ended, which
// TearDown sees to even after a failed assertion.
class UsbSerialThreadTest : public ::testing::Test {
protected:
    // The worker is not started here. Tests first swap the delegate, remove the lens or unplug the
    // adapter where they need that from the very first pass, and then call start() themselves.
    void SetUp() override {
        sim.setLensMounted(true);
        UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        thread.setDelegate(screen);
    }

    // Ends the worker before the fixture's members are destroyed, because it still talks to the
    // simulator and reports to the delegate until it has stopped.
    void TearDown() override {
        if (thread.isExecuting()) {
            // A test may finish with the adapter still unplugged. It is put back first, so the
            // terminate request below is made with the adapter present.
            if (!sim.isPlugged()) sim.replug();
            thread.setAppNewState(AS::terminate);
            EXPECT_TRUE(waitUntil([&] { return !thread.isExecuting(); }, kLimit)) << "thread did not end";
        }
        // Also reached when the test body has already joined the thread, as the termination tests
        // do, so join() has to tolerate a second call.
        thread.join();
        // The lens's settings the thread and the tests wrote: the next test starts from a new record.
        LensAdjustData::working().reset();
        LensAdjustData::factoryDefault().reset();
    }

    // Snapshot of the packets in order of arrival. Received items of another kind are dropped, and
    // the simulator's list is read afresh on each call, so polling conditions can call this
    // repeatedly.
    std::vector<Command> commands() const {
        std::vector<Command> out;
        for (const auto& item : sim.received()) {
            if (item.kind == sim::ReceivedItem::Kind::packet) out.push_back({item.function, item.destination});
        }
        return out;
    }

    // Counts from the last clearReceived(), or from the start of the test if there was none.
    // Resends count too, since the simulator records each packet that arrives.
    std::size_t countCommands(Command c) const {
        const auto all = commands();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), c));
    }

    // The adapter drops off USB. Its device node is pointed at nothing, so that a
    // pseudo-terminal of another test that gets the old number is never found.
    void unplugAdapter() {
        // Unplug comes first and the link is redirected afterwards. The target name "unplugged" is
        // not created by the fixture, so the device node becomes a dangling symbolic link.
        sim.unplug();
        repointDeviceNode(std::filesystem::path(sim.tempDir()) / "unplugged");
    }

    // Swaps the device node's target in one step. The new link is made under a staging name and
    // then renamed over the old one, so a port search running on the worker finds either the old
    // target or the new one, not a missing name.
    void repointDeviceNode(const std::filesystem::path& target) {
        namespace fs = std::filesystem;
        const fs::path staging = fs::path(sim.devRoot()) / ".staging";
        std::error_code ec;
        // create_symlink throws if the name exists, so a leftover staging link has to go first.
        // The error_code overload keeps this removal from throwing.
        fs::remove(staging, ec);
        fs::create_symlink(target, staging);
        fs::rename(staging, sim.devicePath());
    }

    // The port search finds the device node, but it is no terminal, so opening it fails.
    void pointDeviceNodeAtRegularFile() {
        namespace fs = std::filesystem;
        const fs::path file = fs::path(sim.tempDir()) / "not-a-tty";
        // The temporary stream is closed at the end of this statement, so the file exists with its
        // content before the device node points to it.
        std::ofstream(file.string()) << "x";
        repointDeviceNode(file);
    }

    // Runs the screens' road until the lens screen polls lensInfo.
    void driveToLensScreen() {
        // Up to the first lensInfo report the delegate makes the requests itself, in answer to the
        // reports. From idle onwards this helper plays the part of the user and the lens screen.
        thread.start();
        ASSERT_TRUE(screen->waitForReport(AS::lensInfo, kLimit));
        // The worker goes idle after the first lensInfo report without a request from here.
        // Waiting for that keeps the next request from being overwritten by the one that leads to
        // idle, since the thread holds a single requested state.
        ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::idle; }, kLimit));
        thread.setAppNewState(AS::adjustDataRead);  // the lens's downloads were handled
        ASSERT_TRUE(screen->waitForReport(AS::adjustDataRead, kLimit));
        ASSERT_TRUE(screen->waitForReport(AS::lensInfoReread, kLimit));
        thread.setAppNewState(AS::lensInfo);  // the lens screen appears
        // The count 2 is needed because the start-up road already produced one lensInfo report.
        // With the default count the wait would be met by that old report and return before the
        // lens screen's polling had begun.
        ASSERT_TRUE(screen->waitForReport(AS::lensInfo, kLimit, 2));
    }

    // Members are destroyed in reverse order, so the short timing is in place before the simulator
    // is built and outlasts it.
    platform::ScopedTiming timing{fastTiming()};
    LogCapture log{false};
    sim::SimulatedAdapter sim;
    // A reference to the shared instance: settings such as the delegate stay on it after the
    // fixture is gone, which is why SetUp sets the delegate anew.
    UsbSerialThread& thread = UsbSerialThread::shared();
    // Kept by the fixture for the whole test, so its recorded reports stay readable after a test
    // has handed the thread another delegate.
    std::shared_ptr<ScreenRoadDelegate> screen = std::make_shared<ScreenRoadDelegate>();
};

// Compares three records of the same run: the packets the simulator received, the reports the
// delegate got and the log. The wait for a third lensInfo report makes sure that repeated polling
// is part of the sample.
TEST_F(UsbSerialThreadTest, StartUpRoadSendsEachStatesCommandAndReportsIt) {
    driveToLensScreen();
    ASSERT_TRUE(screen->waitForReport(AS::lensInfo, kLimit, 3));

    const auto sent = commands();
    const std::vector<Command> road{{0xFA, toAdapter}, {0xF7, toAdapter}, {0xF8, toAdapter}, {0xFA, toLens},
                                    {0xFC, toLens}};
    // The road has five commands and contains the poll behind the first lensInfo report. The
    // second and third reports need one more poll each, so at least 5 + 2 = 7 packets must have
    // arrived.
    ASSERT_GE(sent.size(), road.size() + 2);
    EXPECT_EQ(std::vector<Command>(sent.begin(), sent.begin() + 5), road);
    // After the road come lens polls and nothing else. A repeated one-shot command, such as a
    // second 0xFC, would show up here with its index.
    for (std::size_t i = road.size(); i < sent.size(); ++i) EXPECT_EQ(sent[i], (Command{0xFA, toLens})) << i;

    // Req Lens Connect carries the normal communication mode.
    for (const auto& item : sim.received()) {
        if (item.function == 0xF8) {
            EXPECT_EQ(item.payload, sim::Bytes{0});
        } else {
            EXPECT_TRUE(item.payload.empty()) << int(item.function);
        }
    }

    const auto reports = screen->reports();
    // Neighbouring reports of the same state are folded into one, because the number of lensInfo
    // polls depends on timing. Reports of lensInfo, lensInfo, adjustDataRead become lensInfo,
    // adjustDataRead, while a later return to lensInfo is listed again.
    std::vector<AS> order;
    for (const auto& r : reports) {
        EXPECT_EQ(r.error, UsbThreadErrorCode::none);
        ASSERT_TRUE(r.packet.has_value());
        if (order.empty() || order.back() != r.state) order.push_back(r.state);
    }
    EXPECT_EQ(order, (std::vector<AS>{AS::adapterInfo, AS::lensMountCheck, AS::lensConnect, AS::lensInfo,
                                      AS::adjustDataRead, AS::lensInfoReread, AS::lensInfo}));
    EXPECT_EQ(reports.front().packet->data, sim.adapterBasicInfo());
    // A single data byte of 1 is the reply that counts as connected; an empty reply does not, as a
    // later test shows.
    EXPECT_EQ(screen->reportsOf(AS::lensConnect).front().packet->data, sim::Bytes{1});
    EXPECT_EQ(screen->reportsOf(AS::adjustDataRead).front().packet->data, sim.adjustData());
    EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0105");
    EXPECT_EQ(LensBasicInfo::shared().modelName, "VX50");
    // The delegate's transition counter moves when the thread changes state on its own account,
    // for instance on a lost port. Transitions asked for through setAppNewState do not count, so a
    // smooth start leaves it at zero.
    EXPECT_EQ(screen->stateTransitions(), 0);
    EXPECT_EQ(thread.processingErr(), ProcessingErrorType::none);

    // Numeric values of the states in the order they are entered. 10 is idle, entered between the
    // first lensInfo (5) and adjustDataRead (6); it makes no report, so it is missing from the
    // list above and shows just in the log.
    for (int state : {0, 3, 4, 5, 10, 6, 11}) {
        EXPECT_TRUE(log.contains("[Thread] Change appState: " + std::to_string(state))) << state;
    }
    EXPECT_TRUE(log.contains("[Thread] Port open success"));
}

// After an answered poll ten passes are skipped. Every pass sleeps at least
// the loop interval, so however loaded the machine is, polls can never come
// closer together than that; that they keep coming at all is the wait itself.
void expectPollsSpacedByTheCounter(const std::function<std::size_t()>& polls) {
    const auto pass = platform::timing().threadLoopInterval;
    // Two polls must have happened before measuring starts, so the sample lies in steady polling
    // and not in the entry to the state.
    ASSERT_TRUE(waitUntil([&] { return polls() >= 2; }, kLimit));
    // The count is read before the clock. A poll that slips in between the two makes the later gap
    // count larger, and the extra one in the limit below absorbs such an edge.
    const auto first = polls();
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return polls() >= first + 3; }, kLimit));
    const auto elapsed = std::chrono::steady_clock::now() - from;
    // Read again after the clock, so it can exceed three if another poll has arrived meanwhile.
    const auto gaps = polls() - first;
    // Ten passes per gap leaves room for the jitter of when the simulator records a command.
    const auto fitting = static_cast<std::size_t>(elapsed / (pass * 10)) + 1;
    // With an interval of 1 ms, three gaps in 31 ms give 31 / 10 + 1 = 4 as the limit and pass.
    // Polls sent on each pass would make three gaps in about 3 ms, the limit would be 0 + 1 = 1,
    // and the check fails. A slow machine just raises the limit.
    EXPECT_LE(gaps, fitting) << "polls not spaced by the skipped passes";
}

TEST_F(UsbSerialThreadTest, LensPollsArePacedByTheLoopCounter) {
    driveToLensScreen();
    expectPollsSpacedByTheCounter([&] { return countCommands({0xFA, toLens}); });
}

// The passive delegate makes no requests of its own, so the thread stays in lensMountCheck for the
// whole measurement.
TEST_F(UsbSerialThreadTest, MountChecksAnsweredNotMountedArePacedByTheLoopCounter) {
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    // Overrides the mounted lens from SetUp before the worker runs, so no mount check can be
    // answered with "mounted" first.
    sim.setLensMounted(false);
    thread.start();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfo, kLimit));
    thread.setAppNewState(AS::lensMountCheck);
    expectPollsSpacedByTheCounter([&] { return countCommands({0xF7, toAdapter}); });
    // An answer of "not mounted" leads to another poll and not to a report.
    EXPECT_TRUE(passive->reportsOf(AS::lensMountCheck).empty());
}

// Follows one edited record through the whole write: range check, Set Adj Data, the read-back and
// the report, and then checks that the write happens once.
TEST_F(UsbSerialThreadTest, WriteSendsSettingsThenReadsThemBack) {
    driveToLensScreen();
    // Starts from the record that the start-up read filled in. The changed values keep within the
    // range check: the offsets use both ends, -30 and 30, and the near limit 2 lies below the far
    // limit 7.
    LensAdjustData edited = LensAdjustData::working().get();
    edited.kxMode = 3;
    edited.fullTimeManual = 1;
    edited.focusLimitFirstNear = 2;
    edited.focusLimitFirstFar = 7;
    edited.focusZoomClose[2] = -30;
    edited.focusZoomInfinite[7] = 30;
    LensAdjustData::working().set(edited);
    // The expected payload is encoded from the same record with the same conversion class, so the
    // test checks that these settings reach the lens, not the byte layout itself.
    CommDataFormat expected;
    expected.fromLensAdjustData(edited);

    // Drops the start-up commands, among them an earlier 0xFC that would otherwise be taken for
    // the read-back.
    sim.clearReceived();
    // Two requests in a row, as a screen makes them. There is one slot for the requested state, so
    // the thread may adopt the second without having entered the first; the test holds in both
    // cases.
    thread.setAppNewState(AS::lensInfoReread);
    thread.setAppNewState(AS::adjustDataWrite);
    ASSERT_TRUE(screen->waitForReport(AS::adjustDataWrite, kLimit));

    std::vector<Command> writeRoad;
    sim::Bytes setPayload;
    for (const auto& item : sim.received()) {
        // Lens polls may still fall into this window, depending on when the request is adopted.
        // They are filtered out so that just the write and its read-back are compared, in order.
        if (item.function == 0xFB || item.function == 0xFC) writeRoad.push_back({item.function, item.destination});
        if (item.function == 0xFB) setPayload = item.payload;
    }
    EXPECT_EQ(writeRoad, (std::vector<Command>{{0xFB, toLens}, {0xFC, toLens}}));
    EXPECT_EQ(setPayload, expected.data);

    const auto report = screen->reportsOf(AS::adjustDataWrite).front();
    EXPECT_EQ(report.error, UsbThreadErrorCode::none);
    ASSERT_TRUE(report.packet.has_value());
    // The packet handed over is the reply to the read-back (0xFC), not the reply to the write
    // (0xFB). The receiver thus sees what the lens now holds.
    EXPECT_EQ(report.packet->funcNumber, 0xFC);
    const auto readBack = report.packet->toLensAdjustData();
    ASSERT_TRUE(readBack.has_value());
    EXPECT_TRUE(edited.compareAdjustData(*readBack));

    // The lens screen asks for lensInfo again; the write is not repeated.
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::lensInfo; }, kLimit));
    EXPECT_EQ(countCommands({0xFB, toLens}), 1u);
}

TEST_F(UsbSerialThreadTest, WriteRefusedByRangeCheckSendsNothingAndReportsEveryPass) {
    driveToLensScreen();
    LensAdjustData bad = LensAdjustData::working().get();
    // One above the highest accepted value. The other fields stay as read from the lens, so kxMode
    // alone causes the refusal.
    bad.kxMode = 4;
    LensAdjustData::working().set(bad);

    // A passive receiver, so the request stays adjustDataWrite and the report repeats.
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    sim.clearReceived();
    thread.setAppNewState(AS::lensInfoReread);
    thread.setAppNewState(AS::adjustDataWrite);
    // Three reports prove the repetition: the state stays requested, so each pass runs the check
    // again and fails again.
    ASSERT_TRUE(passive->waitForReport(AS::adjustDataWrite, kLimit, 3));

    for (const auto& r : passive->reportsOf(AS::adjustDataWrite)) {
        EXPECT_EQ(r.error, UsbThreadErrorCode::communicationError);
        EXPECT_FALSE(r.packet.has_value());
    }
    EXPECT_EQ(countCommands({0xFB, toLens}), 0u);
    // The check runs before the report, so three reports imply at least three log lines. More may
    // have been added since the wait ended.
    EXPECT_GE(log.count("[Thread] Error adjust check kxMode = 4"), 3u);
}

TEST_F(UsbSerialThreadTest, WriteWhileTheLinkIsLostReportsEveryPassWithoutSending) {
    driveToLensScreen();
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    // The state matters here. Losing the port while lensInfo is requested would send the thread to
    // portReopen; in lensInfoReread it keeps its state and records adapterConnectError instead.
    thread.setAppNewState(AS::lensInfoReread);
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::lensInfoReread; }, kLimit));
    unplugAdapter();
    // The write is requested after the loss is on record. Asked for earlier, it could still find
    // the link open and send a 0xFB.
    ASSERT_TRUE(waitUntil([&] { return thread.processingErr() == ProcessingErrorType::adapterConnectError; }, kLimit));
    thread.setAppNewState(AS::adjustDataWrite);
    ASSERT_TRUE(passive->waitForReport(AS::adjustDataWrite, kLimit, 2));
    for (const auto& r : passive->reportsOf(AS::adjustDataWrite)) {
        EXPECT_EQ(r.error, UsbThreadErrorCode::communicationError);
        EXPECT_FALSE(r.packet.has_value());
    }
    EXPECT_EQ(countCommands({0xFB, toLens}), 0u);
    EXPECT_EQ(passive->stateTransitions(), 0);
}

// ---- range check before a write -------------------------------------------

struct IntegrityCase {
    // Becomes part of the test's name through the generator at the end of the table, so it has to
    // be unique and made of letters, digits or underscores.
    const char* name;
    // Applied to a default-constructed record, which passes the check by itself. A case therefore
    // spells out just the fields that matter to it.
    std::function<void(LensAdjustData&)> change;
    bool passes;
    // The complete log output expected from the check, in order and without the "[Thread] "
    // prefix. An empty list demands silence.
    std::vector<std::string> lines;
};

// Makes GoogleTest show the case's name in its output; a struct holding a std::function has no
// useful printed form otherwise.
void PrintTo(const IntegrityCase& c, std::ostream* os) { *os << c.name; }

class CheckIntegrityTest : public ::testing::TestWithParam<IntegrityCase> {};

// Calls the check directly on the test's thread; the worker is not started. The logged lines are
// compared as a whole, so a second complaint after the first failing test would fail the case as
// well.
TEST_P(CheckIntegrityTest, FirstFailingTestDecidesAndLogs) {
    LensBasicInfo lens;  // offsets -30..30, slider of 10 steps
    LensBasicInfo::setShared(lens);
    UsbSerialThread& thread = UsbSerialThread::shared();
    // Without a delegate the check returns false and logs nothing, so a receiver must be set even
    // though no report is expected.
    thread.setDelegate(std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive));
    LensAdjustData adjust;
    GetParam().change(adjust);

    // Created after the preparation, so that it holds just the lines written by the check.
    LogCapture log{false};
    EXPECT_EQ(thread.checkIntegrity(adjust), GetParam().passes);
    std::vector<std::string> lines;
    for (const auto& l : log.linesWithoutTime()) lines.push_back(l);
    std::vector<std::string> expected;
    for (const auto& l : GetParam().lines) expected.push_back("[Thread] " + l);
    EXPECT_EQ(lines, expected);
}

// Cases sit on and just beyond each bound, and some break two rules to pin the order. In
// closeBeforeCenter both tables hold 40 but only zoomClose is logged, so it is tested first;
// limitBeforeKx does the same for Limit2 and kxMode. A slider of 10 steps allows a far limit up to
// 9. A far limit not above the near one logs both values.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, CheckIntegrityTest,
    ::testing::Values(
        IntegrityCase{"defaults", [](LensAdjustData&) {}, true, {}},
        IntegrityCase{"closeAtBothEnds", [](LensAdjustData& d) { d.focusZoomClose = {-30, 30, 0, 0, 0, 0, 0, 30}; }, true, {}},
        IntegrityCase{"closeBelow", [](LensAdjustData& d) { d.focusZoomClose[7] = -31; }, false,
                      {"Error adjust check zoomClose = -31"}},
        IntegrityCase{"centerAbove", [](LensAdjustData& d) { d.focusZoomCenter[0] = 31; }, false,
                      {"Error adjust check zoomCenter = 31"}},
        IntegrityCase{"infiniteBelow", [](LensAdjustData& d) { d.focusZoomInfinite[4] = -31; }, false,
                      {"Error adjust check zoomInfinite = -31"}},
        IntegrityCase{"closeBeforeCenter", [](LensAdjustData& d) { d.focusZoomCenter[0] = 40; d.focusZoomClose[1] = 40; },
                      false, {"Error adjust check zoomClose = 40"}},
        IntegrityCase{"fullTimeManualLow", [](LensAdjustData& d) { d.fullTimeManual = 0; }, false,
                      {"Error adjust check fullTimeManual = 0"}},
        IntegrityCase{"fullTimeManualHigh", [](LensAdjustData& d) { d.fullTimeManual = 4; }, false,
                      {"Error adjust check fullTimeManual = 4"}},
        IntegrityCase{"fullTimeManualEnds", [](LensAdjustData& d) { d.fullTimeManual = 3; d.kxMode = 1; }, true, {}},
        IntegrityCase{"limit1Mode", [](LensAdjustData& d) { d.focusLimitFirstMode = 3; }, false,
                      {"Error adjust check Limit1 Mode = 3"}},
        IntegrityCase{"limit1ModeZero", [](LensAdjustData& d) { d.focusLimitFirstMode = 0; }, false,
                      {"Error adjust check Limit1 Mode = 0"}},
        IntegrityCase{"limit1NearNegative", [](LensAdjustData& d) { d.focusLimitFirstNear = -1; }, false,
                      {"Error adjust check Limit1 Near = -1"}},
        IntegrityCase{"limit1FarEqualsNear", [](LensAdjustData& d) { d.focusLimitFirstNear = 5; d.focusLimitFirstFar = 5; },
                      false, {"Error adjust check Limit1 Near = 5", "Error adjust check Limit1 Far = 5"}},
        IntegrityCase{"limit1FarAtTop", [](LensAdjustData& d) { d.focusLimitFirstNear = 8; d.focusLimitFirstFar = 9; d.focusLimitFirstMode = 2; },
                      true, {}},
        IntegrityCase{"limit1FarBeyondTop", [](LensAdjustData& d) { d.focusLimitFirstFar = 10; }, false,
                      {"Error adjust check Limit1 Far = 10"}},
        IntegrityCase{"limit2Mode", [](LensAdjustData& d) { d.focusLimitSecondMode = 3; }, false,
                      {"Error adjust check Limit2 Mode = 3"}},
        IntegrityCase{"limit2NearNegative", [](LensAdjustData& d) { d.focusLimitSecondNear = -1; }, false,
                      {"Error adjust check Limit2 Near = -1"}},
        IntegrityCase{"limit2FarBelowNear", [](LensAdjustData& d) { d.focusLimitSecondNear = 6; d.focusLimitSecondFar = 2; },
                      false, {"Error adjust check Limit2 Near = 6", "Error adjust check Limit2 Far = 2"}},
        IntegrityCase{"limit2FarBeyondTop", [](LensAdjustData& d) { d.focusLimitSecondFar = 10; }, false,
                      {"Error adjust check Limit2 Far = 10"}},
        IntegrityCase{"kxModeLow", [](LensAdjustData& d) { d.kxMode = 0; }, false, {"Error adjust check kxMode = 0"}},
        IntegrityCase{"kxModeHigh", [](LensAdjustData& d) { d.kxMode = 4; }, false, {"Error adjust check kxMode = 4"}},
        IntegrityCase{"limitBeforeKx", [](LensAdjustData& d) { d.kxMode = 0; d.focusLimitSecondMode = 0; }, false,
                      {"Error adjust check Limit2 Mode = 0"}}),
    [](const ::testing::TestParamInfo<IntegrityCase>& p) { return std::string(p.param.name); });

// The default record would pass with a delegate set, so the false result here comes from the
// missing delegate alone, and the empty log tells it apart from a range failure.
TEST(CheckIntegrity, FailsSilentlyWithoutDelegate) {
    LogCapture log{false};
    UsbSerialThread::shared().setDelegate(nullptr);
    EXPECT_FALSE(UsbSerialThread::shared().checkIntegrity(LensAdjustData{}));
    EXPECT_TRUE(log.lines().empty());
}

// Proves that the bounds are read from the shared LensBasicInfo and not fixed at -30..30 and ten
// steps.
TEST(CheckIntegrity, UsesTheConnectedLensRanges) {
    LensBasicInfo lens;
    lens.focusMinimum = -10;
    lens.focusMaximum = 5;
    // Six steps give positions 0 to 5, so 5 is the highest far limit. Both far limits are set to 5
    // below to fit this shorter slider.
    lens.focusLimitSliderDivideCount = 6;
    LensBasicInfo::setShared(lens);
    UsbSerialThread& thread = UsbSerialThread::shared();
    thread.setDelegate(std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive));
    LensAdjustData d;
    d.focusLimitFirstFar = 5;
    d.focusLimitSecondFar = 5;
    d.focusZoomCenter[3] = 5;
    EXPECT_TRUE(thread.checkIntegrity(d));
    // One above focusMaximum, although it would pass with the default lens.
    d.focusZoomCenter[3] = 6;
    EXPECT_FALSE(thread.checkIntegrity(d));
    // Back to a permitted value, the lower bound itself. The next failure can then come just from
    // the far limit 6, which is one past the last slider position.
    d.focusZoomCenter[3] = -10;
    d.focusLimitSecondFar = 6;
    EXPECT_FALSE(thread.checkIntegrity(d));
}

// ---- lens poll failures ---------------------------------------------------

TEST_F(UsbSerialThreadTest, LensPollFailureWhileLensInfoIsRequestedIsReported) {
    driveToLensScreen();
    sim.setLensConnected(false);
    sim.setLensMounted(false);
    // The condition looks through all reports so far, because successful polls recorded before the
    // lens went away precede the failing one.
    ASSERT_TRUE(screen->waitFor(
        [](const std::vector<ThreadReport>& all) {
            return std::any_of(all.begin(), all.end(), [](const ThreadReport& r) {
                return r.state == AS::lensInfo && r.error != UsbThreadErrorCode::none;
            });
        },
        kLimit));
    // The lens screen then asks for lensDisconnect: the transition is announced and Req Lens Disconnect goes out.
    ASSERT_TRUE(screen->waitForReport(AS::lensDisconnect, kLimit));
    // The one transition is the move to lensDisconnect.
    EXPECT_EQ(screen->stateTransitions(), 1);
    EXPECT_GE(countCommands({0xF9, toAdapter}), 1u);
    // The failure went straight to the screen as a report, so no processing error is left behind.
    // The next test shows the other route.
    EXPECT_EQ(thread.processingErr(), ProcessingErrorType::none);
}

// Counterpart of the test above: with another state requested, a failed lens poll is not reported
// but kept in processingErr, and the state stays as it is.
TEST_F(UsbSerialThreadTest, LensPollFailureWhileAnotherStateIsRequestedSetsLensDisconnected) {
    driveToLensScreen();
    thread.setAppNewState(AS::lensInfoReread);  // a user operation begins
    // The lens is taken away after the state has been adopted. Otherwise the failure could fall
    // into lensInfo and be reported to the screen.
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::lensInfoReread; }, kLimit));
    sim.setLensConnected(false);
    ASSERT_TRUE(waitUntil([&] { return thread.processingErr() == ProcessingErrorType::lensDisconnected; }, kLimit));

    const auto polls = countCommands({0xFA, toLens});
    // Answered polls are about ten skipped passes apart, so forty intervals leave room for several
    // polls if polling had gone on.
    std::this_thread::sleep_for(platform::timing().threadLoopInterval * 40);
    EXPECT_EQ(countCommands({0xFA, toLens}), polls) << "lensInfoReread must send nothing once the lens is lost";
    for (const auto& r : screen->reportsOf(AS::lensInfoReread)) EXPECT_EQ(r.error, UsbThreadErrorCode::none);
    EXPECT_EQ(thread.appState(), AS::lensInfoReread);
}

TEST_F(UsbSerialThreadTest, OverCurrentReplyIsReportedAsOverCurrent) {
    driveToLensScreen();
    // Faults are keyed by function number, and getBasicInfo goes to the adapter and to the lens.
    // At this point just the lens is being polled, so the fault meets a lens poll.
    sim.addFaultFor(FunctionNumber::getBasicInfo, sim::Fault::of(sim::Fault::Kind::overCurrent));
    ASSERT_TRUE(screen->waitFor(
        [](const std::vector<ThreadReport>& all) {
            return std::any_of(all.begin(), all.end(),
                               [](const ThreadReport& r) { return r.error == UsbThreadErrorCode::overCurrent; });
        },
        kLimit));
    const auto reports = screen->reports();
    const auto it = std::find_if(reports.begin(), reports.end(),
                                 [](const ThreadReport& r) { return r.error == UsbThreadErrorCode::overCurrent; });
    EXPECT_EQ(it->state, AS::lensInfo);
    EXPECT_FALSE(it->packet.has_value());
}

// Failures of one-shot commands (the serial link resends any other error reply
// itself): reported at once without a packet, and a failed Set Adj Data is not read back.
TEST_F(UsbSerialThreadTest, FailuresOfOneShotCommandsAreReportedAtOnce) {
    struct Case {
        const char* name;
        AS state;
        FunctionNumber faulted;
        sim::Fault::Kind fault;
        // Used twice: as the number of replies the simulator spoils and as the number of packets
        // expected. For badCrc that is 1 send + 3 resends = 4; with fewer spoiled replies a resend
        // would succeed and no error be reported.
        int sends;  // over-current ends the command at once; other bad replies are resent three times
        UsbThreadErrorCode error;
        // Function number of the packet expected with the report; std::nullopt means that the
        // report must carry none.
        std::optional<std::uint8_t> packetFunction;
    };
    const Case cases[] = {
        {"readOverCurrent", AS::adjustDataRead, FunctionNumber::getAdjData, sim::Fault::Kind::overCurrent, 1,
         UsbThreadErrorCode::overCurrent, std::nullopt},
        {"readResendsUsedUp", AS::adjustDataRead, FunctionNumber::getAdjData, sim::Fault::Kind::badCrc, 4,
         UsbThreadErrorCode::communicationError, std::nullopt},
        {"writeResendsUsedUp", AS::adjustDataWrite, FunctionNumber::setAdjData, sim::Fault::Kind::badCrc, 4,
         UsbThreadErrorCode::communicationError, std::nullopt},
        {"writeOverCurrent", AS::adjustDataWrite, FunctionNumber::setAdjData, sim::Fault::Kind::overCurrent, 1,
         UsbThreadErrorCode::overCurrent, std::nullopt},
    };
    driveToLensScreen();
    // As the lens screen does, the handler asks for the next state, so the command is not repeated.
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    // Runs while the report is being delivered, so the new request is in place before the thread
    // looks for its next state. The lambda uses the fixture's thread, which stays valid because
    // TearDown joins the worker.
    passive->setAfterReport([this](const ThreadReport& r) {
        if (r.state == AS::adjustDataRead || r.state == AS::adjustDataWrite) thread.setAppNewState(AS::lensInfoReread);
    });
    thread.setDelegate(passive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings each case to the same starting state. Entering a state takes a change, so two
        // write cases in a row need another state between them.
        thread.setAppNewState(AS::lensInfoReread);
        ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::lensInfoReread; }, kLimit));
        sim.addFaultFor(c.faulted, sim::Fault::of(c.fault, c.sends));
        sim.clearReceived();
        // Reports pile up over the cases, so the new one is found by position. For
        // writeOverCurrent one write report exists already: before is 1, the wait asks for 2, and
        // index 1 is read.
        const auto before = passive->reportsOf(c.state).size();
        thread.setAppNewState(c.state);
        ASSERT_TRUE(passive->waitForReport(c.state, kLimit, before + 1));
        const ThreadReport r = passive->reportsOf(c.state)[before];
        EXPECT_EQ(r.error, c.error);
        ASSERT_EQ(r.packet.has_value(), c.packetFunction.has_value());
        if (r.packet) {
            EXPECT_EQ(r.packet->funcNumber, *c.packetFunction);
        }
        if (c.state == AS::adjustDataWrite) {
            // Counts what went over the wire since clearReceived(): four packets when the resends
            // are used up, one when over-current ends the command.
            EXPECT_EQ(countCommands({0xFB, toLens}), static_cast<std::size_t>(c.sends));
            EXPECT_EQ(countCommands({0xFC, toLens}), 0u) << "a failed write is not read back";
        }
    }
}

TEST_F(UsbSerialThreadTest, LensInfoWithAProcessingErrorReportsEveryPassWithoutPolling) {
    driveToLensScreen();
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    // Sets the error by hand while lens and adapter are still fine. A poll would succeed, so the
    // failing reports below can just come from the standing error.
    thread.setProcessingErr(ProcessingErrorType::lensDisconnected);
    const auto failed = [](const std::vector<ThreadReport>& all) {
        return std::count_if(all.begin(), all.end(), [](const ThreadReport& r) {
            return r.state == AS::lensInfo && r.error == UsbThreadErrorCode::communicationError && !r.packet;
        });
    };
    // A poll may be under way when the error is set. Once the first failing report is in, that
    // poll is over and the count taken next is stable.
    ASSERT_TRUE(passive->waitFor([&](const auto& all) { return failed(all) >= 1; }, kLimit));
    const auto polls = countCommands({0xFA, toLens});
    // From one failing report to five means at least four further passes, none of which may add a
    // poll.
    ASSERT_TRUE(passive->waitFor([&](const auto& all) { return failed(all) >= 5; }, kLimit));
    EXPECT_EQ(countCommands({0xFA, toLens}), polls) << "nothing is polled while the error stands";
    EXPECT_EQ(thread.appState(), AS::lensInfo);
}

TEST_F(UsbSerialThreadTest, MountCheckWithoutDataByteCountsAsNotMounted) {
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    thread.start();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfo, kLimit));
    // The reply to Check Lens Mounted carries no data byte at all.
    const std::uint8_t last = UsbSerialInterface::shared().packetNumber();
    // Packet numbers run from 1 to 255 and skip 0 on wrap-around: 41 is followed by 42, 255 by 1.
    const std::uint8_t next = last == 255 ? 1 : static_cast<std::uint8_t>(last + 1);
    sim.addFaultFor(FunctionNumber::checkLensMounted,
                    sim::Fault::rawBytes(sim::SimulatedAdapter::makePacket(next, toAdapter, 0xF7, {}), 1));
    thread.setAppNewState(AS::lensMountCheck);
    ASSERT_TRUE(passive->waitForReport(AS::lensMountCheck, kLimit));
    // The empty reply was accepted (the next poll is a new command, not a resend),
    // and only the following, proper reply (lens mounted) is reported.
    std::vector<std::uint8_t> numbers;
    // Gathers the packet numbers of the mount checks. A resend would repeat the number of the
    // command it replaces, so two different numbers mean two separate commands.
    for (const auto& item : sim.received()) {
        if (item.kind == sim::ReceivedItem::Kind::packet && item.function == 0xF7) numbers.push_back(item.packetNumber);
    }
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_EQ(numbers[0], next);
    // The first report already holds the data byte 1 of the proper reply, so the empty one was
    // passed over without a report.
    EXPECT_EQ(passive->reportsOf(AS::lensMountCheck).front().packet->data, sim::Bytes{1});
    // Both ways of having no first byte count as "not one": a packet without data and no packet at
    // all.
    EXPECT_FALSE(UsbSerialThread::replyFirstByteIsOne(CommDataFormat{}));
    EXPECT_FALSE(UsbSerialThread::replyFirstByteIsOne(std::nullopt));
}

// The flag makes the mount check wait for a change. A mounted lens is ignored until one answer
// says "not mounted"; that clears the flag, and the next mounted answer is reported.
TEST_F(UsbSerialThreadTest, MountCheckWaitsForTheLensToComeOffFirst) {
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    thread.start();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfo, kLimit));
    // Set before the request, so the first mount check already sees it. The other way round the
    // mounted lens could be reported at once.
    thread.setWaitNotAdhesion(true);
    thread.setAppNewState(AS::lensMountCheck);
    // Mounted while a removal is awaited: polled (paced), never reported.
    ASSERT_TRUE(waitUntil([&] { return countCommands({0xF7, toAdapter}) >= 3; }, kLimit));
    EXPECT_TRUE(passive->reportsOf(AS::lensMountCheck).empty());
    EXPECT_TRUE(thread.waitNotAdhesion());

    sim.setLensMounted(false);
    // Waiting for the flag to clear proves that the removal was seen. Mounting the lens again too
    // early could hide it between two polls.
    ASSERT_TRUE(waitUntil([&] { return !thread.waitNotAdhesion(); }, kLimit));
    EXPECT_TRUE(passive->reportsOf(AS::lensMountCheck).empty());
    sim.setLensMounted(true);
    ASSERT_TRUE(passive->waitForReport(AS::lensMountCheck, kLimit));
    const auto report = passive->reportsOf(AS::lensMountCheck).front();
    EXPECT_EQ(report.error, UsbThreadErrorCode::none);
    EXPECT_EQ(report.packet->data, sim::Bytes{1});
}

TEST_F(UsbSerialThreadTest, LensConnectReplyWithoutDataCountsAsNotConnected) {
    // Once the mount is reported, Req Lens Connect will be answered without a data byte.
    screen->setAfterReport([this](const ThreadReport& r) {
        // The fault is prepared at the last moment, when the mount command has been answered and
        // the next command is Req Lens Connect. That makes the packet number predictable, with the
        // same wrap from 255 to 1 as above.
        if (r.state != AS::lensMountCheck) return;
        const std::uint8_t last = UsbSerialInterface::shared().packetNumber();
        const std::uint8_t next = last == 255 ? 1 : static_cast<std::uint8_t>(last + 1);
        sim.addFaultFor(FunctionNumber::reqLensConnect,
                        sim::Fault::rawBytes(sim::SimulatedAdapter::makePacket(next, toAdapter, 0xF8, {}), 1));
    });
    thread.start();
    // The start-up screen reads the first data byte through replyFirstByteIsOne.
    ASSERT_TRUE(screen->waitForReport(AS::lensConnect, kLimit));
    const auto report = screen->reportsOf(AS::lensConnect).front();
    // An empty reply is still a valid answer for the thread: it reports no error and passes the
    // packet on. Judging the missing byte is left to the receiver.
    EXPECT_EQ(report.error, UsbThreadErrorCode::none);
    ASSERT_TRUE(report.packet.has_value());
    EXPECT_TRUE(report.packet->data.empty());
    // So the screen waits for the lens to come off and checks the mount again.
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::lensMountCheck; }, kLimit));
    EXPECT_TRUE(thread.waitNotAdhesion());
}

// ---- port lost ------------------------------------------------------------

TEST_F(UsbSerialThreadTest, UnplugWhileLensInfoIsRequestedReopensEveryPass) {
    driveToLensScreen();
    thread.setWaitNotAdhesion(true);  // cleared on entering portReopen
    unplugAdapter();
    // lensInfo is the requested state here, so the loss moves the thread to portReopen. The tests
    // for idle and lensInfoReread show the other outcome, a recorded error.
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::portReopen; }, kLimit));
    EXPECT_TRUE(log.contains("[Thread] UsbSerial Delegate Removed"));
    // The transition reaches the delegate separately from the state change, so it is waited for
    // and not read at once.
    EXPECT_TRUE(waitUntil([&] { return screen->stateTransitions() == 1; }, kLimit));
    EXPECT_FALSE(thread.waitNotAdhesion());
    EXPECT_EQ(thread.processingErr(), ProcessingErrorType::none);

    // The device node comes back as something that does not open: every pass tries again.
    pointDeviceNodeAtRegularFile();
    // A request made now is not taken while the port is being reopened.
    thread.setAppNewState(AS::lensInfo);
    // Three failures show that the attempts go on. The state and transition checks after it show
    // that a failed attempt neither leaves portReopen nor announces the loss again.
    ASSERT_TRUE(waitUntil([&] { return log.count("[Thread] Port Re open failed") >= 3; }, kLimit));
    EXPECT_EQ(thread.appState(), AS::portReopen);
    EXPECT_EQ(screen->stateTransitions(), 1) << "one loss, one transition";

    sim.replug();
    ASSERT_TRUE(screen->waitForReport(AS::adapterInfoAfterReopen, kLimit));
    EXPECT_TRUE(log.contains("[Thread] Port Re open success"));
    const auto report = screen->reportsOf(AS::adapterInfoAfterReopen).front();
    EXPECT_EQ(report.error, UsbThreadErrorCode::none);
    ASSERT_TRUE(report.packet.has_value());
    EXPECT_EQ(report.packet->data, sim.adapterBasicInfo());
    // The value was stored by the delegate at the time of the report. Reading it from the thread
    // now would be too late, as the screen may have asked for the next state.
    EXPECT_EQ(report.appNewStateSeen, AS::adapterInfoAfterReopen) << "the request made during portReopen is dropped";
    // Either condition will do, because the screen reacts to the report at once and the thread may
    // have left adapterInfoAfterReopen before this line looks.
    EXPECT_TRUE(waitUntil([&] { return thread.adapterReConnectSuccess() || thread.appState() != AS::adapterInfoAfterReopen; }, kLimit));
    // The start-up screen goes on from there.
    EXPECT_TRUE(screen->waitForReport(AS::lensMountCheck, kLimit, 2));
}

TEST_F(UsbSerialThreadTest, UnplugWhileIdleIsRequestedKeepsStateAndRecordsError) {
    thread.start();
    ASSERT_TRUE(screen->waitForReport(AS::lensInfo, kLimit));
    // The loss has to happen in idle. During lensInfo it would lead to portReopen.
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::idle; }, kLimit));
    unplugAdapter();
    ASSERT_TRUE(waitUntil([&] { return thread.processingErr() == ProcessingErrorType::adapterConnectError; }, kLimit));
    // Ten more passes give the thread the chance to change state or announce a transition, which
    // the checks below rule out.
    std::this_thread::sleep_for(platform::timing().threadLoopInterval * 10);
    EXPECT_EQ(thread.appState(), AS::idle);
    EXPECT_EQ(screen->stateTransitions(), 0);
    EXPECT_FALSE(log.contains("[Thread] Change appState: 1"));
}

TEST_F(UsbSerialThreadTest, NoAdapterAtStartIsReportedThenThePortIsSought) {
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    // Done before start(), so the very first attempt to open the port already fails.
    unplugAdapter();
    thread.start();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfo, kLimit));
    // The failed start is reported once as adapterInfo without a packet, and then the thread turns
    // to portReopen by itself, without a request from the passive delegate.
    const auto first = passive->reports().front();
    EXPECT_EQ(first.error, UsbThreadErrorCode::communicationError);
    EXPECT_FALSE(first.packet.has_value());
    ASSERT_TRUE(waitUntil([&] { return passive->stateTransitions() == 1; }, kLimit));
    EXPECT_EQ(thread.appState(), AS::portReopen);
    sim.replug();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfoAfterReopen, kLimit));
    EXPECT_EQ(passive->reportsOf(AS::adapterInfoAfterReopen).front().error, UsbThreadErrorCode::none);
    // Once the adapter answered nothing more is sent until a request comes.
    ASSERT_TRUE(waitUntil([&] { return thread.adapterReConnectSuccess(); }, kLimit));
    // Compares the simulator's total before and after twenty intervals, so a command of whatever
    // kind would be noticed.
    const auto count = sim.receivedCount();
    std::this_thread::sleep_for(platform::timing().threadLoopInterval * 20);
    EXPECT_EQ(sim.receivedCount(), count);
}

// ---- termination ----------------------------------------------------------

TEST_F(UsbSerialThreadTest, TerminateDisconnectsTheLensClosesThePortAndEnds) {
    driveToLensScreen();
    sim.clearReceived();
    thread.setAppNewState(AS::terminate);
    // A later request must not replace terminate. The check on the next line reads the requested
    // state directly and does not depend on how far the worker has got.
    thread.setAppNewState(AS::lensInfo);
    EXPECT_EQ(thread.appNewState(), AS::terminate);
    ASSERT_TRUE(screen->waitForReport(AS::terminate, kLimit));
    ASSERT_TRUE(waitUntil([&] { return !thread.isExecuting(); }, kLimit));
    thread.join();
    const auto report = screen->reportsOf(AS::terminate).front();
    EXPECT_EQ(report.error, UsbThreadErrorCode::none);
    ASSERT_TRUE(report.packet.has_value());
    // The terminate report carries the reply to Req Lens Disconnect, which shows that the lens was
    // released before the port was closed.
    EXPECT_EQ(report.packet->funcNumber, 0xF9);
    EXPECT_EQ(countCommands({0xF9, toAdapter}), 1u);
    EXPECT_FALSE(UsbSerialInterface::shared().isOpen());
    EXPECT_TRUE(log.contains("[Thread] Change appState: 255"));
}

TEST_F(UsbSerialThreadTest, TerminateIsTakenFromPortReopenAndStaysRequested) {
    driveToLensScreen();
    unplugAdapter();
    // In portReopen ordinary requests are dropped, as the unplug test shows. terminate is the
    // exception, or the worker could not be ended while the adapter is away.
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::portReopen; }, kLimit));
    thread.setAppNewState(AS::terminate);
    for (AS later : {AS::lensInfo, AS::idle, AS::adapterInfo, AS::portReopen}) {
        thread.setAppNewState(later);
        EXPECT_EQ(thread.appNewState(), AS::terminate);
    }
    ASSERT_TRUE(screen->waitForReport(AS::terminate, kLimit));
    ASSERT_TRUE(waitUntil([&] { return !thread.isExecuting(); }, kLimit));
    thread.join();
    const auto report = screen->reportsOf(AS::terminate).front();
    // With the link gone there is no lens to release, so the end is reported as an error without a
    // packet, and once.
    EXPECT_EQ(report.error, UsbThreadErrorCode::communicationError);
    EXPECT_FALSE(report.packet.has_value());
    EXPECT_EQ(screen->reportsOf(AS::terminate).size(), 1u);
    EXPECT_FALSE(UsbSerialInterface::shared().isOpen());
    EXPECT_EQ(thread.appState(), AS::terminate);
    EXPECT_EQ(thread.appNewState(), AS::terminate);
}

// ---- adoption of requests ---------------------------------------------------

TEST_F(UsbSerialThreadTest, RequestDuringOutstandingCommandIsAdoptedAfterTheAnswer) {
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    // Connects the simulated lens directly, so the settings can be read without going through the
    // mount check and lens connect first.
    sim.setLensConnected(true);
    thread.start();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfo, kLimit));
    // The settings' reply comes late, split with a pause (well inside the reply time-out).
    sim.addFaultFor(FunctionNumber::getAdjData, sim::Fault::splitInto({4}, 300ms));
    thread.setAppNewState(AS::adjustDataRead);
    // Waits until the simulator holds the command. From here to the end of the late reply the
    // command is outstanding, and the request for idle falls into that span.
    ASSERT_TRUE(sim.waitUntil(
        [](const std::vector<sim::ReceivedItem>& all) {
            return std::any_of(all.begin(), all.end(), [](const sim::ReceivedItem& i) { return i.function == 0xFC; });
        },
        kLimit));
    thread.setAppNewState(AS::idle);
    // Five short intervals are meant to fit into the 300 ms pause, so the reply is still
    // incomplete when state and threadState are read.
    std::this_thread::sleep_for(platform::timing().threadLoopInterval * 5);
    EXPECT_EQ(thread.appState(), AS::adjustDataRead);
    EXPECT_EQ(thread.threadState(), ThreadState::waiting);

    ASSERT_TRUE(passive->waitForReport(AS::adjustDataRead, kLimit));
    const auto report = passive->reportsOf(AS::adjustDataRead).front();
    // Both values are taken at the time of the report: the thread is still in the old state while
    // the new request is already waiting. It is adopted after the report, not instead of it.
    EXPECT_EQ(report.appStateSeen, AS::adjustDataRead);
    EXPECT_EQ(report.appNewStateSeen, AS::idle);
    ASSERT_TRUE(report.packet.has_value());
    ASSERT_TRUE(waitUntil([&] { return thread.appState() == AS::idle; }, kLimit));
    EXPECT_EQ(countCommands({0xFC, toLens}), 1u);

    // Asking for the current state again runs no entry step.
    thread.setAppNewState(AS::idle);
    std::this_thread::sleep_for(platform::timing().threadLoopInterval * 5);
    // One entry in the log although idle was requested twice: adoption depends on the requested
    // state differing from the current one.
    EXPECT_EQ(log.count("[Thread] Change appState: 10"), 1u);
}

TEST_F(UsbSerialThreadTest, RequestingTheCurrentPollingStateDoesNotRestartIt) {
    driveToLensScreen();
    const auto entries = log.count("[Thread] Change appState: 5");
    // One request per interval for twenty intervals gives the loop many chances to enter lensInfo
    // anew. A restart would add a log line and upset the pacing of the polls.
    for (int i = 0; i < 20; ++i) {
        thread.setAppNewState(AS::lensInfo);
        std::this_thread::sleep_for(platform::timing().threadLoopInterval);
    }
    EXPECT_EQ(log.count("[Thread] Change appState: 5"), entries);
}

// ---- firmware update hand-over --------------------------------------------

struct ForeignLinkUser : UsbSerialDelegate {
    void usbSerialReceive(const CommDataFormat&) override {}
    void usbSerialReceiveResult(ResponseCode) override {}
    void usbSerialReceiveError(UsbSerialErrorCode) override {}
    void usbSerialRemoved() override {}
};

TEST_F(UsbSerialThreadTest, FirmwareUpdateIsQuietAndTerminateWaitsForTheLinkToComeBack) {
    driveToLensScreen();
    EXPECT_FALSE(thread.isQuietForFirmwareUpdate());
    thread.setAppNewState(AS::lensInfoReread);
    thread.setAppNewState(AS::firmwareUpdate);
    // Being quiet is the signal that the link may be handed over. At that point the thread is
    // still the link's delegate, as the check on linkDelegate() shows.
    ASSERT_TRUE(waitUntil([&] { return thread.isQuietForFirmwareUpdate(); }, kLimit));
    EXPECT_EQ(thread.appState(), AS::firmwareUpdate);
    EXPECT_EQ(UsbSerialInterface::shared().delegate(), thread.linkDelegate());

    // The transfer takes the link over.
    auto& link = UsbSerialInterface::shared();
    // Kept so the same delegate can be put back later; the thread goes on to terminate once it has
    // returned.
    const auto original = link.delegate();
    link.setDelegate(std::make_shared<ForeignLinkUser>());
    const auto count = sim.receivedCount();
    thread.setAppNewState(AS::terminate);
    std::this_thread::sleep_for(platform::timing().threadLoopInterval * 20);
    // State, quietness and packet count are read while the link is held but checked after it is
    // returned. Reading them later would mix in the effects of the terminate that then goes ahead.
    const AS stateWhileHeld = thread.appState();
    const bool quietWhileHeld = thread.isQuietForFirmwareUpdate();
    const std::size_t receivedWhileHeld = sim.receivedCount();

    // It gives the link back: now terminate is taken.
    link.setDelegate(original);
    EXPECT_EQ(stateWhileHeld, AS::firmwareUpdate);
    EXPECT_TRUE(quietWhileHeld);
    EXPECT_EQ(receivedWhileHeld, count) << "nothing may be sent while the transfer holds the link";
    ASSERT_TRUE(screen->waitForReport(AS::terminate, kLimit));
    EXPECT_FALSE(thread.isQuietForFirmwareUpdate());
    // Exactly one disconnect, sent after the link came back.
    EXPECT_EQ(countCommands({0xF9, toAdapter}), 1u);
}

// ---- races ------------------------------------------------------------------

TEST_F(UsbSerialThreadTest, ScreenRequestsRacingUnplugAndReplugNeverLoseTerminate) {
    auto passive = std::make_shared<ScreenRoadDelegate>(ScreenRoadDelegate::Road::passive);
    thread.setDelegate(passive);
    // With the lens connected from the start, requests picked at random can reach the lens without
    // lensConnect having been chosen before.
    sim.setLensConnected(true);
    thread.start();
    ASSERT_TRUE(passive->waitForReport(AS::adapterInfo, kLimit));

    // terminate is left out on purpose: the test asks for it once, at the end. firmwareUpdate is
    // missing too, so the hammering does not wait on a link hand-over.
    const std::vector<AS> choices{AS::lensMountCheck, AS::lensConnect, AS::lensInfo,       AS::adjustDataRead,
                                  AS::lensDisconnect, AS::idle,        AS::lensInfoReread, AS::portReopen,
                                  AS::adjustDataWrite};
    std::atomic<bool> stop{false};
    std::atomic<bool> terminateAsked{false};
    // Body of both screen threads. The fixed seeds repeat the same choices in each run; the
    // interleaving with the worker and the unplugging still varies.
    auto hammer = [&](unsigned seed) {
        std::mt19937 random(seed);
        while (!stop.load()) {
            thread.setAppNewState(choices[random() % choices.size()]);
            thread.setWaitNotAdhesion((random() & 1) != 0);
            // Looked at after this round's own request. If terminate had been asked for by then,
            // that request must have been refused and the slot still read terminate.
            if (terminateAsked.load()) {
                EXPECT_EQ(thread.appNewState(), AS::terminate);
            }
            std::this_thread::sleep_for(200us);
        }
    };
    std::thread screenA(hammer, 1u);
    std::thread screenB(hammer, 2u);
    // Four rounds of 40 ms plugged and 20 ms unplugged, so the requests also fall on the loss, the
    // search and the reopening.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(40ms);
        unplugAdapter();
        std::this_thread::sleep_for(20ms);
        sim.replug();
    }
    std::this_thread::sleep_for(40ms);
    thread.setAppNewState(AS::terminate);
    // Set after the request, not before. With the flag first, a screen thread could see it while
    // the slot still held an ordinary state and fail wrongly.
    terminateAsked = true;
    // The result is kept and asserted after both screen threads are joined. An ASSERT that
    // returned earlier would destroy joinable std::thread objects, which ends the whole test
    // program.
    const bool ended = waitUntil([&] { return !thread.isExecuting(); }, kLimit);
    stop = true;
    screenA.join();
    screenB.join();
    ASSERT_TRUE(ended) << "terminate was lost";
    thread.join();
    EXPECT_EQ(thread.appNewState(), AS::terminate);
    // The requests go on while the thread shuts down, and still terminate is reported once.
    EXPECT_EQ(passive->reportsOf(AS::terminate).size(), 1u);
}

// ---- ending the process from the report handler ----------------------------

// The screens end the process from the worker thread when terminate is reported.
struct ExitOnTerminate : ScreenRoadDelegate {
    ExitOnTerminate() : ScreenRoadDelegate(Road::passive) {}
    void usbThreadStateChanged(ApplicationState appState, UsbThreadErrorCode errorCode,
                               const std::optional<CommDataFormat>& recvData) override {
        // The base class goes first, so the report is recorded and can be waited for before the
        // process may end.
        ScreenRoadDelegate::usbThreadStateChanged(appState, errorCode, recvData);
        if (appState == AS::terminate) {
            // Written without a newline and without a flush, so the text may still sit in stdio's
            // buffer. It reaches the file if exitProcess flushes the output on the way out.
            std::fputs("last words without a newline", stdout);
            platform::exitProcess(0);
        }
    }
};

TEST(UsbSerialThreadExit, TerminateHandlerEndsTheProcessWithCodeZeroAndFlushedOutput) {
    // Built before the death test forks, so the child writes to the same path the parent reads
    // later. The process id keeps parallel runs of the test program apart.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("varnix-exit-" + std::to_string(::getpid()) + ".txt");
    // The statement runs in a child process, and its exit code tells what happened: 0 for the
    // handler's exitProcess, 3 for a failed redirection, 4 if the handler had not ended the
    // process within kLimit. std::_Exit skips the normal clean-up, so the failure codes cannot be
    // changed by it.
    EXPECT_EXIT(
        {
            std::FILE* redirected = std::freopen(out.string().c_str(), "w", stdout);
            if (!redirected) std::_Exit(3);
            platform::ScopedTiming shortTiming(fastTiming());
            sim::SimulatedAdapter sim;
            UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
            auto screen = std::make_shared<ExitOnTerminate>();
            UsbSerialThread& thread = UsbSerialThread::shared();
            thread.setDelegate(screen);
            thread.start();
            screen->waitForReport(AS::adapterInfo, kLimit);
            thread.setAppNewState(AS::terminate);
            std::this_thread::sleep_for(kLimit);
            std::_Exit(4);  // the handler did not end the process
        },
        ::testing::ExitedWithCode(0), "");
    std::string text;
    // If the child left no file, text stays empty and both expectations below fail, so the missing
    // output is noticed.
    if (std::FILE* in = std::fopen(out.string().c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
        std::fclose(in);
    }
    // Removed before the expectations, so the file goes away whether they hold or not.
    std::filesystem::remove(out);
    // The log shares stdout with the handler's text. Finding the line for state 255 shows that
    // terminate was really entered before the exit.
    EXPECT_THAT(text, ::testing::HasSubstr("[Thread] Change appState: 255"));
    // Checks the end of the file, not just its content: the unfinished line has to arrive whole
    // and nothing may be printed after it.
    EXPECT_THAT(text, ::testing::EndsWith("last words without a newline"));
}

}  // namespace
}  // namespace varnix
