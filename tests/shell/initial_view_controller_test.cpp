// The start-up screen's decisions: reports of the worker thread, answers of its
// alerts, the adapter's update offer and the update's result, with scripted
// alert answers, a loopback server and a temporary lens folder.

#include "shell/initial_view_controller.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "device/lens_adjust_data.h"
#include "shell/localization.h"
#include "startup_fixture.h"
#include "tests/sim/simulated_adapter.h"

namespace varnix::startup_test {
namespace {

using D = DialogId;
using E = UsbThreadErrorCode;

// Wraps raw reply bytes as the worker would deliver them. An empty byte string still makes a
// packet, which is a different input from a report with no packet at all (std::nullopt).
CommDataFormat packet(Bytes data) {
    CommDataFormat p;
    p.data = std::move(data);
    return p;
}

class InitialViewControllerTest : public StartupFixture {};

TEST_F(InitialViewControllerTest, StartTakesBothDelegateRolesClearsThePicturesAndStartsTheThreadOnce) {
    // A non-null picture and a result other than notYet are put in place first, so that the checks
    // can tell what viewDidLoad clears from what it keeps: the picture goes, the download result
    // stays.
    StartupResults::setDownloadedLensImage(QImage(4, 4, QImage::Format_RGB32));
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::downloaded);
    auto controller = makeController();
    controller->viewDidLoad(nullptr);
    EXPECT_TRUE(StartupResults::downloadedLensImage().isNull());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), LensModelsInfoDataGetResult::downloaded);
    EXPECT_EQ(network->notificationDelegate(), controller);
    EXPECT_EQ(worker->delegate(), controller);
    EXPECT_EQ(worker->starts, 1);

    // A second screen (after a lost lens) finds the thread running and keeps it.
    auto again = makeController();
    // The second controller takes over the worker's delegate role although the start count stays
    // at 1, so later reports reach the newer screen.
    again->viewDidLoad(nullptr);
    EXPECT_EQ(worker->starts, 1);
    EXPECT_EQ(worker->delegate(), again);
}

// Feeds one worker report per row straight into the controller and compares the whole reaction.
// The reports arrive on the main thread, so an alert is shown and its answer acted on before
// usbThreadStateChanged returns. The expected requests and exits therefore include what the answer
// caused: "no adapter at start" ends in an exit because its alert was answered, while the same
// failure after a reopen asks for portReopen instead.
TEST_F(InitialViewControllerTest, EveryReportAsTheTableSays) {
    struct Case {
        const char* name;
        AS reported;
        E error;
        std::optional<Bytes> payload;
        AS threadState;  // the worker's current state while the report is handled
        std::vector<D> alerts;
        // Compared in order, so a row with two requests also fixes their sequence: a lens reply
        // that is too short must give idle first and lensDisconnect second, whereas a failed read
        // gives lensDisconnect alone.
        std::vector<AS> requests;
        bool waitNotAdhesion;
        bool connected;
        int exits;  // exitProcess(0) calls
    };
    const Bytes adapter = sim::SimulatedAdapter::defaultAdapterBasicInfo(0x01, 0x05, 2);
    const Bytes lens = sim::SimulatedAdapter::defaultLensBasicInfo();
    const Bytes adjust = sim::SimulatedAdapter::defaultAdjustData();
    // Ten zero bytes arrive without a transport error but are too few for the adapter, lens and
    // settings replies, so they lead into the parse-failure branches.
    const Bytes shortPayload(10, 0);
    // The thread state equals the reported state except in "settings read after the thread moved
    // on". There the settings arrive while the worker is already at lensInfoReread, and the late
    // report must neither request anything nor mark the lens as connected.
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
        // A new controller for each row keeps the first-connection flag from leaking between rows:
        // "lens information read" expects the idle request, which a controller that had already
        // acted on a lens would not make.
        auto controller = makeController();
        // The worker, the alert script, the exit list and the connected flag belong to the fixture
        // and outlive a row, so they are put back by hand before the next report. Without this,
        // the requests of one row would show up in the comparison of the next.
        worker->clear();
        worker->waitNot = false;
        // The controller looks at the worker's present state as well as at the reported one, so
        // this has to be set before the report is delivered.
        worker->currentState = c.threadState;
        alerts.clear();
        clearExits();
        portCloses = 0;
        appDelegate.connected.set(false);
        std::optional<CommDataFormat> recv;
        // Rows without a payload leave recv empty, which is how a failed transfer arrives. "lens
        // information failed" passes an empty packet together with an error instead, and the error
        // must win.
        if (c.payload) recv = packet(*c.payload);

        controller->usbThreadStateChanged(c.reported, c.error, recv);

        EXPECT_EQ(alerts.shown(), c.alerts);
        EXPECT_EQ(worker->requests(), c.requests);
        EXPECT_EQ(worker->waitNot.load(), c.waitNotAdhesion);
        EXPECT_EQ(appDelegate.connected.get(), c.connected);
        // Checks the number and the code of the exits in one step: a count of 1 expects {0}, a
        // count of 0 expects an empty list.
        EXPECT_EQ(exitCodes(), std::vector<int>(static_cast<std::size_t>(c.exits), 0));
        // Only the adapter's connection error at start closes the port before the exit.
        EXPECT_EQ(portCloses, c.exits == 1 && c.reported != AS::terminate ? 1 : 0);
    }
}

