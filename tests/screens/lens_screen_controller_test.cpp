// The lens screen's decisions with a recording view, a worker thread object that
// is not started (its requests are just stored), and scripted alert answers.
// Reports are delivered from a thread of their own, as the worker thread does.

#include "screens/lens_screen_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "device/lens_adjust_data.h"
#include "device/device_info.h"
#include "lens_screen_test_support.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "shell/startup_results.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using AS = ApplicationState;
using UE = UsbThreadErrorCode;
using PE = ProcessingErrorType;
using testsupport::AlertRecorder;
using testsupport::pumpUntil;
using testsupport::RecordingView;

// Holds one loaded screen with its recording view, its alert recorder and the codes of its exit
// callback. Tests that need other services or a fresh start make further screens on the same
// thread object.
class LensScreenControllerTest : public ::testing::Test {
protected:
    // The order matters: the state is set before the screen exists, the view is attached before
    // loading so that it receives the header and texts, and the recorder comes last because it
    // needs the finished screen.
    void SetUp() override {
        testsupport::useEnglishTable();
        thread_.setAppNewState(AS::lensInfoReread);  // as the start-up screen hands over
        screen_ = LensScreenController::make(thread_, nullptr, [this](int code) { exitCodes_.push_back(code); });
        view_ = std::make_shared<RecordingView>();
        screen_->attachView(view_);
        screen_->viewDidLoad();
        alerts_.emplace(thread_, screen_);
    }

    // Runs before the members are destroyed, so work still on the global queue can end while the
    // thread object and the screen exist.
    void TearDown() override { platform::globalQueue().waitIdle(5s); }

    // The screen after its first showing: commands are open.
    void appear() {
        // The first showing turns lensInfoReread into lensInfo, the request under which the
        // command guard lets commands through.
        screen_->viewDidAppear();
        ASSERT_EQ(thread_.appNewState(), AS::lensInfo);
    }

    // Delivers a report on a thread of its own and serves the main queue until it returns.
    void report(AS state, UE error, std::optional<CommDataFormat> packet = std::nullopt) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            screen_->usbThreadStateChanged(state, error, packet);
            done = true;
        });
        // The main queue is served before the join. A report that waits for something on the main
        // thread could not finish if this thread were already blocked in join.
        const bool returned = pumpUntil([&] { return done.load(); }, 10s);
        worker.join();
        // Checked after the join, because leaving the function with a joinable std::thread would
        // end the process.
        ASSERT_TRUE(returned);
    }

    // Declared first, so the short times hold while the other members are built and until they are
    // destroyed.
    platform::ScopedTiming timing_{testsupport::fastTiming()};
    AppDelegate delegate_;
    UsbSerialThread thread_;
    // The exit callback stores its code here, so a test can see that the process would end without
    // ending it.
    std::vector<int> exitCodes_;
    std::shared_ptr<LensScreenController> screen_;
    std::shared_ptr<RecordingView> view_;
    // Optional because it needs the screen, which SetUp makes. Declared last, so it is destroyed
    // before the screen and the thread object.
    std::optional<AlertRecorder> alerts_;
};

