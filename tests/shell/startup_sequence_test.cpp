// The whole connection sequence from program start, over the simulated adapter
// and lens on a pseudo-terminal, the real worker thread and the loopback server.

#include <gtest/gtest.h>

#include <cstring>

#include "device/lens_adjust_data.h"
#include "device/usb_serial_interface.h"
#include "platform/serial_port.h"
#include "shell/localization.h"
#include "startup_fixture.h"
#include "tests/sim/simulated_adapter.h"

namespace varnix::startup_test {
namespace {

// The simulator is a member, so it is still alive in TearDown while the worker thread and the
// shared link that use it are shut down.
class StartupSequenceTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        sim.setLensMounted(true);
        // The roots have to be set before a controller starts the worker, or the port search would
        // not look in the simulator's tree.
        UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        server.putFile("adapter/varnixinfo.xml", adapterInfoDocument("0105"));  // what the adapter has
        server.putFile("lens/Lensimage_VX50E0.png", pngBytes({24, 24}, Qt::red));
        server.putFile("lens/FocusAdjustment_VX50.png", pngBytes({32, 12}, Qt::green));
        server.putFile("lens/FocusLimit_VX50.png", pngBytes({32, 12}, Qt::blue));
        // The digits 0100 match the firmware bytes 0x01 0x00 of the simulator's default lens
        // payload, as 0105 above matches the adapter's 0x01 0x05.
        server.putFile("lens/lensinfo_VX50E0.xml", lensInfoDocument("0100", "Varnix 50mm"));
    }

    void TearDown() override {
        auto& thread = UsbSerialThread::shared();
        if (thread.isExecuting()) {
            if (!sim.isPlugged()) sim.replug();
            // The worker has to finish before join can return, and the port is closed after that,
            // when the thread can no longer be using it.
            thread.setAppNewState(ApplicationState::terminate);
            EXPECT_TRUE(testsupport::pumpUntil([&] { return !thread.isExecuting(); }, 10s));
        }
        thread.join();
        UsbSerialInterface::shared().portClose();
        StartupFixture::TearDown();
    }

    std::shared_ptr<InitialViewController> makeRealController() {
        auto s = services();
        s.worker = StartupWorkerThread::shared();
        s.portClose = [] { return UsbSerialInterface::shared().portClose(); };
        s.exitProcess = [this](int code) {
            // The port state is stored before the exit code is recorded, so a test that waits for
            // an exit code then reads a settled value.
            portOpenAtExit = UsbSerialInterface::shared().isOpen();
            recordExit(code);
        };
        return InitialViewController::make(std::move(s));
    }

    sim::SimulatedAdapter sim;
    // Starts as true, so a check for false passes only if the exit hook ran and found the port
    // closed.
    std::atomic<bool> portOpenAtExit{true};
};

TEST_F(StartupSequenceTest, FromProgramStartToConnected) {
    auto controller = makeRealController();
    controller->viewDidLoad(nullptr);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return appDelegate.connected.get(); }, 15s)) << "not connected";

    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(UsbSerialThread::shared().appNewState(), ApplicationState::lensInfoReread);
    EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0105");
    EXPECT_EQ(LensBasicInfo::shared().modelName, "VX50");
    EXPECT_EQ(LensModelsInfo::shared().machineName, "Varnix 50mm");
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), LensModelsInfoDataGetResult::downloaded);
    EXPECT_FALSE(StartupResults::downloadedLensImage().isNull());
    // The expected value is the simulator's default payload put through the program's own
    // conversion, so this checks that the data arrived and was stored, not that the decoding is
    // right.
    EXPECT_EQ(LensAdjustData::working().get(), *[&] {
        CommDataFormat reply;
        reply.data = sim::SimulatedAdapter::defaultAdjustData();
        return reply.toLensAdjustData();
    }());
    EXPECT_TRUE(exitCodes().empty());
}

TEST_F(StartupSequenceTest, AnAdapterThatDoesNotAnswerEndsTheProgramAfterTheAlert) {
    // Each matching reply uses up one count, so a single silence could be overcome by a resend;
    // 1000 leaves the retries unanswered too.
    sim.addFaultFor(FunctionNumber::getBasicInfo, sim::Fault::of(sim::Fault::Kind::silence, 1000));
    auto controller = makeRealController();
    controller->viewDidLoad(nullptr);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !alerts.shown().empty(); }, 15s));
    EXPECT_EQ(alerts.shown(), std::vector<DialogId>{DialogId::dialogAdapterConnectError});
    ASSERT_TRUE(testsupport::pumpUntil([&] { return UsbSerialThread::shared().isExecuting() && !exitCodes().empty(); }));
    // The stand-in exit returns; the real one ends the process here.
    EXPECT_EQ(exitCodes().front(), 0);
    EXPECT_FALSE(portOpenAtExit);
    EXPECT_FALSE(appDelegate.connected.get());
}

// Another program holds the adapter: the user is told so, not that it is missing.
TEST_F(StartupSequenceTest, AnAdapterHeldByAnotherProgramIsNamedBusyAndEndsTheProgramAfterTheAlert) {
    // The port has to be taken before the controller starts, so that the program's own open is the
    // one that fails. An empty result from open means success.
    platform::SerialPort otherProgram(sim.devicePath());
    ASSERT_EQ(otherProgram.open(), std::nullopt);
    auto controller = makeRealController();
    controller->viewDidLoad(nullptr);
    // Waiting for the exit code rather than the alert means that the alert, its text and the
    // failure reason are already in place when they are checked.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !exitCodes().empty(); }, 15s));
    EXPECT_EQ(alerts.shown(), std::vector<DialogId>{DialogId::dialogAdapterConnectError});
    EXPECT_EQ(alerts.informativeTexts(),
              std::vector<QString>{localized("dialogAdapterConnectErrorMessage") + QLatin1Char('\n') +
                                   localized("dialogAdapterConnectErrorReasonBusy")});
    EXPECT_EQ(UsbSerialThread::shared().portOpenFailure(), PortOpenFailure::busy);
    EXPECT_EQ(exitCodes().front(), 0);
    EXPECT_TRUE(log.contains("[USB] Port open failed : " + sim.devicePath() + " : " + std::strerror(EBUSY)));
    EXPECT_TRUE(log.contains("[Thread] Port open failed"));
    // The failed attempt must leave the other holder's port open.
    EXPECT_TRUE(otherProgram.isOpen());
}

}  // namespace
}  // namespace varnix::startup_test