// A port that is there but did not open tells the user why, under the same
// alert and with the same answer; "not found" stays as it was.
TEST_F(InitialViewControllerTest, TheAdapterErrorNamesWhyThePortDidNotOpen) {
    const QString message = localized("dialogAdapterConnectErrorMessage");
    const QString permission = localized("dialogAdapterConnectErrorReasonPermission");
    const QString busy = localized("dialogAdapterConnectErrorReasonBusy");
    // An untranslated text would come back as its own key, and the composed texts expected below
    // would then match without any real explanation in them.
    ASSERT_NE(permission, QStringLiteral("dialogAdapterConnectErrorReasonPermission"));
    ASSERT_NE(busy, QStringLiteral("dialogAdapterConnectErrorReasonBusy"));
    // On Linux, access to a serial port usually comes from a udev rule or from membership of the
    // dialout group, so the text has to mention both.
    EXPECT_TRUE(permission.contains(QStringLiteral("udev")) && permission.contains(QStringLiteral("dialout")));
    // The reason goes on a line of its own below the usual message, and just for the two failures
    // that have one. For busy the expected text is the message, a line break and the busy text;
    // for notFound it is the bare message.
    const struct {
        PortOpenFailure failure;
        QString informative;
    } cases[] = {
        {PortOpenFailure::permissionDenied, message + QLatin1Char('\n') + permission},
        {PortOpenFailure::busy, message + QLatin1Char('\n') + busy},
        {PortOpenFailure::notFound, message},
        {PortOpenFailure::otherFailure, message},
        {PortOpenFailure::none, message},  // the port opened, the adapter did not answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(raw(c.failure));
        auto controller = makeController();
        worker->portFailure = c.failure;
        // With the worker still at adapterInfo the alert's answer ends the program, hence the
        // single exit code 0 expected for each reason.
        worker->currentState = AS::adapterInfo;
        alerts.clear();
        clearExits();
        controller->usbThreadStateChanged(AS::adapterInfo, E::communicationError, std::nullopt);
        EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogAdapterConnectError});
        EXPECT_EQ(alerts.informativeTexts(), std::vector<QString>{c.informative});
        EXPECT_EQ(exitCodes(), std::vector<int>{0});
    }
}

TEST_F(InitialViewControllerTest, AReadAdapterIsStoredAndItsDocumentRequested) {
    auto controller = makeController();
    controller->usbThreadStateChanged(AS::adapterInfo, E::none,
                                      packet(sim::SimulatedAdapter::defaultAdapterBasicInfo(0x02, 0x07, 3)));
    // The two version bytes are written as two hexadecimal digits each, so 0x02 and 0x07 read
    // "0207". The mount value 3 given to the simulated reply comes out as the code "S0".
    EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0207");
    EXPECT_EQ(AdapterBasicInfo::shared().mountCode(), "S0");
    // The request travels through the loopback server, so the main queue has to be pumped until it
    // has arrived; checking straight after the report would be too early.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.requestTargets(), (std::vector<std::string>{"/adapter/varnixinfo.xml"}));
}