// The header is a snapshot taken when the screen is made. The shared lens and picture change
// between making and loading, and the view must still show the earlier values.
TEST_F(LensScreenControllerTest, CreationCopiesTheHeaderOnceAndLoadingTakesOverTheReports) {
    LensBasicInfo lens;
    lens.modelName = "VX50";
    LensBasicInfo::setShared(lens);
    LensModelsInfo models;
    models.machineName = "Varnix 50mm F1.4\n  x1.4";
    LensModelsInfo::setShared(models);
    AdapterBasicInfo adapter;
    adapter.mountInfo = 2;
    AdapterBasicInfo::setShared(adapter);
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    StartupResults::setDownloadedLensImage(picture);

    auto screen = LensScreenController::make(thread_, nullptr, {});
    // Later reads change nothing on this screen.
    lens.modelName = "VX85";
    LensBasicInfo::setShared(lens);
    StartupResults::setDownloadedLensImage(QImage());
    auto view = std::make_shared<RecordingView>();
    screen->attachView(view);
    screen->viewDidLoad();

    // The lens name was VX85 by the time of loading, so VX50 here proves the copy was taken at
    // creation. The machine name keeps its line break and spaces.
    ASSERT_TRUE(view->header.has_value());
    EXPECT_EQ(view->header->modelName, QStringLiteral("VX50"));
    EXPECT_EQ(view->header->machineName, QStringLiteral("Varnix 50mm F1.4\n  x1.4"));
    EXPECT_EQ(view->header->mountName, QStringLiteral("Nikon"));
    EXPECT_EQ(view->header->lensImage, picture);
    ASSERT_TRUE(view->texts.has_value());
    EXPECT_EQ(view->texts->tabFocusLimiter, localized("tabLimiter"));
    // Comparing with the localized text alone would also pass if both sides were the bare key.
    EXPECT_NE(view->texts->tabFocusLimiter, QStringLiteral("tabLimiter"));
    // SetUp loaded another screen on this thread object earlier, so loading has to replace the
    // delegate and not just fill an empty place.
    EXPECT_EQ(thread_.delegate(), screen);
    EXPECT_TRUE(screen->isConnectView());
}

// A processing error left from start-up, with the request and connection state that the first
// showing must make of it.
struct AppearCase {
    PE processingErr;
    AS expected;
    bool isConnectView;
};

