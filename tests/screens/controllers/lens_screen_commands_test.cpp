// The lens screen's Write, factory reset, file and update commands as the program
// puts them together (controller, its context, the file commands, the update
// offer), with a recording view, scripted alerts and scripted file choices, in a
// binary without a QApplication: a controller that reached for a widget would
// abort here.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "device/comm_data_format.h"
#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "platform/dispatch.h"
#include "platform/http_client.h"
#include "platform/timing.h"
#include "screens/lens_screen_controller_context.h"
#include "screens/lens_screen_services.h"
#include "shell/localization.h"
#include "shell/startup_results.h"
#include "tests/screens/scripted_file_chooser.h"
#include "tests/screens/test_lens.h"
#include "tests/support/fast_timing.h"
#include "tests/support/http_test_server.h"
#include "tests/support/lens_fixtures.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_folder.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
// The longest a test waits for HTTP transfers. A wait that runs out returns false and fails the
// check around it.
constexpr auto limit = 10s;

using AS = ApplicationState;
using D = DialogId;
using testsupport::chosenPath;
using Alerts = std::vector<DialogId>;
using Panels = std::vector<DialogViewId>;

// The panel as the controller drives it: a run ends at once, the outcome's stop comes later.
class InstantPanel : public LensScreenPanel {
public:
    // Only notes the id and returns, so a command is never held up by its panel and the test can
    // play the outcome afterwards.
    void run(DialogViewId id) override { runs.record(id); }
    void stop() override { ++stops; }

    testsupport::Recorder<DialogViewId> runs;
    // Atomic because the outcome is reported on a worker thread while the test thread reads the
    // count.
    std::atomic<int> stops{0};
};

// Keeps the version label and hands out the panel; the rest of the screen is not looked at here.
class LabelView : public LensScreenView {
public:
    void showTexts(const LensScreenTexts&) override {}
    void showHeader(const LensScreenHeader&) override {}
    void setFirmwareVersionText(const QString& text) override { versionText = text; }
    void setSelectedSegment(LensTab) override {}
    int selectedSegment() const override { return 0; }
    void selectTab(int) override {}
    void releaseActions() override {}
    // Hands out the same panel each time, so runs and stops add up over the life of one view.
    // Tests that loop over cases make a new view to start again from zero.
    std::shared_ptr<LensScreenPanel> makeProgressPanel() override { return panel; }

    QString versionText;
    std::shared_ptr<InstantPanel> panel = std::make_shared<InstantPanel>();
};

// Answers each alert at once, OK or Yes unless declined, noting the request standing then.
class ScriptedAlerts {
public:
    // Pairs an alert with the application state requested when it appeared, which shows what the
    // worker thread was being asked to do while the user was deciding.
    struct Shown {
        DialogId id;
        AS requested;
    };

    explicit ScriptedAlerts(const UsbSerialThread& thread) : thread_(thread) {}

    // Before the screen is made.
    void decline(DialogId id) { declined_.push_back(id); }
    // Forgets the declined alerts as well as the shown ones, so a case must call decline() after
    // this and before showScreen().
    void clear() {
        declined_.clear();
        shown_.clear();
    }

    // Both handlers capture this object, so it has to outlive the screen parts that hold the
    // services.
    void fill(LensScreenController::Services& services) {
        services.showAlert = [this](DialogId id, const AlertDetail&) { return answer(id); };
        // As the presenter does: the answer comes on a global-queue thread.
        services.showAlertAsync = [this](DialogId id, const AlertDetail&, AlertAnswerHandler onAnswer) {
            // The alert is recorded and its answer settled on the caller's thread; only the
            // delivery is queued. A test can thus check ids() at once but must wait for the global
            // queue before it checks what the answer led to.
            const DialogResponse response = answer(id);
            platform::globalQueue().async([id, response, onAnswer] { onAnswer(id, response); });
        };
    }

    Alerts ids() const {
        Alerts ids;
        for (const Shown& shown : shown_.snapshot()) ids.push_back(shown.id);
        return ids;
    }
    std::vector<Shown> shown() const { return shown_.snapshot(); }

private:
    DialogResponse answer(DialogId id) {
        // Recorded before the answer is returned, so the state noted is the one from before the
        // command acted on it.
        shown_.record({id, thread_.appNewState()});
        return std::find(declined_.begin(), declined_.end(), id) == declined_.end() ? DialogResponse::yes
                                                                                     : DialogResponse::no;
    }

