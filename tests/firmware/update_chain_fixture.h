/*
 * Carries an update from the controller down to the device and records what comes out at the upper
 * end. SetUp starts the shared USB worker against the simulator and waits for its adapter info
 * report. A test then asks for the quiet state, makes a controller for the local server and calls
 * runUpdate, which pumps the main queue until the opener has an outcome. The view and the opener
 * note what they are told and whether the call came on the main thread. TearDown stops the worker
 * before the members it uses go away.
 */
#pragma once

// The whole update chain without a window: the loopback HTTP server, the data
// folder in a temporary folder, the real USB worker thread and the simulated
// adapter and lens on a pseudo-terminal.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/usb_serial_interface.h"
#include "device/usb_serial_thread.h"
#include "firmware/view_controller_update.h"
#include "platform/dispatch.h"
#include "tests/firmware/transfer_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recorder.h"
#include "tests/support/usb_thread_road.h"

namespace varnix::chain_test {

using namespace std::chrono_literals;

// The window's controls, as the controller writes them.
class RecordingView : public UpdateWindowView {
public:
    struct Progress {
        double value;
        std::string text;
    };
    void setTitle(std::string_view key) override {
        check();
        titles.record(std::string(key));
    }
    void setProgress(double value, const std::string& text) override {
        check();
        progress.record({value, text});
    }
    void setStateText(std::string_view key) override {
        check();
        stateKeys.record(std::string(key));
    }
    void closeWindow() override {
        check();
        ++closes;
    }
    // The flag is set and never cleared, so a single call from a wrong thread stays visible to the
    // check at the end of a test.
    void check() {
        if (!platform::mainQueue().isMainThread()) offMainThread = true;
    }

    testsupport::Recorder<std::string> titles;
    testsupport::Recorder<Progress> progress;
    testsupport::Recorder<std::string> stateKeys;
    std::atomic<int> closes{0};
    std::atomic<bool> offMainThread{false};
};

class RecordingOpener : public UpdateResultDelegate {
public:
    void updateFinished(FwErrorCode code) override {
        onMainThread = platform::mainQueue().isMainThread();
        codes_.record(code);
    }
    std::vector<FwErrorCode> outcomes() const { return codes_.snapshot(); }
    std::atomic<bool> onMainThread{false};

private:
    testsupport::Recorder<FwErrorCode> codes_;
};

class UpdateChainTest : public ::testing::Test {
public:
    void SetUp() override {
        platform::mainQueue().bindToCurrentThread();
        sim.setLensMounted(true);
        sim.setLensConnected(true);
        // The roots and the lens state are set before the worker starts, so its first search
        // already finds the simulated adapter with its lens.
        UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        worker.setDelegate(road);
        worker.start();
        ASSERT_TRUE(road->waitForReport(ApplicationState::adapterInfo, 10s));
    }
    void TearDown() override {
        worker.setAppNewState(ApplicationState::terminate);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !worker.isExecuting(); }, 10s));
        worker.join();
        // With the worker stopped, background work is allowed to end first, and what it posted to
        // the main queue runs last, while the view and the opener still exist.
        platform::globalQueue().waitIdle(5s);
        platform::mainQueue().runPending();
    }

    // The opener's part: the quiet state, then the controller with its target.
    void requestQuietState() {
        // The transfer puts its own delegate on the link that the worker uses, so the worker has
        // to be quiet first. A failed assertion returns from this helper only; the test body goes
        // on.
        worker.setAppNewState(ApplicationState::firmwareUpdate);
        ASSERT_TRUE(testsupport::waitUntil([&] { return worker.isQuietForFirmwareUpdate(); }, 10s));
    }
    // The root is handed to FileIO as given, so a test can also pass an empty optional and run
    // without a data folder.
    std::shared_ptr<ViewControllerUpdate> makeController(std::optional<std::string> root) {
        ServerAddress address{"http", server.host(), server.port()};
        auto c = ViewControllerUpdate::make(NetworkInterface::make(address), FileIO(std::move(root)));
        c->setSelfWindow(view);
        c->setDelegate(opener);
        return c;
    }
    std::shared_ptr<ViewControllerUpdate> makeController() { return makeController(dataRoot.path()); }
    // Shows the window and pumps the main queue until the outcome arrived.
    std::optional<FwErrorCode> runUpdate(const std::shared_ptr<ViewControllerUpdate>& c) {
        c->viewDidAppear();
        // The queue is bound to this thread, so a plain blocking wait would hold up the calls that
        // bring the outcome.
        const bool ended = platform::mainQueue().runUntil([&] { return !opener->outcomes().empty(); }, 30s);
        EXPECT_TRUE(ended) << "no outcome";
        if (!ended) return std::nullopt;
        // Gives the first outcome; a test that must rule out a second one has to look at the
        // opener's list.
        return opener->outcomes().front();
    }

    std::string lensFolder() const { return dataRoot.path() + "/Ostrel/lens"; }
    std::string adapterFolder() const { return dataRoot.path() + "/Ostrel/adapter"; }
    std::vector<std::string> updateLines() const {
        std::vector<std::string> out;
        for (const auto& l : log.linesWithoutTime()) {
            if (l.rfind("[Update] ", 0) == 0) out.push_back(l.substr(9));
        }
        return out;
    }
    // Puts the cipher on top of the same plain layout that the transfer fixture writes directly,
    // so the update has to decode it before sending.
    static testsupport::FwBytes encryptedFirmware(std::vector<testsupport::TestFirmwarePart> parts) {
        return testsupport::encipherFirmware(testsupport::makePlainFirmware(parts));
    }

    // Built first and destroyed last, so the short waits cover the life of the members below.
    platform::ScopedTiming timing{transfer_test::shortTransferTiming()};
    LogCapture log;
    sim::SimulatedAdapter sim;
    testsupport::HttpTestServer server;
    testsupport::TempFolder dataRoot;
    // A reference to the shared worker, which outlives the fixture; that is why TearDown has to
    // stop it.
    UsbSerialThread& worker = UsbSerialThread::shared();
    std::shared_ptr<testsupport::ScreenRoadDelegate> road =
        std::make_shared<testsupport::ScreenRoadDelegate>(testsupport::ScreenRoadDelegate::Road::passive);
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

}  // namespace varnix::chain_test
