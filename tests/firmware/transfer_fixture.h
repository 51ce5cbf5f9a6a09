/*
 * Runs firmware transfers for tests and records what they do. The fixture opens the port of a
 * simulated adapter and puts a counting delegate on the link. Its transfer method writes the parts
 * to a file and hands it to run, which starts the UpdateThread, waits for the finish event, joins
 * the thread and checks that the link has its former delegate back. Events cross from the
 * transfer's thread to the test's through a Recorder. Log lines and items received by the device
 * can then be filtered for the checks.
 */
#pragma once

// A transfer against the simulated adapter on a pseudo-terminal, with every
// wait of the firmware update shortened.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "device/usb_serial_interface.h"
#include "firmware/update_thread.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "tests/support/temp_folder.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/firmware_test_file.h"
#include "tests/support/recorder.h"

namespace varnix::transfer_test {

using namespace std::chrono_literals;

// 2 ms serial ticks (a reply times out after 400 ms), 20 ms lens reset pause.
inline platform::Timing shortTransferTiming() {
    platform::Timing t = testsupport::fastTiming(0.02);
    t.transferPoll = std::chrono::microseconds(500);
    // Has to outlast the time the simulated adapter stays away after a restart; the tests that use
    // a delay let it come back after 40 ms.
    t.adapterResetPause = 250ms;
    t.threadLoopInterval = std::chrono::microseconds(5000);
    t.quietStateWaitStep = 5ms;
    t.quietStateWaitLimit = 3000ms;
    t.portCloseLimit = 200ms;
    return t;
}

struct SendEvent {
    enum class Kind { progress, complete, finish } kind;
    double progress = 0;
    int part = 0;
    bool isReset = false;
    FwErrorCode code = FwErrorCode::success;
};

// Finish events are kept like the others, so a second one shows in finishCount, while outcome
// keeps to the first.
class RecordingSendDelegate : public SendFirmwareDelegate {
public:
    void sendProgressChanged(double progress, int fwCount, bool isReset) override {
        events_.record({SendEvent::Kind::progress, progress, fwCount, isReset});
    }
    void sendProgressComplete() override { events_.record({SendEvent::Kind::complete}); }
    void sendFinish(FwErrorCode errorCode) override {
        SendEvent e{SendEvent::Kind::finish};
        e.code = errorCode;
        events_.record(e);
    }
    bool waitFinish(std::chrono::milliseconds limit) {
        return events_.waitFor([](const std::vector<SendEvent>& events) { return finishesIn(events) > 0; }, limit);
    }
    std::vector<SendEvent> events() const { return events_.snapshot(); }
    std::optional<FwErrorCode> outcome() const {
        for (const auto& e : events_.snapshot()) {
            if (e.kind == SendEvent::Kind::finish) return e.code;
        }
        return std::nullopt;
    }
    int finishCount() const { return finishesIn(events_.snapshot()); }

private:
    static int finishesIn(const std::vector<SendEvent>& events) {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [](const SendEvent& e) { return e.kind == SendEvent::Kind::finish; }));
    }
    testsupport::Recorder<SendEvent> events_;
};

// Stands for the USB worker thread's receiver: counts what reaches it.
class CountingLinkDelegate : public UsbSerialDelegate {
public:
    void usbSerialReceive(const CommDataFormat&) override { ++calls; }
    void usbSerialReceiveResult(ResponseCode) override { ++calls; }
    void usbSerialReceiveError(UsbSerialErrorCode) override { ++calls; }
    void usbSerialRemoved() override { ++calls; }
    std::atomic<int> calls{0};
};

// A different seed gives parts of the same size different bytes, so a mix-up between parts can be
// seen.
inline testsupport::TestFirmwarePart fwPart(std::size_t size, std::uint8_t device, std::uint8_t area,
                                        std::uint8_t seed = 1) {
    testsupport::TestFirmwarePart p;
    p.data = testsupport::patternBytes(size, seed);
    p.targetDevice = device;
    p.targetArea = area;
    return p;
}

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& link = UsbSerialInterface::shared();
        // The roots are set before the search, so that findPort looks at the simulator's folders.
        link.setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        std::string path;
        ASSERT_TRUE(link.findPort(path));
        ASSERT_TRUE(link.portOpen(path));
        // A transfer takes the link over for its duration; run later expects this same object on
        // it again.
        link.setDelegate(original);
    }
    void TearDown() override { UsbSerialInterface::shared().portClose(); }

    // Writes the decoded file and runs one transfer to its end.
    FwErrorCode transfer(const std::vector<testsupport::TestFirmwarePart>& parts, FwUpdateTarget target,
                         const std::string& version = "0200") {
        testsupport::FwBytes plain = testsupport::makePlainFirmware(parts);
        // The tail follows the last part in the file, while the count passed on covers the parts
        // alone.
        plain.insert(plain.end(), tail.begin(), tail.end());
        testsupport::writeFileBytes(decodedPath(), plain);
        return run(target, decodedPath(), version, static_cast<int>(parts.size()));
    }
    FwErrorCode run(FwUpdateTarget target, const std::string& file, const std::string& version, int count) {
        thread.setDelegate(delegate);
        thread.setFwTarget(target, file, version, count);
        EXPECT_TRUE(thread.start());
        EXPECT_TRUE(delegate->waitFinish(30s)) << "the transfer did not end";
        // The finish is reported from the running thread, so the finish count and the link's
        // delegate are settled only after the join.
        thread.join();
        EXPECT_EQ(delegate->finishCount(), 1);
        EXPECT_EQ(UsbSerialInterface::shared().delegate(), original) << "link not given back";
        // A missing outcome has already failed the wait above, so this fallback cannot let a test
        // pass.
        return delegate->outcome().value_or(FwErrorCode::success);
    }

    std::string decodedPath() const { return folder.file("fw.dec"); }
    std::vector<std::string> firmwareLines() const {
        std::vector<std::string> out;
        for (const auto& l : log.linesWithoutTime()) {
            // The prefix is 11 characters long with its blank, so the returned lines start at the
            // message itself.
            if (l.rfind("[Firmware] ", 0) == 0) out.push_back(l.substr(11));
        }
        return out;
    }
    std::vector<sim::ReceivedItem> itemsOf(sim::ReceivedItem::Kind kind) const {
        std::vector<sim::ReceivedItem> out;
        for (const auto& item : sim.received()) {
            if (item.kind == kind) out.push_back(item);
        }
        return out;
    }

    // The order of these members matters: they are built from here down and destroyed from the end
    // up. The short waits are in force before the simulator and the thread exist, and the thread
    // goes first, while the delegates, the folder and the device are still there.
    platform::ScopedTiming timing{shortTransferTiming()};
    LogCapture log;
    sim::SimulatedAdapter sim;
    testsupport::TempFolder folder;
    testsupport::FwBytes tail;
    std::shared_ptr<CountingLinkDelegate> original = std::make_shared<CountingLinkDelegate>();
    std::shared_ptr<RecordingSendDelegate> delegate = std::make_shared<RecordingSendDelegate>();
    UpdateThread thread;
};

}  // namespace varnix::transfer_test