    const UsbSerialThread& thread_;
    // A plain vector without a lock, read from whichever thread shows an alert. It may change only
    // while no screen is at work.
    std::vector<DialogId> declined_;
    testsupport::Recorder<Shown> shown_;
};

platform::Timing shortPauses() {
    platform::Timing t = testsupport::fastTiming();
    t.progressPanelHidePause = 1ms;
    return t;
}

class LensScreenCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        testsupport::connectTestLens(testsupport::fullLens());
        LensAdjustData factory;
        // Factory and edited settings differ in KX mode, 1 against 3, and in the zoom rows set
        // here, so each check can tell which set was written or loaded.
        factory.kxMode = 1;
        factory.focusZoomClose.fill(4);
        LensAdjustData::factoryDefault().set(factory);
        LensAdjustData edited;
        edited.kxMode = 3;
        edited.focusZoomCenter.fill(-2);
        LensAdjustData::working().set(edited);
        thread_.setAppNewState(AS::lensInfoReread);  // as the start-up screen hands over
    }

    // Drains in the order work is passed on: transfers may queue work on the global queue, and
    // that may post to the main queue. The members those callbacks use are still alive here and
    // are not once the fixture is destroyed.
    void TearDown() override {
        EXPECT_TRUE(platform::waitForHttpTransfers(limit));
        EXPECT_TRUE(platform::globalQueue().waitIdle(5s));
        platform::mainQueue().runPending();
    }

    // The screen as the program puts it together, on this test's worker thread,
    // server and data folder; shown once, so that it serves the commands.
    void showScreen() {
        // The parts need each other, so the order is fixed. The context is made with the alerts
        // alone, the offer and file commands are built on the context, their commands are added to
        // the services, and only then is the controller made from the completed set. attach()
        // closes the circle by giving the context its controller.
        LensScreenController::Services services;
        alerts_.fill(services);
        context_ = std::make_shared<LensScreenControllerContext>(
            thread_, services,
            [this](const LensFirmwareTarget& target, const std::shared_ptr<UpdateResultDelegate>& resultDelegate) {
                // Stands in for opening the update window: the target is noted and the delegate
                // kept, so that a test can play the window's end by calling updateFinished().
                windows_.push_back(target);
                windowDelegate_ = resultDelegate;
            });
        offer_ = LensUpdateOffer::make(context_, net_, FileIO(data_.path()));
        auto chooser = std::make_unique<testsupport::ScriptedChooser>();
        // Taken before the move below, since files_ owns the chooser from then on. A second
        // showScreen() replaces files_ and this pointer together.
        chooser_ = chooser.get();
        files_ = AdjustFileCommands::make(context_, std::move(chooser));
        // Looks files_ up when a command runs, not now.
        addLensScreenCommands(services, [this]() -> AdjustFileCommands& { return *files_; }, offer_);
        controller_ = LensScreenController::make(thread_, net_, {}, services);
        context_->attach(controller_);
        controller_->attachView(view_);
        controller_->viewDidLoad();
        // The automatic offer runs in this sequence, so its first alerts have been answered by the
        // time showScreen() returns. Whatever should influence them must be set up before.
        controller_->viewDidAppear();
    }

    // A report on a thread of its own, as the worker thread gives it.
    void report(AS state, UsbThreadErrorCode error, const std::optional<CommDataFormat>& packet) {
        // Joined before returning, which makes the captured references valid and means that the
        // controller has dealt with the report when the caller goes on.
        std::thread worker([&] { controller_->usbThreadStateChanged(state, error, packet); });
        worker.join();
    }

    // Builds the packet the lens would send back after a write, holding exactly these settings.
    static CommDataFormat readBack(const LensAdjustData& settings) {
        CommDataFormat packet;
        packet.fromLensAdjustData(settings);
        return packet;
    }

    // First among the members, so the short pauses apply before any other part is built and until
    // the last one is destroyed.
    platform::ScopedTiming timing_{shortPauses()};
    UsbSerialThread thread_;  // not started: its requests are only stored
    testsupport::HttpTestServer server_;
    // Reads the server's host and port in its initializer, so the server must be declared above
    // it.
    std::shared_ptr<NetworkInterface> net_ =
        NetworkInterface::make(ServerAddress{"http", server_.host(), server_.port()});
    testsupport::TempFolder data_;
    // Keeps a reference to the thread, which is therefore declared earlier and destroyed later.
    ScriptedAlerts alerts_{thread_};
    std::shared_ptr<LabelView> view_ = std::make_shared<LabelView>();
    std::shared_ptr<LensScreenControllerContext> context_;
    std::shared_ptr<LensUpdateOffer> offer_;
    testsupport::ScriptedChooser* chooser_ = nullptr;
    std::unique_ptr<AdjustFileCommands> files_;
    std::shared_ptr<LensScreenController> controller_;
    std::vector<LensFirmwareTarget> windows_;
    std::shared_ptr<UpdateResultDelegate> windowDelegate_;
};

