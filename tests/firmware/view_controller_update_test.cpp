/*
 * Runs firmware updates from download through decoding to the device transfer, against a test
 * server and a simulated device held by the fixture. A test puts an encrypted file on the server,
 * gives a controller its target and starts it, through runUpdate or by calling viewDidAppear and
 * pumping the main queue. The result reaches the opener through that queue, so without pumping no
 * outcome shows up. Apart from the test whose worker thread keeps polling, each test calls
 * requestQuietState before starting. The checks then compare the outcome with the log, the
 * server's requests, the simulator's transfers and the files left in the local folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "device/device_info.h"
#include "firmware/update_progress.h"
#include "platform/file_system.h"
#include "tests/firmware/update_chain_fixture.h"

namespace varnix::chain_test {
namespace {

namespace fs = std::filesystem;
using testsupport::testDecodeKey;

// Follows one successful lens update from end to end: a single request, a single outcome and a
// single window close, with both local files gone afterwards although the controller still reports
// their paths.
TEST_F(UpdateChainTest, LensFirmwareFromTheServerReachesTheLens) {
    requestQuietState();
    server.putFile("lens/VX50E0_0200.vxfw", encryptedFirmware({transfer_test::fwPart(5000, 1, 0)}));
    auto controller = makeController();
    controller->setFwTargetLensWithMountName("E0", "VX50", "0200", testDecodeKey);

    EXPECT_EQ(runUpdate(controller), FwErrorCode::success);
    EXPECT_TRUE(opener->onMainThread);
    EXPECT_EQ(opener->outcomes().size(), 1u);
    EXPECT_EQ(view->closes.load(), 1);
    EXPECT_FALSE(view->offMainThread.load());

    EXPECT_EQ(server.requestTargets(), std::vector<std::string>{"/lens/VX50E0_0200.vxfw"});
    EXPECT_EQ(controller->encodeFile(), lensFolder() + "/VX50E0_0200.vxfw");
    EXPECT_EQ(controller->decodeFile(), lensFolder() + "/VX50E0_0200.dec");
    EXPECT_FALSE(platform::itemExists(*controller->encodeFile()));
    EXPECT_FALSE(platform::itemExists(*controller->decodeFile()));
    EXPECT_EQ(sim.completedTransfers(), 1);
    EXPECT_EQ(LensBasicInfo::shared().main0FwVersion, "0200");
    // The link is the worker thread's again: it leaves the quiet state when asked.
    EXPECT_EQ(UsbSerialInterface::shared().delegate(), worker.linkDelegate());
    worker.setAppNewState(ApplicationState::lensInfoReread);
    EXPECT_TRUE(testsupport::waitUntil([&] { return worker.appState() == ApplicationState::lensInfoReread; }, 10s));

    // Every stage once, in order, with its log lines; the key never appears.
    std::vector<std::string> stages;
    // Calling rfind with position 0 is a prefix test. The prefixes "Download " and "Decode" also
    // match lines such as "Download Error " or "Decode Error -3", so an unexpected error line
    // would turn up in stages and break the exact comparison below.
    for (const auto& l : updateLines()) {
        if (l.rfind("Change State ", 0) == 0 || l.rfind("Download ", 0) == 0 || l.rfind("Decode", 0) == 0 ||
            l.rfind("Send Ver.", 0) == 0) {
            stages.push_back(l);
        }
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"Change State 0", "Change State 1", "Change State 2",
                                                "Download VX50E0_0200", "Change State 3", "Change State 4",
                                                "Decode ", "Change State 5", "Change State 6",
                                                "Send Ver.0200 count 1", "Change State 7"}));
    // Searches the whole log rather than just the update lines, so a key written under another
    // category would be found too.
    for (const auto& l : log.lines()) EXPECT_EQ(l.find(testDecodeKey), std::string::npos);

    // The bar: bands in order, never backwards, ends at 100.
    const auto progress = view->progress.snapshot();
    ASSERT_FALSE(progress.empty());
    // is_sorted with this comparison accepts equal neighbours: 10, 10, 20 passes, while 20, 10
    // fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end(),
                               [](const auto& a, const auto& b) { return a.value < b.value; }));
    EXPECT_DOUBLE_EQ(progress.back().value, 100);
    EXPECT_EQ(progress.back().text, "100%");
    // The view is given four texts although the log runs through states 0 to 7, so several states
    // pass without a new text on screen.
    EXPECT_EQ(view->stateKeys.snapshot(), (std::vector<std::string>{"updateStateConnecting", "updateStateDownloading",
                                                         "updateStateDecoding", "updateStateSending"}));
    EXPECT_EQ(view->titles.snapshot(), std::vector<std::string>{"updateTitle"});
}

// The adapter target takes just a version and a key, and the file name comes out as QZ317_0200.
// The second half shows that a window appearing again does not start another update.
TEST_F(UpdateChainTest, AdapterFileNamesAndASecondAppearance) {
    requestQuietState();
    server.putFile("adapter/QZ317_0200.vxfw", encryptedFirmware({transfer_test::fwPart(1500, 2, 0)}));
    auto controller = makeController();
    controller->setFwTargetAdapterWithVersion("0200", testDecodeKey);
    EXPECT_EQ(controller->updateTarget(), FwUpdateTarget::adapter);
    EXPECT_EQ(controller->downloadFileName(), "QZ317_0200");

    EXPECT_EQ(runUpdate(controller), FwErrorCode::success);
    EXPECT_EQ(controller->encodeFile(), adapterFolder() + "/QZ317_0200.vxfw");
    EXPECT_EQ(controller->decodeFile(), adapterFolder() + "/QZ317_0200.dec");
    EXPECT_EQ(server.requestTargets(), std::vector<std::string>{"/adapter/QZ317_0200.vxfw"});
    EXPECT_EQ(sim.selfResetRequests(), 1);
    EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0200");

    // With the log emptied first, updateLines holds just what the second viewDidAppear writes. The
    // queue is then pumped so that a second outcome, had one been queued, would be counted.
    log.clear();
    controller->viewDidAppear();
    EXPECT_EQ(updateLines(), std::vector<std::string>{"Updating..."});
    platform::mainQueue().runPending();
    EXPECT_EQ(opener->outcomes().size(), 1u);
}

// One row of the failure table. prepare sets up the fault and returns a controller that has not
// been started; errorLines are prefixes, and an empty list means that no particular line is
// demanded. The two flags record how far the sequence got before it failed.
struct FailureCase {
    const char* name;
    std::function<std::shared_ptr<ViewControllerUpdate>(UpdateChainTest&)> prepare;
    FwErrorCode expected;
    std::vector<std::string> errorLines;  // Update lines that must appear
    bool downloadRequested;
    bool decryptionStarted;
};

// One row per failure of the update window's sequence.
TEST_F(UpdateChainTest, FailuresEndWithOneOutcomeAndNoLocalFiles) {
    requestQuietState();
    // Shared by the rows that need a lens target; only the model name varies between them. The
    // rows capture this lambda and path by reference, which holds because both outlive the table.
    const auto lensTarget = [](ViewControllerUpdate& c, std::string model = "VX50") {
        c.setFwTargetLensWithMountName("E0", model, "0200", testDecodeKey);
    };
    const std::string path = "lens/VX50E0_0200.vxfw";
    const std::vector<FailureCase> cases = {
        {"no target set", [](UpdateChainTest& t) { return t.makeController(); }, FwErrorCode::sendFileError, {},
         false, false},
        {"no local folder",
         [&](UpdateChainTest& t) {
             auto c = t.makeController(std::nullopt);
             lensTarget(*c);
             return c;
         },
         FwErrorCode::sendFileError, {}, false, false},
        {"model name that is a path",
         [&](UpdateChainTest& t) {
             auto c = t.makeController();
             // The model name becomes part of the file name, so "../../x" would lead out of the
             // local folder. The update has to end before the server is asked for anything.
             lensTarget(*c, "../../x");
             return c;
         },
         FwErrorCode::sendFileError, {}, false, false},
        {"server not reachable",
         [&](UpdateChainTest& t) {
             // This row builds the controller itself to give it another server address, so it must
             // also set the view and the opener. Names under .invalid are reserved and do not
             // resolve, and the fixture's server sees no request.
             auto c = ViewControllerUpdate::make(NetworkInterface::make(ServerAddress{"http", "firmware.invalid", 0}),
                                                 FileIO(t.dataRoot.path()));
             c->setSelfWindow(t.view);
             c->setDelegate(t.opener);
             lensTarget(*c);
             return c;
         },
         FwErrorCode::networkError, {}, false, false},
        {"download broken off",
         [&](UpdateChainTest& t) {
             t.server.putFile(path, encryptedFirmware({transfer_test::fwPart(20000, 1, 0)}));
             t.server.truncate(path, 3000);
             auto c = t.makeController();
             lensTarget(*c);
             return c;
         },
         FwErrorCode::downloadError, {"Download Error "}, true, false},
        {"downloaded file cannot be written",
         [&](UpdateChainTest& t) {
             t.server.putFile(path, encryptedFirmware({transfer_test::fwPart(2000, 1, 0)}));
             // A folder stands where the download should be stored, so the file cannot be written.
             // The folder inside it keeps it from being empty, so a plain remove fails as well.
             fs::create_directories(t.lensFolder() + "/VX50E0_0200.vxfw/occupied");
             auto c = t.makeController();
             lensTarget(*c);
             return c;
         },
         FwErrorCode::sendFileError, {"Download Write Error "}, true, false},
        {"error page stored as firmware",
         [&](UpdateChainTest& t) {
             // The body of the 404 answer is stored and handed to the decoder, so the failure
             // appears as a format error and not as a download error.
             t.server.respondWith(path, 404, "<html>not found</html>");
             auto c = t.makeController();
             lensTarget(*c);
             return c;
         },
         FwErrorCode::formatError, {"Decode Error -3"}, true, true},
        {"second part fails its CRC",
         [&](UpdateChainTest& t) {
             auto bad = transfer_test::fwPart(100, 1, 1);
             bad.spoilCrc = true;
             // The good part comes first, so the bad CRC is met after one part has already been
             // accepted. Even then nothing may reach the lens, which the transfer count after the
             // loop confirms.
             t.server.putFile(path, encryptedFirmware({transfer_test::fwPart(3000, 1, 0), bad}));
             auto c = t.makeController();
             lensTarget(*c);
             return c;
         },
         FwErrorCode::crcError, {"Decode Error -4"}, true, true},
        {"decoded file cannot be written nor removed",
         [&](UpdateChainTest& t) {
             t.server.putFile(path, encryptedFirmware({transfer_test::fwPart(2000, 1, 0)}));
             fs::create_directories(t.lensFolder() + "/VX50E0_0200.dec/occupied");
             auto c = t.makeController();
             lensTarget(*c);
             return c;
         },
         FwErrorCode::sendFileError, {"Decode Error 1"}, true, true},
        {"transfer fails the version check",
         [&](UpdateChainTest& t) {
             // With no new version set in the simulator, the transfer itself completes and the
             // check after it fails. Nothing in the loop undoes this setting, so a row added below
             // this one would run with it too.
             t.sim.setNewLensFirmwareVersion(std::nullopt);
             t.server.putFile(path, encryptedFirmware({transfer_test::fwPart(2000, 1, 0)}));
             auto c = t.makeController();
             lensTarget(*c);
             return c;
         },
         FwErrorCode::versionError, {}, true, true},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The opener and the view are replaced before prepare, because the controller is given
        // them there. Recordings from the previous row would otherwise count towards this one.
        opener = std::make_shared<RecordingOpener>();
        view = std::make_shared<RecordingView>();
        // Faults stay attached to the path, so the last one is cleared before prepare sets its
        // own. Clearing it afterwards would remove the fault under test.
        server.clearFault(path);
        // The server's count runs on over all rows, so a request is recognised by the increase and
        // not by the total.
        const std::size_t requestsBefore = server.requestCount();
        auto controller = c.prepare(*this);

        controller->viewDidAppear();
        EXPECT_TRUE(opener->outcomes().empty()) << "the outcome must be queued, not delivered from viewDidAppear";
        ASSERT_TRUE(platform::mainQueue().runUntil([&] { return !opener->outcomes().empty(); }, 30s));
        // Pumps once more after the first outcome, so that a second outcome or a second close
        // still in the queue would be noticed.
        platform::mainQueue().runPending();
        EXPECT_EQ(opener->outcomes(), std::vector<FwErrorCode>{c.expected});
        EXPECT_EQ(view->closes.load(), 1);

        const auto lines = updateLines();
        for (const auto& expected : c.errorLines) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.rfind(expected, 0) == 0; }))
                << "missing: " << expected;
        }
        // Matches the complete line "Decode ", not a prefix, so an error line alone does not count
        // as a started decryption.
        const bool decoding = std::find(lines.begin(), lines.end(), "Decode ") != lines.end();
        EXPECT_EQ(decoding, c.decryptionStarted);
        EXPECT_EQ(server.requestCount() > requestsBefore, c.downloadRequested);
        for (const auto& file : {controller->encodeFile(), controller->decodeFile()}) {
            // A controller without a target may have no path, and an empty one passes. The test
            // asks for a regular file instead of mere existence because two rows put a folder at
            // one of these paths.
            EXPECT_FALSE(file && fs::is_regular_file(*file)) << *file;
        }
        // Takes away the blocking folders along with any leftovers, so the next row does not fail
        // for the reason of this one.
        fs::remove_all(lensFolder());

        // Wait for the controller's threads before the next row.
        controller.reset();
        platform::globalQueue().waitIdle(5s);
    }
    EXPECT_EQ(sim.completedTransfers(), 1) << "only the version-check row reached the lens";
}

TEST_F(UpdateChainTest, DeletionErrorIsLoggedAndTheOtherFileStillRemoved) {
    // The decoded file's place is taken by a folder: its write fails, and removing it is refused.
    requestQuietState();
    server.putFile("lens/VX50E0_0200.vxfw", encryptedFirmware({transfer_test::fwPart(2000, 1, 0)}));
    // This folder is empty, unlike the occupied ones in the table, so the refusal to remove it
    // cannot come from its contents.
    fs::create_directories(lensFolder() + "/VX50E0_0200.dec");
    auto controller = makeController();
    controller->setFwTargetLensWithMountName("E0", "VX50", "0200", testDecodeKey);
    EXPECT_EQ(runUpdate(controller), FwErrorCode::sendFileError);
    const auto lines = updateLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Could not remove") != std::string::npos; }));
    // The failed removal of one file must not stop the cleanup before the other one is deleted.
    EXPECT_FALSE(platform::itemExists(lensFolder() + "/VX50E0_0200.vxfw"));
    EXPECT_EQ(sim.completedTransfers(), 0);
}

TEST_F(UpdateChainTest, WorkerThreadThatNeverGoesQuietEndsWithUsbError) {
    // Copies the short timing and changes just the wait limit, so the timeout comes after 200 ms.
    // The scoped object needs a name: an unnamed temporary would be destroyed on the same line.
    platform::Timing t = transfer_test::shortTransferTiming();
    t.quietStateWaitLimit = 200ms;
    platform::ScopedTiming shorter(t);
    // No firmwareUpdate request: the worker thread keeps polling the adapter.
    server.putFile("lens/VX50E0_0200.vxfw", encryptedFirmware({transfer_test::fwPart(2000, 1, 0)}));
    auto controller = makeController();
    controller->setFwTargetLensWithMountName("E0", "VX50", "0200", testDecodeKey);
    EXPECT_EQ(runUpdate(controller), FwErrorCode::usbError);
    EXPECT_TRUE(log.contains("[Update] Wait firmware update state timeout"));
    // An update that gives up waiting must not have sent any part to the device.
    EXPECT_TRUE(sim.firmwareParts().empty());
    EXPECT_FALSE(platform::itemExists(lensFolder() + "/VX50E0_0200.dec"));
}

TEST_F(UpdateChainTest, ControllerDroppedMidwayIsNeverCalledBack) {
    requestQuietState();
    server.putFile("lens/VX50E0_0200.vxfw", encryptedFirmware({transfer_test::fwPart(200000, 1, 0)}));
    // Slows the download so that the controller can be dropped while it is still running.
    server.throttle("lens/VX50E0_0200.vxfw", 20000, 20ms);
    auto controller = makeController();
    controller->setFwTargetLensWithMountName("E0", "VX50", "0200", testDecodeKey);
    controller->viewDidAppear();
    // Waits until the server has seen the request. Dropping the controller earlier could end the
    // update before a download existed.
    ASSERT_TRUE(platform::mainQueue().runUntil([&] { return server.requestCount() > 0; }, 10s));
    controller.reset();  // the window went away during the download
    // The order matters: background threads and HTTP transfers finish first, then the main queue
    // is pumped. A late callback would be queued by then and would show up as an outcome; pumping
    // earlier could miss it.
    platform::globalQueue().waitIdle(5s);
    ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    platform::mainQueue().runPending();
    EXPECT_TRUE(opener->outcomes().empty());
    EXPECT_EQ(sim.completedTransfers(), 0);
}

}  // namespace
}  // namespace varnix::chain_test

namespace varnix::chain_test {
namespace {

// Counterpart to the drop during the download: once blocks have reached the device, the update
// carries on without its owner and still reports success.
TEST_F(UpdateChainTest, WindowLetGoDuringTheTransferStillEndsTheUpdateOnce) {
    requestQuietState();
    server.putFile("lens/VX50E0_0200.vxfw", encryptedFirmware({transfer_test::fwPart(40000, 1, 0)}));
    auto controller = makeController();
    controller->setFwTargetLensWithMountName("E0", "VX50", "0200", testDecodeKey);
    // The paths are worked out beforehand, since the controller can no longer be asked for them
    // after the reset.
    const std::string encoded = lensFolder() + "/VX50E0_0200.vxfw";
    const std::string decoded = lensFolder() + "/VX50E0_0200.dec";
    controller->viewDidAppear();
    ASSERT_TRUE(platform::mainQueue().runUntil(
        [&] {
            // Both conditions look at the same copy of the list, and the test for empty comes
            // first because front() on an empty vector is undefined. The wait ends with the first
            // block of the first part.
            const auto parts = sim.firmwareParts();
            return !parts.empty() && !parts.front().blocks.empty();
        },
        30s));
    // The main thread lets go and must not wait for the transfer.
    controller.reset();

    // The device still gets the whole set, the opener its one outcome, the worker thread its link.
    ASSERT_TRUE(platform::mainQueue().runUntil([&] { return !opener->outcomes().empty(); }, 30s));
    platform::mainQueue().runPending();
    EXPECT_EQ(opener->outcomes(), std::vector<FwErrorCode>{FwErrorCode::success});
    EXPECT_EQ(sim.completedTransfers(), 1);
    // Polled instead of checked once, as the link may be handed back a little after the outcome
    // arrives.
    EXPECT_TRUE(testsupport::waitUntil([&] { return UsbSerialInterface::shared().delegate() == worker.linkDelegate(); },
                                     10s));
    EXPECT_FALSE(platform::itemExists(encoded));
    EXPECT_FALSE(platform::itemExists(decoded));
}

}  // namespace
}  // namespace varnix::chain_test