// No error opens the commands with lensInfo, a lost lens leads to lensDisconnect, and a lost
// adapter leads to portReopen. The two losses also clear isConnectView.
TEST_F(LensScreenControllerTest, FirstShowingRequestsTheNextStateByTheProcessingErrorOnlyOnce) {
    const AppearCase cases[] = {
        {PE::none, AS::lensInfo, true},
        {PE::lensDisconnected, AS::lensDisconnect, false},
        {PE::adapterConnectError, AS::portReopen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(raw(c.processingErr));
        thread_.setProcessingErr(c.processingErr);
        thread_.setAppNewState(AS::lensInfoReread);
        auto screen = LensScreenController::make(thread_, nullptr, {});
        screen->viewDidLoad();
        screen->viewDidAppear();
        EXPECT_EQ(thread_.appNewState(), c.expected);
        EXPECT_EQ(screen->isConnectView(), c.isConnectView);
        // Puts the starting state back, so a second showing that made its request again would be
        // seen.
        thread_.setAppNewState(AS::lensInfoReread);
        screen->viewDidAppear();  // a second showing of the same screen
        EXPECT_EQ(thread_.appNewState(), AS::lensInfoReread);
    }
}

// When a firstShowing service is set, it takes the place of the screen's own request:
// lensInfoReread stays. Two showings call it once.
TEST_F(LensScreenControllerTest, TheFirstShowingServiceLeavesTheRequestToTheOffer) {
    auto screen = LensScreenController::make(thread_, nullptr, {});
    int offers = 0;
    LensScreenController::Services services = LensScreenController::sharedServices();
    services.firstShowing = [&] { ++offers; };
    screen->setServices(services);
    screen->viewDidLoad();
    screen->viewDidAppear();
    screen->viewDidAppear();
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(thread_.appNewState(), AS::lensInfoReread);
}

// ---- Report table

struct ReportCase {
    const char* name;
    AS state;
    UE error;
    // The request left in the thread object after the report. Every row starts from lensInfo, so
    // lensInfo here means the report caused no move away from it.
    AS expectedRequest;
    bool isConnectView;
    std::vector<DialogId> alerts;
    // True when the exit callback is expected exactly once, with code 0.
    bool exits;
};

// Among these rows, a failed lensInfo poll is what disconnects, with an alert added for
// over-current. A failed write shows its alert but keeps the connection, and terminate ends the
// process. The remaining reports have no effect, even when they carry an error.
TEST_F(LensScreenControllerTest, ReportTable) {
    const std::vector<ReportCase> cases = {
        {"terminate ends the process", AS::terminate, UE::communicationError, AS::lensInfo, true, {}, true},
        {"lensInfo without error", AS::lensInfo, UE::none, AS::lensInfo, true, {}, false},
        {"lensInfo failed", AS::lensInfo, UE::communicationError, AS::lensDisconnect, false, {}, false},
        {"lensInfo over-current", AS::lensInfo, UE::overCurrent, AS::lensDisconnect, false,
         {DialogId::dialogOverCurrentError}, false},
        {"write failed", AS::adjustDataWrite, UE::communicationError, AS::lensInfo, true,
         {DialogId::dialogSetAdjustError}, false},
        {"lensInfoReread failed", AS::lensInfoReread, UE::communicationError, AS::lensInfo, true, {}, false},
        {"lensInfoReread over-current", AS::lensInfoReread, UE::overCurrent, AS::lensInfo, true, {}, false},
        {"adapterInfo", AS::adapterInfo, UE::communicationError, AS::lensInfo, true, {}, false},
        {"portReopen", AS::portReopen, UE::communicationError, AS::lensInfo, true, {}, false},
        {"adapterInfoAfterReopen", AS::adapterInfoAfterReopen, UE::communicationError, AS::lensInfo, true, {}, false},
        {"lensMountCheck", AS::lensMountCheck, UE::none, AS::lensInfo, true, {}, false},
        {"lensConnect", AS::lensConnect, UE::communicationError, AS::lensInfo, true, {}, false},
        {"adjustDataRead", AS::adjustDataRead, UE::overCurrent, AS::lensInfo, true, {}, false},
        {"lensDisconnect", AS::lensDisconnect, UE::communicationError, AS::lensInfo, true, {}, false},
        {"idle", AS::idle, UE::overCurrent, AS::lensInfo, true, {}, false},
        {"firmwareUpdate", AS::firmwareUpdate, UE::communicationError, AS::lensInfo, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thread_.setAppNewState(AS::lensInfo);
        // The thread object is shared by the rows, and an over-current row leaves this hold set.
        thread_.setWaitNotAdhesion(false);
        // A fresh screen starts with isConnectView true, so the rows do not inherit a
        // disconnection. It is loaded but not shown, which leaves the request as set above.
        auto screen = LensScreenController::make(thread_, nullptr, [this](int code) { exitCodes_.push_back(code); });
        screen->attachView(std::make_shared<RecordingView>());
        screen->viewDidLoad();
        AlertRecorder alerts(thread_, screen);
        exitCodes_.clear();
        std::atomic<bool> done{false};
        std::thread worker([&] {
            screen->usbThreadStateChanged(c.state, c.error, std::nullopt);
            done = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return done.load(); }, 10s));
        worker.join();
        EXPECT_EQ(thread_.appNewState(), c.expectedRequest);
        EXPECT_EQ(screen->isConnectView(), c.isConnectView);
        EXPECT_EQ(alerts.ids(), c.alerts);
        EXPECT_EQ(exitCodes_, c.exits ? std::vector<int>{0} : std::vector<int>{});
    }
}

// The recorder notes the thread's state at the moment of the alert. That separates the steps:
// lensInfoReread and the hold are in place while the dialog is open, and lensDisconnect follows
// the answer. The hold outlives the dialog.
TEST_F(LensScreenControllerTest, OverCurrentRereadsAndHoldsTheMountCheckBeforeTheAlertAndDisconnectsAfterOk) {
    appear();
    report(AS::lensInfo, UE::overCurrent);
    const auto shown = alerts_->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, DialogId::dialogOverCurrentError);
    EXPECT_EQ(shown[0].requested, AS::lensInfoReread);
    EXPECT_TRUE(shown[0].waitNotAdhesion);
    EXPECT_FALSE(shown[0].isConnectView);
    EXPECT_EQ(thread_.appNewState(), AS::lensDisconnect);
    EXPECT_TRUE(thread_.waitNotAdhesion());
}