// What the lens answers after a write: the written settings, settings with one value changed, or a
// communication error without a packet.
enum class ReadBack { same, differs, failed };

struct WriteCase {
    const char* name;
    bool factory;
    bool confirmed;
    ReadBack readBack;
    // The error that arises after the confirmation and before the write is reported. It decides
    // where the command ends, while the alert is the same as for any failed write.
    ProcessingErrorType lostMeanwhile;
    Alerts alerts;
    Panels panels;
    AS finalRequest;
};

TEST_F(LensScreenCommandsTest, WriteAndFactoryResetFromConfirmationToResult) {
    using PE = ProcessingErrorType;
    // A command that was confirmed shows two alerts and one panel; a cancelled one shows its
    // caution alert and no panel. The last column is the return rule again, where only a lost
    // adapter leads away from lensInfo.
    const std::vector<WriteCase> cases = {
        {"write read back", false, true, ReadBack::same, PE::none,
         {D::dialogCustomizeCaution, D::dialogSetAdjustDataComplete}, {DialogViewId::dialogSetAdjustData},
         AS::lensInfo},
        {"write read back other values", false, true, ReadBack::differs, PE::none,
         {D::dialogCustomizeCaution, D::dialogSetAdjustError}, {DialogViewId::dialogSetAdjustData}, AS::lensInfo},
        {"write failed", false, true, ReadBack::failed, PE::none,
         {D::dialogCustomizeCaution, D::dialogSetAdjustError}, {DialogViewId::dialogSetAdjustData}, AS::lensInfo},
        {"write, adapter lost during it", false, true, ReadBack::failed, PE::adapterConnectError,
         {D::dialogCustomizeCaution, D::dialogSetAdjustError}, {DialogViewId::dialogSetAdjustData},
         AS::portReopen},
        {"write cancelled", false, false, ReadBack::same, PE::none, {D::dialogCustomizeCaution}, {}, AS::lensInfo},
        {"factory read back", true, true, ReadBack::same, PE::none,
         {D::dialogInitializeCaution, D::dialogSetDefaultDataComplete}, {DialogViewId::dialogLensInitialize},
         AS::lensInfo},
        {"factory failed", true, true, ReadBack::failed, PE::none,
         {D::dialogInitializeCaution, D::dialogSetDefaultError}, {DialogViewId::dialogLensInitialize}, AS::lensInfo},
        {"factory cancelled", true, false, ReadBack::same, PE::none, {D::dialogInitializeCaution}, {},
         AS::lensInfo},
    };
    const LensAdjustData edited = LensAdjustData::working().get();
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A confirmed factory reset overwrites the working settings, so each case puts the edited
        // ones back first.
        LensAdjustData::working().set(edited);
        thread_.setProcessingErr(PE::none);
        thread_.setAppNewState(AS::lensInfoReread);
        view_ = std::make_shared<LabelView>();
        alerts_.clear();
        if (!c.confirmed) alerts_.decline(c.factory ? D::dialogInitializeCaution : D::dialogCustomizeCaution);
        showScreen();
        ASSERT_EQ(thread_.appNewState(), AS::lensInfo);

        c.factory ? controller_->btnPushFactory() : controller_->btnPushLensWrite();
        // The confirmation came while the worker thread only rereads the lens.
        ASSERT_FALSE(alerts_.shown().empty());
        // The state was lensInfo just before the press, so the button itself must have asked for
        // the reread before it showed the caution.
        EXPECT_EQ(alerts_.shown().front().requested, AS::lensInfoReread);
        // A confirmed reset copies the factory settings into the working ones before anything is
        // written. A cancelled reset leaves the edits alone.
        const LensAdjustData expected = c.factory && c.confirmed ? LensAdjustData::factoryDefault().get() : edited;
        EXPECT_EQ(LensAdjustData::working().get(), expected);
        if (c.confirmed) {
            ASSERT_EQ(thread_.appNewState(), AS::adjustDataWrite);
            // Write and factory reset request the same state, so this flag is what tells their
            // results apart. It must be down again at the end, also after a failure or a cancel.
            EXPECT_EQ(controller_->flgWriteDefault(), c.factory);
            thread_.setProcessingErr(c.lostMeanwhile);
            LensAdjustData other = expected;
            // Changes a single value, which is enough to make the read-back differ: the edited KX
            // mode 3 becomes 1. Had it been 1, it would become 2, so the two can never be equal.
            other.kxMode = expected.kxMode == 1 ? 2 : 1;
            if (c.readBack == ReadBack::failed) {
                report(AS::adjustDataWrite, UsbThreadErrorCode::communicationError, std::nullopt);
            } else {
                report(AS::adjustDataWrite, UsbThreadErrorCode::none, readBack(c.readBack == ReadBack::same ? expected : other));
            }
            // The panel is stopped once per confirmed command, whether the write succeeded or not.
            EXPECT_EQ(view_->panel->stops, 1);
        }
        EXPECT_EQ(alerts_.ids(), c.alerts);
        EXPECT_EQ(view_->panel->runs.snapshot(), c.panels);
        EXPECT_EQ(thread_.appNewState(), c.finalRequest);
        EXPECT_FALSE(controller_->flgWriteDefault());
    }
}