// Follows one lens through connecting, its first information and a repeated poll. The connect
// reply sets flgConnectedFirst and clears what the previous lens left behind; the first successful
// information uses the flag up, stores the lens and starts its downloads.
TEST_F(InitialViewControllerTest, AConnectedLensStartsFreshAndOnlyItsFirstInformationIsActedOn) {
    auto controller = makeController();
    StartupResults::setDownloadedFocusLimitImage(QImage(4, 4, QImage::Format_RGB32));
    // Starts from failed so that the return to notYet is visible. Loading the screen leaves this
    // result alone, but connecting a lens must reset it.
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::failed);
    AdapterBasicInfo adapter;
    // The adapter's mount goes into the names of the requested files: mount 2 gives the "N0" in
    // "Lensimage_VX50N0.png". It must be stored before the lens information arrives.
    adapter.mountInfo = 2;
    AdapterBasicInfo::setShared(adapter);

    controller->usbThreadStateChanged(AS::lensConnect, E::none, packet(Bytes{1}));
    EXPECT_TRUE(controller->flgConnectedFirst());
    EXPECT_TRUE(StartupResults::downloadedFocusLimitImage().isNull());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), LensModelsInfoDataGetResult::notYet);

    // A lens whose limiter defaults and modes differ from the settings' defaults.
    Bytes info = sim::SimulatedAdapter::defaultLensBasicInfo();
    info[static_cast<std::size_t>(raw(UsbGetBasicInfoLens::focusLimit1Default))] = 0x23;  // near 2, far 3
    // Packed in the same way, with the near value in the high four bits: 0x14 is near 1, far 4.
    info[static_cast<std::size_t>(raw(UsbGetBasicInfoLens::focusLimit2Default))] = 0x14;
    const LensBasicInfo expected = *packet(info).toLensBasicInfo();
    controller->usbThreadStateChanged(AS::lensInfo, E::none, packet(info));
    EXPECT_FALSE(controller->flgConnectedFirst());
    EXPECT_EQ(LensBasicInfo::shared(), expected);
    LensAdjustData factory;
    // The expected factory settings are the plain defaults with the limiter defaults of this lens
    // adopted, so a controller that kept the plain ones would fail the comparison.
    factory.adoptLensLimiterDefaults(expected);
    EXPECT_EQ(LensAdjustData::factoryDefault().get(), factory);

    ASSERT_TRUE(testsupport::pumpUntil([&] { return server.requestCount() == 4; }));
    const auto targets = server.requestTargets();
    // The downloads may reach the server in any order, so the targets are compared as a set.
    // Together with the count of four, this also rules out a file requested twice.
    EXPECT_EQ(std::set<std::string>(targets.begin(), targets.end()),
              (std::set<std::string>{"/lens/Lensimage_VX50N0.png", "/lens/FocusAdjustment_VX50.png",
                                     "/lens/FocusLimit_VX50.png", "/lens/lensinfo_VX50N0.xml"}));
    EXPECT_EQ(NetworkInterface::lensModelsInfoPath(), "lens/lensinfo_VX50N0.xml");

    // The next successful poll is not a new lens.
    worker->clear();
    // The same information as before, now with the flag cleared, so that a repeated idle request
    // or alert could come only from treating the poll as a new lens.
    controller->usbThreadStateChanged(AS::lensInfo, E::none, packet(info));
    EXPECT_TRUE(worker->requests().empty());
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(InitialViewControllerTest, AFailedSettingsReadCompletesWithTheFactoryValuesCorrected) {
    auto controller = makeController();
    LensBasicInfo lens;
    lens.focusLimitSliderDivideCount = 5;
    LensBasicInfo::setShared(lens);
    // The whole object is compared with the working settings below, so these values must arrive
    // there exactly, having come from the factory settings, as the lens itself delivered nothing.
    LensAdjustData factory;
    factory.focusLimitFirstFar = 4;
    factory.focusLimitSecondFar = 3;
    factory.kxMode = 3;
    LensAdjustData::factoryDefault().set(factory);
    // The settings report is ignored unless the worker is still at adjustDataRead, so without this
    // line neither half of the test would store anything.
    worker->currentState = AS::adjustDataRead;

    controller->usbThreadStateChanged(AS::adjustDataRead, E::communicationError, std::nullopt);
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogGetAdjustError});
    EXPECT_EQ(LensAdjustData::working().get(), factory);
    EXPECT_TRUE(appDelegate.connected.get());

    // Settings from the lens outside its ranges are corrected before the lens screen sees them.
    const auto fromLens = packet(sim::SimulatedAdapter::defaultAdjustData());  // limiters 0..9: beyond 5 steps
    // Clears what the first half stored, so that a passing comparison must come from the second
    // report.
    LensAdjustData::working().set(LensAdjustData{});
    controller->usbThreadStateChanged(AS::adjustDataRead, E::none, fromLens);
    LensAdjustData corrected = *fromLens.toLensAdjustData();
    // Uses the same lens object that was shared above, with its 5 slider steps, so the test fails
    // if the controller stores the reply uncorrected or corrects it for another lens.
    corrected.correctLensAdjustValueRange(lens);
    EXPECT_EQ(LensAdjustData::working().get(), corrected);
}