TEST_F(LensScreenControllerTest, LeavingTheLensSwitchesTheMainWindowBackOnTheMainThread) {
    int context = 0;
    std::vector<bool> values;
    const auto id = delegate_.connected.addObserver(&context, [&](bool v, platform::ObservableBool::Context) {
        EXPECT_TRUE(platform::mainQueue().isMainThread());
        values.push_back(v);
    });
    // The worker is joined without serving the main queue. An observer call made directly on the
    // worker would therefore already be in the list at the next check.
    std::thread worker([&] { screen_->stateTransiton(); });
    worker.join();
    EXPECT_TRUE(values.empty());  // queued, not done on the worker thread
    EXPECT_TRUE(pumpUntil([&] { return !values.empty(); }));
    EXPECT_EQ(values, std::vector<bool>{false});
    // The observer refers to locals of this test, so it must be gone before they are.
    delegate_.connected.removeObserver(id);
}

// ---- The ending summary: situation x processingErr -> alerts, isConnectView, request

enum class Situation { writeConfirmedOk, factoryConfirmedOk, writeCancelled, writeResultReported };

// The error is set after the first showing and before the command or report, so it stands for a
// loss during an open dialog and not for one found at start-up.
struct EndingCase {
    const char* name;
    Situation situation;
    PE processingErr;
    std::vector<DialogId> alerts;
    bool isConnectView;
    AS request;
};