TEST_F(LensScreenCommandsTest, SavedFileOpensBackAfterARefusedChoice) {
    testsupport::TempFolder folder;
    showScreen();
    const LensAdjustData saved = LensAdjustData::working().get();
    // Chosen without an extension, so the file on disk becomes mine.vxld.
    chooser_->saves.push_back(chosenPath(folder.file("mine")));
    controller_->btnPushSaveFile();
    EXPECT_TRUE(std::filesystem::exists(folder.file("mine.vxld")));
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);

    // Replaces the settings that were just saved, so that the values checked later can only have
    // come from the file.
    LensAdjustData::working().set(LensAdjustData::factoryDefault().get());
    // This file does not exist either, but the format alert shows that the extension is judged
    // before the file is opened.
    chooser_->opens.push_back(chosenPath(folder.file("mine.txt")));
    chooser_->opens.push_back(chosenPath(folder.file("mine.vxld")));
    controller_->btnPushLoadFile();
    EXPECT_EQ(alerts_.ids(), Alerts{D::dialogLoadAdjustErrorFormat});
    EXPECT_EQ(chooser_->openShowings, 2);
    // The centre row and KX mode are the two values SetUp edited. They should read -2 and 3 again,
    // not the factory's.
    EXPECT_EQ(LensAdjustData::working().get().focusZoomCenter, saved.focusZoomCenter);
    EXPECT_EQ(LensAdjustData::working().get().kxMode, saved.kxMode);
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);

    // Cancel ends the command with nothing shown.
    controller_->btnPushLoadFile();
    // The count runs on from the two showings above. No choices are left, so this one is answered
    // as Cancel.
    EXPECT_EQ(chooser_->openShowings, 3);
    EXPECT_EQ(alerts_.ids().size(), 1u);
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);
}

TEST_F(LensScreenCommandsTest, UpdateButtonWithoutARecordOnTheServerEndsBehindThePanel) {
    showScreen();
    controller_->btnPushFwUpdate();
    // The press only starts the request; panel, alert and final state are settled once the
    // transfer has ended.
    ASSERT_TRUE(platform::waitForHttpTransfers(limit));
    EXPECT_EQ(view_->panel->runs.snapshot(), Panels{DialogViewId::dialogCheckUpdate});
    EXPECT_EQ(view_->panel->stops, 1);
    EXPECT_EQ(alerts_.ids(), Alerts{D::dialogGetModelInfoError});
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);
    EXPECT_TRUE(windows_.empty());
}

