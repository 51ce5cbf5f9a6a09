// The connection sequence: each report of the worker thread as its table says
// (a recording worker stand-in), then the whole sequence from program start
// over the simulated adapter and lens on a pseudo-terminal, the real worker
// thread and the loopback server.

#include <gtest/gtest.h>

#include <QLocale>
#include <cstring>

#include "device/lens_adjust_data.h"
#include "device/usb_serial_interface.h"
#include "platform/serial_port.h"
#include "shell/localization.h"
#include "startup_fixture.h"
#include "tests/sim/simulated_adapter.h"

namespace varnix::startup_test {
namespace {

using D = DialogId;
using E = UsbThreadErrorCode;

class StartupSequenceReports : public StartupFixture {};

TEST_F(StartupSequenceReports, EveryReportAsTheTableSays) {
    struct Case {
        const char* name;
        AS reported;
        E error;
        std::optional<Bytes> payload;
        AS threadState;  // the worker's current state while the report is handled
        std::vector<D> alerts;
        std::vector<AS> requests;
        bool waitNotAdhesion;
        bool connected;
        int exits;  // exitProcess(0) calls
    };
    const Bytes adapter = sim::SimulatedAdapter::defaultAdapterBasicInfo(0x01, 0x05, 2);
    const Bytes lens = sim::SimulatedAdapter::defaultLensBasicInfo();
    const Bytes adjust = sim::SimulatedAdapter::defaultAdjustData();
    const Bytes shortPayload(10, 0);
    const std::vector<Case> cases = {
        {"adapter read", AS::adapterInfo, E::none, adapter, AS::adapterInfo, {}, {}, false, false, 0},
        {"adapter reply too short", AS::adapterInfo, E::none, shortPayload, AS::adapterInfo,
         {D::dialogAdapterConnectError}, {}, false, false, 1},
        {"no adapter at start", AS::adapterInfo, E::communicationError, std::nullopt, AS::adapterInfo,
         {D::dialogAdapterConnectError}, {}, false, false, 1},
        {"no adapter after a reopen", AS::adapterInfoAfterReopen, E::communicationError, std::nullopt,
         AS::adapterInfoAfterReopen, {D::dialogAdapterConnectError}, {AS::portReopen}, false, false, 0},
        {"lens mounted", AS::lensMountCheck, E::none, Bytes{1}, AS::lensMountCheck, {}, {AS::lensConnect}, false,
         false, 0},
        {"mount check failed", AS::lensMountCheck, E::communicationError, std::nullopt, AS::lensMountCheck, {}, {},
         false, false, 0},
        {"lens connected", AS::lensConnect, E::none, Bytes{1}, AS::lensConnect, {}, {AS::lensInfo}, false, false,
         0},
        {"lens refused", AS::lensConnect, E::none, Bytes{0}, AS::lensConnect, {D::dialogLensConnectError},
         {AS::lensMountCheck}, true, false, 0},
        {"connect reply without data", AS::lensConnect, E::none, Bytes{}, AS::lensConnect,
         {D::dialogLensConnectError}, {AS::lensMountCheck}, true, false, 0},
        {"connect failed", AS::lensConnect, E::communicationError, std::nullopt, AS::lensConnect,
         {D::dialogLensConnectError}, {AS::lensMountCheck}, true, false, 0},
        {"lens information over-current", AS::lensInfo, E::overCurrent, std::nullopt, AS::lensInfo,
         {D::dialogOverCurrentError}, {AS::lensDisconnect}, true, false, 0},
        {"lens information failed", AS::lensInfo, E::communicationError, packet(Bytes{}).data, AS::lensInfo,
         {D::dialogLensConnectError}, {AS::lensDisconnect}, true, false, 0},
        {"lens information without a packet", AS::lensInfo, E::none, std::nullopt, AS::lensInfo,
         {D::dialogLensConnectError}, {AS::lensDisconnect}, true, false, 0},
        {"lens information read", AS::lensInfo, E::none, lens, AS::lensInfo, {}, {AS::idle}, false, false, 0},
        {"lens information too short", AS::lensInfo, E::none, shortPayload, AS::lensInfo,
         {D::dialogLensConnectError}, {AS::idle, AS::lensDisconnect}, true, false, 0},
        {"settings read", AS::adjustDataRead, E::none, adjust, AS::adjustDataRead, {}, {AS::lensInfoReread}, false,
         true, 0},
        {"settings not read", AS::adjustDataRead, E::communicationError, std::nullopt, AS::adjustDataRead,
         {D::dialogGetAdjustError}, {AS::lensInfoReread}, false, true, 0},
        {"settings too short", AS::adjustDataRead, E::none, shortPayload, AS::adjustDataRead,
         {D::dialogGetAdjustError}, {AS::lensInfoReread}, false, true, 0},
        {"settings read after the thread moved on", AS::adjustDataRead, E::none, adjust, AS::lensInfoReread, {}, {},
         false, false, 0},
        {"lens disconnected", AS::lensDisconnect, E::communicationError, std::nullopt, AS::lensDisconnect, {},
         {AS::lensMountCheck}, false, false, 0},
        {"terminate", AS::terminate, E::none, std::nullopt, AS::terminate, {}, {}, false, false, 1},
        {"port reopen", AS::portReopen, E::none, Bytes{}, AS::portReopen, {}, {}, false, false, 0},
        {"write", AS::adjustDataWrite, E::communicationError, std::nullopt, AS::adjustDataWrite, {}, {}, false,
         false, 0},
        {"idle", AS::idle, E::none, Bytes{}, AS::idle, {}, {}, false, false, 0},
        {"reread", AS::lensInfoReread, E::none, lens, AS::lensInfoReread, {}, {}, false, false, 0},
        {"firmware update", AS::firmwareUpdate, E::none, Bytes{}, AS::firmwareUpdate, {}, {}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController();
        worker->clear();
        worker->waitNot = false;
        worker->currentState = c.threadState;
        alerts.clear();
        clearExits();
        portCloses = 0;
        appDelegate.connected.set(false);
        std::optional<CommDataFormat> recv;
        if (c.payload) recv = packet(*c.payload);

        controller->usbThreadStateChanged(c.reported, c.error, recv);

        EXPECT_EQ(alerts.shown(), c.alerts);
        EXPECT_EQ(worker->requests(), c.requests);
        EXPECT_EQ(worker->waitNot.load(), c.waitNotAdhesion);
        EXPECT_EQ(appDelegate.connected.get(), c.connected);
        EXPECT_EQ(exitCodes(), std::vector<int>(static_cast<std::size_t>(c.exits), 0));
        // Only the adapter's connection error at start closes the port before the exit.
        EXPECT_EQ(portCloses, c.exits == 1 && c.reported != AS::terminate ? 1 : 0);
    }
}

// The adapter's connection error says what is true: an adapter that is there but
// cannot be opened is named so, with its cause alone as the message; and the last
// line says what OK does next, which the answer then does (at start the program
// ends, after a reopen the port is looked for again). Both languages.
TEST_F(StartupSequenceReports, TheAdapterErrorSaysWhyAndWhatOkDoesNext) {
    const QString notFoundTitle = QStringLiteral("Adapter not found");
    const QString cannotOpenTitle = QStringLiteral("Adapter cannot be opened");
    const QString connect = QStringLiteral("Check the USB cable and connect the adapter.");
    const QString permission = QStringLiteral(
        "The adapter is connected, but your user may not open it. Install the udev rule from the README and "
        "replug the adapter, or add your user to the \"dialout\" group and log in again.");
    const QString busy = QStringLiteral("The adapter is connected, but another program is using it. Close that program.");
    const QString endsConnect = QStringLiteral(
        "Varnix Utility closes when you press OK. Start it again once the adapter is connected.");
    const QString endsFix = QStringLiteral("Varnix Utility closes when you press OK. Start it again once that is done.");
    const QString again = QStringLiteral("When you press OK, Varnix Utility looks for the adapter again by itself.");
    const auto lines = [](std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('\n')); };
    const struct {
        PortOpenFailure failure;
        AS state;
        QString title;
        QString informative;
    } cases[] = {
        {PortOpenFailure::notFound, AS::adapterInfo, notFoundTitle, lines({connect, endsConnect})},
        {PortOpenFailure::otherFailure, AS::adapterInfo, notFoundTitle, lines({connect, endsConnect})},
        {PortOpenFailure::none, AS::adapterInfo, notFoundTitle, lines({connect, endsConnect})},  // opened, silent
        {PortOpenFailure::permissionDenied, AS::adapterInfo, cannotOpenTitle, lines({permission, endsFix})},
        {PortOpenFailure::busy, AS::adapterInfo, cannotOpenTitle, lines({busy, endsFix})},
        {PortOpenFailure::none, AS::adapterInfoAfterReopen, notFoundTitle, lines({connect, again})},
        {PortOpenFailure::busy, AS::adapterInfoAfterReopen, cannotOpenTitle, lines({busy, again})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(raw(c.failure)) + " in " + std::to_string(raw(c.state)));
        auto controller = makeController();
        worker->portFailure = c.failure;
        worker->currentState = c.state;
        worker->clear();
        alerts.clear();
        clearExits();
        controller->usbThreadStateChanged(c.state, E::communicationError, std::nullopt);
        EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogAdapterConnectError});
        EXPECT_EQ(alerts.titles(), std::vector<QString>{c.title});
        EXPECT_EQ(alerts.informativeTexts(), std::vector<QString>{c.informative});
        const bool ends = c.state == AS::adapterInfo;
        EXPECT_EQ(exitCodes(), ends ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(worker->requests(), ends ? std::vector<AS>{} : std::vector<AS>{AS::portReopen});
    }