// After OK, a loss brings a second alert and then the recovery request. After Cancel, the same
// request is made without that alert. A reported write result differs: a lost lens leaves the
// screen connected at lensInfo, while a lost adapter still leads to portReopen.
TEST_F(LensScreenControllerTest, EndingSummary) {
    using D = DialogId;
    const std::vector<EndingCase> cases = {
        {"write OK, lens lost", Situation::writeConfirmedOk, PE::lensDisconnected,
         {D::dialogCustomizeCaution, D::dialogLensDisconnectedError}, false, AS::lensDisconnect},
        {"write OK, adapter lost", Situation::writeConfirmedOk, PE::adapterConnectError,
         {D::dialogCustomizeCaution, D::dialogAdapterConnectError}, false, AS::portReopen},
        {"factory OK, lens lost", Situation::factoryConfirmedOk, PE::lensDisconnected,
         {D::dialogInitializeCaution, D::dialogLensDisconnectedError}, false, AS::lensDisconnect},
        {"factory OK, adapter lost", Situation::factoryConfirmedOk, PE::adapterConnectError,
         {D::dialogInitializeCaution, D::dialogAdapterConnectError}, false, AS::portReopen},
        {"write Cancel", Situation::writeCancelled, PE::none, {D::dialogCustomizeCaution}, true, AS::lensInfo},
        {"write Cancel, lens lost", Situation::writeCancelled, PE::lensDisconnected, {D::dialogCustomizeCaution},
         false, AS::lensDisconnect},
        {"write Cancel, adapter lost", Situation::writeCancelled, PE::adapterConnectError,
         {D::dialogCustomizeCaution}, false, AS::portReopen},
        {"write result", Situation::writeResultReported, PE::none, {D::dialogSetAdjustError}, true, AS::lensInfo},
        {"write result, lens lost", Situation::writeResultReported, PE::lensDisconnected, {D::dialogSetAdjustError},
         true, AS::lensInfo},
        {"write result, adapter lost", Situation::writeResultReported, PE::adapterConnectError,
         {D::dialogSetAdjustError}, false, AS::portReopen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's error. The first showing acts on it, and would otherwise take
        // the screen off lensInfo before the command runs.
        thread_.setProcessingErr(PE::none);
        thread_.setAppNewState(AS::lensInfoReread);
        auto screen = LensScreenController::make(thread_, nullptr, {});
        auto view = std::make_shared<RecordingView>();
        screen->attachView(view);
        screen->viewDidLoad();
        screen->viewDidAppear();
        AlertRecorder alerts(thread_, screen);
        const LensAdjustData before = LensAdjustData::working().get();
        // The lens or the adapter went away while the dialog was open.
        thread_.setProcessingErr(c.processingErr);
        switch (c.situation) {
            case Situation::writeConfirmedOk:
                screen->btnPushLensWrite();
                break;
            case Situation::factoryConfirmedOk:
                screen->btnPushFactory();
                break;
            case Situation::writeCancelled:
                // Makes the recorder answer with the Cancel side of the confirmation.
                alerts.setNegative(true);
                screen->btnPushLensWrite();
                break;
            case Situation::writeResultReported: {
                // Gives the wait below something to watch: the report has been dealt with once the
                // request is no longer adjustDataWrite.
                thread_.setAppNewState(AS::adjustDataWrite);
                std::thread worker([&] { screen->usbThreadStateChanged(AS::adjustDataWrite, UE::communicationError,
                                                                       std::nullopt); });
                ASSERT_TRUE(pumpUntil([&] { return thread_.appNewState() != AS::adjustDataWrite; }));
                worker.join();
                break;
            }
        }
        EXPECT_EQ(alerts.ids(), c.alerts);
        for (const testsupport::ShownAlert& shown : alerts.shown()) {
            if (shown.id == D::dialogAdapterConnectError) {
                // OK opens the port again: the alert says the adapter is looked for by itself.
                EXPECT_EQ(shown.informativeText,
                          QStringLiteral("Check the USB cable and connect the adapter.\n"
                                         "When you press OK, Varnix Utility looks for the adapter again by itself."));
            }
        }
        EXPECT_EQ(screen->isConnectView(), c.isConnectView);
        EXPECT_EQ(thread_.appNewState(), c.request);
        // No progress panel and unchanged settings show that none of these endings went on to a
        // write, not even those confirmed with OK.
        EXPECT_TRUE(view->panel->runs.empty());
        EXPECT_EQ(LensAdjustData::working().get(), before);
        // Lets work on the global queue end before the next row makes its own screen on the same
        // thread object.
        ASSERT_TRUE(platform::globalQueue().waitIdle(5s));
    }
}

// ---- Command guard

enum class Command { write, factory, load, save, update };

// The lens failed its polling while a confirmation was open: the error road has
// already given the worker thread its recovery state, and the answer must not
// replace it (with a write to whatever lens is mounted next, or with lensInfo).
TEST_F(LensScreenControllerTest, AnswerAfterAnErrorRoadLeavesItsRecoveryRequestAlone) {
    // OK and Cancel must end alike here: the request made by the failed poll stays, whichever
    // button closes the dialog.
    struct Case {
        const char* name;
        Command command;  // write, factory, or a file command whose dialog loop ends
        int pressed;      // 1: OK, 0: Cancel
    };
    const Case cases[] = {{"write OK", Command::write, 1},
                          {"factory OK", Command::factory, 1},
                          {"write Cancel", Command::write, 0},
                          {"file dialog closed", Command::load, 0}};
    appear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thread_.setProcessingErr(PE::none);
        thread_.setAppNewState(AS::lensInfoReread);
        auto screen = LensScreenController::make(thread_, nullptr, {});
        auto view = std::make_shared<RecordingView>();
        LensScreenController::Services services = LensScreenController::sharedServices();
        services.loadFile = [&] {  // as the file commands end their dialog loop
            // The failure arrives before the return rule runs, so the rule finds a recovery
            // request already made and must leave it in place.
            screen->usbThreadStateChanged(AS::lensInfo, UE::communicationError, std::nullopt);
            screen->applyReturnRule();
        };
        screen->setServices(services);
        screen->attachView(view);
        screen->viewDidLoad();
        screen->viewDidAppear();
        ASSERT_EQ(thread_.appNewState(), AS::lensInfo);
        LensAdjustData edited = LensAdjustData::working().get();
        // Picks a value that differs from the factory default: 3 if the default is 1, otherwise 1.
        // A factory reset that went through would then be visible in the comparison at the end.
        edited.kxMode = LensAdjustData::factoryDefault().get().kxMode == 1 ? 3 : 1;
        LensAdjustData::working().set(edited);
        std::vector<DialogId> shown;
        ScopedAlertResponder responder([&](const AlertDialog& alert) -> std::optional<int> {
            shown.push_back(*alert.dialogId());
            // A confirmation has two added buttons, and the failure is delivered while it is open.
            // Alerts with fewer buttons are answered at once, without another failure.
            if (alert.addedButtons().size() < 2) return 0;
            // The lens's last poll before the command failed: no dialog, lensDisconnect.
            screen->usbThreadStateChanged(AS::lensInfo, UE::communicationError, std::nullopt);
            return c.pressed;
        });
        switch (c.command) {
            case Command::write: screen->btnPushLensWrite(); break;
            case Command::factory: screen->btnPushFactory(); break;
            default: screen->btnPushLoadFile(); break;
        }
        // The load command runs the replaced service, which shows no alert. The others show their
        // confirmation and no second alert after the answer.
        EXPECT_EQ(shown.size(), c.command == Command::load ? 0u : 1u);
        EXPECT_FALSE(screen->isConnectView());
        // Neither a write nor a return to lensInfo may replace lensDisconnect. The checks below
        // add that no panel ran, the factory flag is not left set, and the edited settings
        // survive.
        EXPECT_EQ(thread_.appNewState(), AS::lensDisconnect);
        EXPECT_TRUE(view->panel->runs.empty());
        EXPECT_FALSE(screen->flgWriteDefault());
        EXPECT_EQ(LensAdjustData::working().get(), edited);
    }
}