// Gives each alert's answer directly to the controller and checks where the sequence goes on. For
// the update offer, its caution and the update results, a sound link leads on to lensMountCheck
// and a lost one to portReopen. The adapter's connection error goes by the thread state instead:
// at adapterInfo it exits, otherwise it asks for portReopen.
TEST_F(InitialViewControllerTest, EveryAnswerAsTheTableSays) {
    struct Case {
        const char* name;
        D alert;
        bool yes;
        ProcessingErrorType link;
        AS threadState;
        std::vector<D> followingAlerts;  // answered with their last button
        std::vector<AS> requests;
        bool windowOpened;
        int exits;
    };
    const auto sound = ProcessingErrorType::none;
    const auto lost = ProcessingErrorType::adapterConnectError;
    // In "confirm yes" the caution follows and takes its last button, OK, so the row ends with the
    // firmwareUpdate request and an open window. With the link lost, the adapter's connection
    // error appears in place of the caution and no window opens.
    const std::vector<Case> cases = {
        {"confirm yes", D::dialogUpdateAdapterConfirm, true, sound, AS::idle, {D::dialogUpdateAdapterCaution},
         {AS::firmwareUpdate}, true, 0},
        {"confirm yes, link lost", D::dialogUpdateAdapterConfirm, true, lost, AS::idle,
         {D::dialogAdapterConnectError}, {AS::portReopen, AS::portReopen}, false, 0},  // the alert's OK, then the offer's own
        {"confirm no", D::dialogUpdateAdapterConfirm, false, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"confirm no, link lost", D::dialogUpdateAdapterConfirm, false, lost, AS::idle, {}, {AS::portReopen}, false,
         0},
        {"caution ok", D::dialogUpdateAdapterCaution, true, sound, AS::idle, {}, {AS::firmwareUpdate}, true, 0},
        {"caution ok, link lost", D::dialogUpdateAdapterCaution, true, lost, AS::idle,
         {D::dialogAdapterConnectError}, {AS::portReopen, AS::portReopen}, false, 0},
        {"caution cancel", D::dialogUpdateAdapterCaution, false, sound, AS::idle, {}, {AS::lensMountCheck}, false,
         0},
        {"caution cancel, link lost", D::dialogUpdateAdapterCaution, false, lost, AS::idle, {}, {AS::portReopen},
         false, 0},
        {"update complete", D::dialogUpdateComplete, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"update error", D::dialogUpdateError, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"network error", D::dialogUpdateErrorNetwork, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"download error", D::dialogUpdateErrorDownload, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"decode error", D::dialogUpdateErrorDecode, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"send error, link lost", D::dialogUpdateErrorSend, true, lost, AS::idle, {}, {AS::portReopen}, false, 0},
        {"adapter error at start", D::dialogAdapterConnectError, true, sound, AS::adapterInfo, {}, {}, false, 1},
        {"adapter error later", D::dialogAdapterConnectError, true, sound, AS::adapterInfoAfterReopen, {},
         {AS::portReopen}, false, 0},
        {"another alert", D::dialogGetModelInfoError, true, sound, AS::idle, {}, {}, false, 0},
        {"another alert, no", D::dialogLensConnectError, false, lost, AS::idle, {}, {}, false, 0},
    };
    // The window must be handed this version and decode key, which are compared below in the rows
    // that open one.
    AdapterModelsInfo::setShared({"date", "0201", "KEY"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController();
        worker->clear();
        worker->processingError = c.link;
        worker->currentState = c.threadState;
        alerts.clear();
        clearExits();
        {
            // The inner block releases the lock before the answer is given, so it is not held
            // while the controller runs.
            std::lock_guard lock(mutex);
            opened.clear();
        }
        if (c.yes) {
            controller->dialogResponseYes(c.alert);
        } else {
            controller->dialogResponseNo(c.alert);
        }
        // Rows that expect no window are pumped as well, which gives a wrongly queued one the
        // chance to appear.
        testsupport::pumpFor(5ms);  // the window opens from the main queue
        EXPECT_EQ(alerts.shown(), c.followingAlerts);
        EXPECT_EQ(worker->requests(), c.requests);
        EXPECT_EQ(exitCodes(), std::vector<int>(static_cast<std::size_t>(c.exits), 0));
        std::lock_guard lock(mutex);
        // Stops the test on a wrong count, since reading opened[0] from an empty list would be
        // undefined.
        ASSERT_EQ(opened.size(), c.windowOpened ? 1u : 0u);
        if (c.windowOpened) {
            EXPECT_EQ(opened[0].version, "0201");
            EXPECT_EQ(opened[0].decodeKey, "KEY");
            EXPECT_EQ(opened[0].delegate, controller);
        }
    }
}

// The counterpart of the two tests that follow: a caller on the main thread gets the alert and its
// consequences within the call itself.
TEST_F(InitialViewControllerTest, OnTheMainThreadAnAlertRunsAtOnceWithoutPolling) {
    auto controller = makeController();
    alerts.answer(D::dialogUpdateAdapterConfirm, 0);  // No
    controller->showDialog(D::dialogUpdateAdapterConfirm);
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogUpdateAdapterConfirm});
    EXPECT_EQ(worker->requests(), std::vector<AS>{AS::lensMountCheck});
    // Nothing may be left behind on either queue: a pending main-queue task or a running
    // background one would mean that the alert took the path meant for other threads.
    EXPECT_EQ(platform::mainQueue().runPending(), 0u);
    EXPECT_EQ(platform::globalQueue().runningCount(), 0u);
}