    ASSERT_TRUE(installLocalization(QLocale(QLocale::Japanese)));
    const struct {
        PortOpenFailure failure;
        AS state;
        const char* title;
        const char* informative;
    } japanese[] = {
        {PortOpenFailure::notFound, AS::adapterInfo, "アダプターが見つかりません",
         "USBケーブルを確認し、アダプターを接続してください。\n"
         "OK を押すと Varnix Utility は終了します。アダプターを接続してから、もう一度起動してください。"},
        {PortOpenFailure::busy, AS::adapterInfo, "アダプターを開けません",
         "アダプターは接続されていますが、別のプログラムが使用中です。そのプログラムを終了してください。\n"
         "OK を押すと Varnix Utility は終了します。対処が済んだら、もう一度起動してください。"},
        {PortOpenFailure::none, AS::adapterInfoAfterReopen, "アダプターが見つかりません",
         "USBケーブルを確認し、アダプターを接続してください。\n"
         "OK を押すと、アダプターを自動的に探し直します。"},
    };
    for (const auto& c : japanese) {
        SCOPED_TRACE(c.title);
        auto controller = makeController();
        worker->portFailure = c.failure;
        worker->currentState = c.state;
        alerts.clear();
        controller->usbThreadStateChanged(c.state, E::communicationError, std::nullopt);
        EXPECT_EQ(alerts.titles(), std::vector<QString>{QString::fromUtf8(c.title)});
        EXPECT_EQ(alerts.informativeTexts(), std::vector<QString>{QString::fromUtf8(c.informative)});
    }
}

TEST_F(StartupSequenceReports, AReadAdapterIsStoredAndItsDocumentRequested) {
    auto controller = makeController();
    controller->usbThreadStateChanged(AS::adapterInfo, E::none,
                                      packet(sim::SimulatedAdapter::defaultAdapterBasicInfo(0x02, 0x07, 3)));
    EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0207");
    EXPECT_EQ(AdapterBasicInfo::shared().mountCode(), "S0");
    ASSERT_TRUE(testsupport::pumpUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.requestTargets(), (std::vector<std::string>{"/adapter/varnixinfo.xml"}));
}

TEST_F(StartupSequenceReports, AConnectedLensStartsFreshAndOnlyItsFirstInformationIsActedOn) {
    auto controller = makeController();
    StartupResults::setDownloadedFocusLimitImage(QImage(4, 4, QImage::Format_RGB32));
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::failed);
    AdapterBasicInfo adapter;
    adapter.mountInfo = 2;
    AdapterBasicInfo::setShared(adapter);