// Tests the guard from three sides: a request other than lensInfo, lensInfo on a screen whose
// connection is cleared, and finally both conditions met. The first two must leave no trace: no
// alert, no service call, no write pulse and no change of the request.
TEST_F(LensScreenControllerTest, CommandGuardRefusesEveryCommandUnlessLensInfoIsRequestedOnTheConnectedView) {
    std::vector<std::string> commandCalls;
    LensScreenController::Services services = LensScreenController::sharedServices();
    services.loadFile = [&] { commandCalls.push_back("load"); };
    services.saveFile = [&] { commandCalls.push_back("save"); };
    services.checkFwUpdate = [&] { commandCalls.push_back("update"); };
    auto run = [&](LensScreenController& screen, Command command) {
        switch (command) {
            case Command::write: screen.btnPushLensWrite(); break;
            case Command::factory: screen.btnPushFactory(); break;
            case Command::load: screen.btnPushLoadFile(); break;
            case Command::save: screen.btnPushSaveFile(); break;
            case Command::update: screen.btnPushFwUpdate(); break;
        }
    };
    const Command commands[] = {Command::write, Command::factory, Command::load, Command::save, Command::update};
    const AS refusing[] = {AS::adapterInfo, AS::portReopen, AS::adapterInfoAfterReopen, AS::lensMountCheck,
                           AS::lensConnect, AS::adjustDataRead, AS::adjustDataWrite, AS::lensDisconnect,
                           AS::idle, AS::lensInfoReread, AS::firmwareUpdate, AS::terminate};

    screen_->setServices(services);
    // Counts for the whole test, so the refused commands have to leave the count at 0, and the
    // accepted ones then number the pulses from 1.
    testsupport::PulseCounter pulses(delegate_);
    for (AS state : refusing) {
        for (Command command : commands) {
            SCOPED_TRACE(raw(state));
            // Each pairing of state and command gets its own thread object and screen, so one
            // command cannot affect the result of the next.
            UsbSerialThread thread;
            thread.setAppNewState(state);
            auto screen = LensScreenController::make(thread, nullptr, {});
            screen->setServices(services);
            screen->viewDidLoad();
            run(*screen, command);
            EXPECT_EQ(thread.appNewState(), state);
        }
    }
    // lensInfo requested again after an error road has cleared isConnectView.
    appear();
    report(AS::lensInfo, UE::communicationError);
    ASSERT_FALSE(screen_->isConnectView());
    // The failed poll had requested lensDisconnect. Setting lensInfo again by hand leaves the
    // cleared isConnectView as the reason to refuse.
    thread_.setAppNewState(AS::lensInfo);
    for (Command command : commands) {
        run(*screen_, command);
        EXPECT_EQ(thread_.appNewState(), AS::lensInfo);
    }
    EXPECT_TRUE(alerts_->shown().empty());
    EXPECT_TRUE(commandCalls.empty());
    EXPECT_EQ(pulses.writes, 0);

    // Accepted: lensInfoReread requested and the write pulse sent before the command's own step.
    auto open = LensScreenController::make(thread_, nullptr, {});
    std::vector<std::pair<AS, int>> atCommand;
    // Records the request and the pulse count at the moment the command's own step runs. Looking
    // after the command would not show that both came earlier.
    services.loadFile = [&] { atCommand.emplace_back(thread_.appNewState(), pulses.writes); };
    services.saveFile = services.loadFile;
    services.checkFwUpdate = services.loadFile;
    open->setServices(services);
    open->viewDidLoad();
    AlertRecorder answers(thread_, open);
    // Cancel ends the write and factory commands at their confirmation, which is far enough to see
    // what the guard did before it.
    answers.setNegative(true);
    for (Command command : commands) {
        // An accepted command changes the request to lensInfoReread, so the guard is opened again
        // for each one.
        thread_.setAppNewState(AS::lensInfo);
        const int before = pulses.writes;
        run(*open, command);
        EXPECT_EQ(pulses.writes, before + 1);
    }
    // Write and factory come first and account for pulses 1 and 2. Load, save and update therefore
    // see counts of 3, 4 and 5, each with lensInfoReread already requested.
    EXPECT_EQ(atCommand, (std::vector<std::pair<AS, int>>{{AS::lensInfoReread, 3}, {AS::lensInfoReread, 4},
                                                       {AS::lensInfoReread, 5}}));
    const auto shown = answers.shown();
    // Two dialogs for five commands: write and factory ask for confirmation, while the other three
    // go straight to their service.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, DialogId::dialogCustomizeCaution);
    EXPECT_EQ(shown[0].requested, AS::lensInfoReread);
    EXPECT_EQ(shown[1].id, DialogId::dialogInitializeCaution);
}