TEST_F(InitialViewControllerTest, OnAnotherThreadAnAlertHoldsItUntilTheAnswerWasActedOn) {
    auto controller = makeController();
    alerts.answer(D::dialogUpdateAdapterConfirm, 0);
    std::atomic<bool> returned{false};
    // A plain vector is enough here: the caller fills it before it sets the atomic flag, and the
    // main thread reads it after the join.
    std::vector<AS> requestsAtReturn;
    std::thread caller([&] {
        controller->showDialog(D::dialogUpdateAdapterConfirm);
        requestsAtReturn = worker->requests();
        returned = true;
    });
    // The main thread has to pump before it joins. The alert is shown on this thread while the
    // caller waits for its answer, so joining straight away would leave the two waiting for each
    // other.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return returned.load(); }));
    caller.join();
    // The copy was taken the moment showDialog returned, so the request in it shows that the
    // answer had been acted on by then, and not merely given.
    EXPECT_EQ(requestsAtReturn, std::vector<AS>{AS::lensMountCheck});
}

TEST_F(InitialViewControllerTest, TheAsyncFormReturnsBeforeTheAlertIsShown) {
    auto controller = makeController();
    controller->showDialogAsync(D::dialogUpdateComplete);
    // Checked before the main queue is pumped again, when the alert can at most be waiting its
    // turn.
    EXPECT_TRUE(alerts.shown().empty());
    // This request is what the answer to dialogUpdateComplete leads to, so once it has arrived the
    // alert must have been shown.
    ASSERT_TRUE(waitForRequest(AS::lensMountCheck));
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogUpdateComplete});
}