    controller->usbThreadStateChanged(AS::lensConnect, E::none, packet(Bytes{1}));
    EXPECT_TRUE(controller->flgConnectedFirst());
    EXPECT_TRUE(StartupResults::downloadedFocusLimitImage().isNull());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), LensModelsInfoDataGetResult::notYet);

    // A lens whose limiter defaults and modes differ from the settings' defaults.
    Bytes info = sim::SimulatedAdapter::defaultLensBasicInfo();
    info[static_cast<std::size_t>(raw(UsbGetBasicInfoLens::focusLimit1Default))] = 0x23;  // near 2, far 3
    info[static_cast<std::size_t>(raw(UsbGetBasicInfoLens::focusLimit2Default))] = 0x14;
    const LensBasicInfo expected = *packet(info).toLensBasicInfo();
    controller->usbThreadStateChanged(AS::lensInfo, E::none, packet(info));
    EXPECT_FALSE(controller->flgConnectedFirst());
    EXPECT_EQ(LensBasicInfo::shared(), expected);
    LensAdjustData factory;
    factory.adoptLensLimiterDefaults(expected);
    EXPECT_EQ(LensAdjustData::factoryDefault().get(), factory);

    ASSERT_TRUE(testsupport::pumpUntil([&] { return server.requestCount() == 4; }));
    const auto targets = server.requestTargets();
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()),
              (std::set<std::string>{"/lens/Lensimage_VX50N0.png", "/lens/FocusAdjustment_VX50.png",
                                     "/lens/FocusLimit_VX50.png", "/lens/lensinfo_VX50N0.xml"}));

    // The next successful poll is not a new lens.
    worker->clear();
    controller->usbThreadStateChanged(AS::lensInfo, E::none, packet(info));
    EXPECT_TRUE(worker->requests().empty());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(StartupSequenceReports, AFailedSettingsReadCompletesWithTheFactoryValuesCorrected) {
    auto controller = makeController();
    LensBasicInfo lens;
    lens.focusLimitSliderDivideCount = 5;
    LensBasicInfo::setShared(lens);
    LensAdjustData factory;
    factory.focusLimitFirstFar = 4;
    factory.focusLimitSecondFar = 3;
    factory.kxMode = 3;
    LensAdjustData::factoryDefault().set(factory);
    worker->currentState = AS::adjustDataRead;

    controller->usbThreadStateChanged(AS::adjustDataRead, E::communicationError, std::nullopt);
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogGetAdjustError});
    EXPECT_EQ(LensAdjustData::working().get(), factory);
    EXPECT_TRUE(appDelegate.connected.get());

    // Settings from the lens outside its ranges are corrected before the lens screen sees them.
    const auto fromLens = packet(sim::SimulatedAdapter::defaultAdjustData());  // limiters 0..9: beyond 5 steps
    LensAdjustData::working().set(LensAdjustData{});
    controller->usbThreadStateChanged(AS::adjustDataRead, E::none, fromLens);
    LensAdjustData corrected = *fromLens.toLensAdjustData();
    corrected.correctLensAdjustValueRange(lens);
    EXPECT_EQ(LensAdjustData::working().get(), corrected);
}

class StartupSequenceTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        sim.setLensMounted(true);
        UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        server.putFile("adapter/varnixinfo.xml", adapterInfoDocument("0105"));  // what the adapter has
        server.putFile("lens/Lensimage_VX50E0.png", pngBytes({24, 24}, Qt::red));
        server.putFile("lens/FocusAdjustment_VX50.png", pngBytes({32, 12}, Qt::green));
        server.putFile("lens/FocusLimit_VX50.png", pngBytes({32, 12}, Qt::blue));
        server.putFile("lens/lensinfo_VX50E0.xml", lensInfoDocument("0100", "Varnix 50mm"));
    }

    void TearDown() override {
        auto& thread = UsbSerialThread::shared();
        if (thread.isExecuting()) {
            if (!sim.isPlugged()) sim.replug();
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
            portOpenAtExit = UsbSerialInterface::shared().isOpen();
            recordExit(code);
        };
        return InitialViewController::make(std::move(s));
    }

    sim::SimulatedAdapter sim;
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
    EXPECT_EQ(LensAdjustData::working().get(), *[&] {
        CommDataFormat reply;
        reply.data = sim::SimulatedAdapter::defaultAdjustData();
        return reply.toLensAdjustData();
    }());
    EXPECT_TRUE(exitCodes().empty());
}

TEST_F(StartupSequenceTest, AnAdapterThatDoesNotAnswerEndsTheProgramAfterTheAlert) {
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
    platform::SerialPort otherProgram(sim.devicePath());
    ASSERT_EQ(otherProgram.open(), std::nullopt);
    auto controller = makeRealController();
    controller->viewDidLoad(nullptr);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !exitCodes().empty(); }, 15s));
    EXPECT_EQ(alerts.shown(), std::vector<DialogId>{DialogId::dialogAdapterConnectError});
    EXPECT_EQ(alerts.informativeTexts(),
              std::vector<QString>{localized("dialogAdapterOpenErrorMessageBusy") + QLatin1Char('\n') +
                                   localized("dialogAdapterOpenErrorReasonQuit")});
    EXPECT_EQ(alerts.titles(), std::vector<QString>{localized("dialogAdapterOpenErrorTitle")});
    EXPECT_EQ(UsbSerialThread::shared().portOpenFailure(), PortOpenFailure::busy);
    EXPECT_EQ(exitCodes().front(), 0);
    EXPECT_TRUE(log.contains("[USB] Port open failed : " + sim.devicePath() + " : " + std::strerror(EBUSY)));
    EXPECT_TRUE(log.contains("[Thread] Port open failed"));
    EXPECT_TRUE(otherProgram.isOpen());
}

}  // namespace
}  // namespace varnix::startup_test