// SetUp gives the screen no file or update services. The request has to end at lensInfo, because
// one left at lensInfoReread would make the guard refuse later commands.
TEST_F(LensScreenControllerTest, CommandsLeftEmptyDoNothing) {
    appear();
    screen_->btnPushLoadFile();
    screen_->btnPushSaveFile();
    screen_->btnPushFwUpdate();
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);
}

// ---- Tabs, panel

TEST_F(LensScreenControllerTest, SegmentChangesSendTheWritePulseFirstAlsoForTheShownSegment) {
    testsupport::PulseCounter pulses(delegate_);
    screen_->changeSegment(0);
    screen_->changeSegment(0);
    screen_->showSegment(LensTab::miscellaneous);
    EXPECT_EQ(pulses.writes, 3);
    EXPECT_EQ(view_->tabs, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(view_->selected, 2);
}

// Follows the progress panel across threads: it is asked for on one thread, runs on the main
// thread and is hidden from another. The hide request must not take it down before its pause is
// over.
TEST_F(LensScreenControllerTest, PanelRunsOnTheMainThreadAndStaysUpForItsPauseAfterTheOutcome) {
    std::thread other([&] { screen_->showDialogView(DialogViewId::dialogCheckUpdate); });
    other.join();
    EXPECT_TRUE(view_->panel->runs.empty());  // queued for the main thread
    std::atomic<bool> hidden{false};
    std::chrono::steady_clock::time_point hideCalled;
    std::thread outcome;
    view_->panel->onRun = [&](DialogViewId) {
        // Noted before the thread starts, so the time is written before anything on the new thread
        // can run and needs no lock.
        hideCalled = std::chrono::steady_clock::now();
        outcome = std::thread([&] {
            screen_->hideDialogView();
            hidden = true;
        });
    };
    // Waits for three things: the panel has run and started the outcome thread, it has stopped
    // again, and the hide call has returned. The join after it then does not block the main queue.
    ASSERT_TRUE(pumpUntil([&] { return outcome.joinable() && !view_->panel->running && hidden.load(); }));
    outcome.join();
    EXPECT_EQ(view_->panel->runs, std::vector<DialogViewId>{DialogViewId::dialogCheckUpdate});
    // The panel's stop time is measured from just before the hide call, and the gap must be at
    // least the configured pause.
    EXPECT_GE(view_->panel->stopAt() - hideCalled, testsupport::fastTiming().progressPanelHidePause);
}

TEST_F(LensScreenControllerTest, ReleaseActionDetachesTheControls) {
    screen_->releaseAction();
    EXPECT_TRUE(view_->released);
}

}  // namespace
}  // namespace varnix