// An adapter version beginning with "ff" is offered any server version of four characters,
// whatever the thread state. Otherwise the first two characters of both versions are compared as
// numbers, the server's must be higher, and the thread must not be in the state after a reopen.
TEST_F(InitialViewControllerTest, UpdateIsOfferedAsTheVersionRulesSay) {
    struct Case {
        const char* adapter;
        const char* server;
        AS threadState;
        bool offered;
    };
    // "0102" against "0201" compares 1 with 2 and is offered; "0201" against "0299" compares 2
    // with 2 and is not, although the last digits are higher. "zzzz" passes for "ffff" because
    // nothing is read as a number there, while "02010" fails even for "ff12" because of its
    // length. An "x" in the leading pair makes it unreadable, which means no offer.
    const std::vector<Case> cases = {
        {"ff12", "0001", AS::adapterInfo, true},
        {"ff12", "0001", AS::adapterInfoAfterReopen, true},
        {"ffff", "zzzz", AS::lensMountCheck, true},
        {"0102", "0201", AS::adapterInfo, true},
        {"0102", "0201", AS::adapterInfoAfterReopen, false},
        {"0201", "0299", AS::adapterInfo, false},
        {"0201", "0102", AS::adapterInfo, false},
        {"0102", "", AS::adapterInfo, false},
        {"0102", "02010", AS::adapterInfo, false},
        {"ff12", "02010", AS::adapterInfo, false},
        {"0102", "x201", AS::adapterInfo, false},
        {"x102", "0201", AS::adapterInfo, false},
        {"0102", "\xc3\xa9" "01", AS::adapterInfo, false},  // four bytes, three characters
        {"0102", "+201", AS::adapterInfo, true},               // "+2" reads as the number 2
    };
    // One controller serves all rows, because the two versions and the thread state are replaced
    // before each question.
    auto controller = makeController();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " / " + c.server);
        AdapterBasicInfo adapter;
        adapter.fwVersion = c.adapter;
        AdapterBasicInfo::setShared(adapter);
        AdapterModelsInfo::setShared({"date", c.server, "KEY"});
        worker->currentState = c.threadState;
        EXPECT_EQ(controller->isAdapterFwUpdate(), c.offered);
    }
}

// Reports each update result and follows it through its alert to the next request. Several codes
// share an alert: the decode, format and CRC errors show the decode text, and sendError and
// usbError both show the send text. The codes without a text of their own show the general error
// and are the ones that write their number to the log.
TEST_F(InitialViewControllerTest, TheUpdateResultIsShownAndTheSequenceGoesOn) {
    struct Case {
        FwErrorCode code;
        D alert;
        bool logged;
        AS afterAnswer;
    };
    const std::vector<Case> cases = {
        {FwErrorCode::success, D::dialogUpdateComplete, false, AS::lensMountCheck},
        {FwErrorCode::networkError, D::dialogUpdateErrorNetwork, false, AS::lensMountCheck},
        {FwErrorCode::downloadError, D::dialogUpdateErrorDownload, false, AS::lensMountCheck},
        {FwErrorCode::decodeInputError, D::dialogUpdateErrorDecode, false, AS::lensMountCheck},
        {FwErrorCode::formatError, D::dialogUpdateErrorDecode, false, AS::lensMountCheck},
        {FwErrorCode::crcError, D::dialogUpdateErrorDecode, false, AS::lensMountCheck},
        {FwErrorCode::sendError, D::dialogUpdateErrorSend, false, AS::lensMountCheck},
        {FwErrorCode::usbError, D::dialogUpdateErrorSend, false, AS::portReopen},
        {FwErrorCode::sendFileError, D::dialogUpdateError, true, AS::lensMountCheck},
        {FwErrorCode::lensResetError, D::dialogUpdateError, true, AS::lensMountCheck},
        {FwErrorCode::versionError, D::dialogUpdateError, true, AS::lensMountCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(raw(c.code));
        auto controller = makeController();
        worker->clear();
        // usbError leaves adapterConnectError behind in the worker. Without this reset, the
        // sendFileError row after it would go on with portReopen instead of lensMountCheck.
        worker->processingError = ProcessingErrorType::none;
        alerts.clear();
        log.clear();
        controller->updateFinished(c.code);
        EXPECT_EQ(worker->requests(), std::vector<AS>{AS::idle});  // the main thread is not held
        // The second request comes from the answer to the alert, so waiting for two means waiting
        // until the alert has been shown and closed.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return worker->requests().size() == 2; }));
        EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::idle, c.afterAnswer}));
        EXPECT_EQ(alerts.shown(), std::vector<D>{c.alert});
        const std::string line = "[Init] Update Error Code : " + std::to_string(raw(c.code));
        EXPECT_EQ(log.count(line), c.logged ? 1u : 0u);
        // usbError alone marks the link as lost, and that mark is what turns its next step into
        // portReopen, although it shows the same alert as sendError.
        EXPECT_EQ(worker->processingError.load(), c.code == FwErrorCode::usbError
                                                      ? ProcessingErrorType::adapterConnectError
                                                      : ProcessingErrorType::none);
    }
}

}  // namespace
}  // namespace varnix::startup_test