TEST_F(LensScreenCommandsTest, AutomaticOfferAcceptedOpensTheWindowAndItsResultEndsTheCommand) {
    // The automatic offer depends on what start-up left behind, a download result and a shared
    // record of the server's firmware, so both are in place before the screen appears.
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::downloaded);
    LensModelsInfo server;
    server.fwVersion = "0203";
    server.decodeKey = std::string(64, 'k');
    LensModelsInfo::setShared(server);

    showScreen();
    EXPECT_EQ(alerts_.ids(), (Alerts{D::dialogUpdateLensConfirm, D::dialogUpdateLensCaution}));
    EXPECT_EQ(thread_.appNewState(), AS::firmwareUpdate);
    platform::mainQueue().runPending();  // the window opens on the main queue
    ASSERT_EQ(windows_.size(), 1u);
    // The window gets the version and decode key from the server's record, unchanged.
    EXPECT_EQ(windows_[0], (LensFirmwareTarget{"E0", "VX50", "0203", server.decodeKey}));

    // An adapter lost during the transfer: its alert's OK reopens the port.
    windowDelegate_->updateFinished(FwErrorCode::usbError);
    // The alert is recorded inside updateFinished(), but its answer travels over the global queue,
    // so the state is checked only after the wait below.
    EXPECT_EQ(alerts_.ids().back(), D::dialogUpdateErrorSend);
    ASSERT_TRUE(platform::globalQueue().waitIdle(5s));
    EXPECT_EQ(thread_.appNewState(), AS::portReopen);
    EXPECT_FALSE(controller_->isConnectView());
    platform::mainQueue().runPending();
    // The label is set through the main queue, hence the runPending() call before it is read.
    EXPECT_EQ(view_->versionText, localized("infoVersion") + QStringLiteral("1"));
}

// The offer ends by the screen's return rule: a lens or adapter lost while its
// alerts were up takes the screen to the recovery state, not back to the commands.
TEST_F(LensScreenCommandsTest, TheOffersEndingsFollowTheReturnRule) {
    using PE = ProcessingErrorType;
    struct Case {
        const char* name;
        bool declined;         // the confirm declined, else accepted and the update's result acknowledged
        PE lostMeanwhile;
        AS request;
        bool connected;
    };
    const Case cases[] = {
        {"declined", true, PE::none, AS::lensInfo, true},
        {"declined, adapter lost", true, PE::adapterConnectError, AS::portReopen, false},
        {"declined, lens lost", true, PE::lensDisconnected, AS::lensDisconnect, false},
        {"result", false, PE::none, AS::lensInfo, true},
        {"result, lens lost", false, PE::lensDisconnected, AS::lensDisconnect, false},
        {"result, adapter lost", false, PE::adapterConnectError, AS::portReopen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::downloaded);
        LensModelsInfo server;
        server.fwVersion = "0203";
        server.decodeKey = std::string(64, 'k');
        LensModelsInfo::setShared(server);
        // The case before may have left an error and another state behind. Both are reset because
        // the return rule reads the error when the offer ends.
        thread_.setProcessingErr(PE::none);
        thread_.setAppNewState(AS::lensInfoReread);
        alerts_.clear();
        windows_.clear();
        view_ = std::make_shared<LabelView>();
        if (c.declined) {
            alerts_.decline(D::dialogUpdateLensConfirm);
            // A declined offer ends inside showScreen(), so the loss must already stand before the
            // call. In the accepted branch it is set only after the window has opened, as the loss
            // belongs to the update.
            thread_.setProcessingErr(c.lostMeanwhile);
            showScreen();
        } else {
            showScreen();
            // Opening the window is posted to the main queue; until this runs, windowDelegate_ is
            // not the one of this case.
            platform::mainQueue().runPending();
            ASSERT_EQ(windows_.size(), 1u);
            thread_.setProcessingErr(c.lostMeanwhile);
            windowDelegate_->updateFinished(FwErrorCode::sendError);
            // Lets the acknowledgement of the result arrive, since it is that answer which applies
            // the return rule.
            ASSERT_TRUE(platform::globalQueue().waitIdle(5s));
        }
        EXPECT_EQ(alerts_.ids().back(), c.declined ? D::dialogUpdateLensConfirm : D::dialogUpdateErrorSend);
        EXPECT_EQ(thread_.appNewState(), c.request);
        EXPECT_EQ(controller_->isConnectView(), c.connected);
        // Runs leftover view updates now, so that they cannot spill into the next case.
        platform::mainQueue().runPending();
    }
}

TEST_F(LensScreenCommandsTest, AutomaticOfferDeclinedGivesTheCommandsBack) {
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::downloaded);
    LensModelsInfo server;
    server.fwVersion = "0203";
    LensModelsInfo::setShared(server);
    alerts_.decline(D::dialogUpdateLensConfirm);
    showScreen();
    // Declining the confirm ends the offer there: the caution that follows an acceptance is not
    // shown.
    EXPECT_EQ(alerts_.ids(), Alerts{D::dialogUpdateLensConfirm});
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);
    // A window would be opened from this queue, so without running it the empty list below would
    // prove nothing.
    platform::mainQueue().runPending();
    EXPECT_TRUE(windows_.empty());
}

}  // namespace
}  // namespace varnix
