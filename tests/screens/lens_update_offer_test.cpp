#include "screens/lens_update_offer.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "platform/debug_log.h"
#include "device/device_info.h"
#include "platform/http_client.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "screens/lens_update_window.h"
#include "shell/main_queue_binding.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/screens/fake_lens_screen_context.h"
#include "tests/screens/test_lens.h"
#include "tests/support/http_test_server.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using testsupport::FakeLensScreenContext;
using testsupport::pumpUntil;
using testsupport::TempFolder;
using testsupport::readBytes;
using testsupport::writeBytes;
using Requests = std::vector<ApplicationState>;
using Alerts = std::vector<DialogId>;

constexpr ApplicationState lensInfo = ApplicationState::lensInfo;
constexpr ApplicationState lensInfoReread = ApplicationState::lensInfoReread;
constexpr ApplicationState firmwareUpdate = ApplicationState::firmwareUpdate;
// Used both as the record's last field and as the decodeKey set by serverVersion(), so a fetched
// record and a preset one lead to the same LensFirmwareTarget.
const std::string key64(64, 'a');

// The lens's record as the server holds it; `items` below 27 drops fields from the end.
std::string lensRecord(const std::string& fwVersion, std::size_t items = 27,
                       const std::string& machineName = "Varnix 50mm") {
    // Fields are known by position alone: index 3 is the firmware version, indexes 10 to 17 hold
    // 10 to 80, which is why focusLength[7] is expected to be 80, and index 26 is the key.
    // Inserting a field shifts all that follow it.
    std::vector<std::string> f = {"2026/12/01 10:00:00", "VX50", machineName, fwVersion, "true", "false", "true",
                                  "false", "8", "3", "10", "20", "30", "40", "50", "60", "70", "80", "30", "-30",
                                  "2", "10", "0", "9", "0", "9", key64};
    // 26 drops just the key; 5 keeps the fields up to the first "true". A count above 27 would
    // append empty fields instead.
    f.resize(items);
    std::string text;
    // The comma is put before a field rather than after it, so a shortened record ends without a
    // dangling separator.
    for (std::size_t i = 0; i < f.size(); ++i) text += (i ? "," : "") + f[i];
    return text;
}

// The line break after the end tag lies outside the root element, so it is not text of "lensinfo".
// The test that expects no [Main] line after a good record depends on that.
std::string document(const std::string& record) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lensinfo>" + record + "</lensinfo>\n";
}

// The lines of the lens screen's category, without their time.
std::vector<std::string> mainLines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.linesWithoutTime()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; "[Main]" later in a line does not count.
        if (line.rfind("[Main]", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// An absent event gives events.size(), which is above the index of any present one. An EXPECT_LT
// therefore fails when its left-hand event never happened.
std::size_t indexOf(const std::vector<std::string>& events, const std::string& event) {
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
}

// Starts from the general fast timing and shortens two more pauses, so that the pumps of 10 and 20
// ms in these tests are not outlasted by them.
platform::Timing shortTiming() {
    platform::Timing t = testsupport::fastTiming();
    t.progressPanelHidePause = 20ms;
    t.updateStartDelay = 10ms;
    return t;
}

class LensUpdateOfferTest : public ::testing::Test {
protected:
    // The startup result must be `downloaded` here, because with any other value viewDidAppear()
    // makes no offer. The offer is registered with `net` so that the network's notifications reach
    // it; a test that builds its own offer and fetches has to register that one instead.
    void SetUp() override {
        testsupport::useEnglishTable();
        testsupport::connectTestLens();
        StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::downloaded);
        net->setNotificationDelegate(offer);
    }
    // Drains from the source outwards: transfers first, then the background queue they may have
    // fed, then the main queue. Otherwise a late callback could run into the next test, after this
    // one's server, folder and context are gone.
    void TearDown() override {
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        platform::globalQueue().waitIdle(5s);
        testsupport::pumpFor(10ms);
    }

    // Presets the shared model info as if a record had been read before. Just the version and the
    // key are filled in; the other fields keep their defaults.
    void serverVersion(const std::string& version) {
        LensModelsInfo info;
        info.fwVersion = version;
        info.decodeKey = key64;
        LensModelsInfo::setShared(info);
    }

    // The Update button after the lens screen's guard; returns once the panel
    // was stopped and the reading has ended.
    void pressUpdate() {
        // setRequested() puts the state in place without adding to requests(), so the lists
        // expected by the tests hold only what the offer itself asked for.
        context.setRequested(lensInfoReread);
        offer->checkForUpdate();
        // A failed ASSERT leaves this helper, not the calling test, which then still runs its own
        // checks.
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    }

    std::string savedCopy() const { return data.path() + "/Ostrel/lens/lensinfo_VX50E0.xml"; }
    // A copy saved by an earlier run.
    void putSavedCopy(const std::string& text) {
        // The folder is obtained through FileIO before the write, and the file is read back, so
        // later checks on "old copy" start from a file known to be there.
        ASSERT_TRUE(FileIO(data.path()).lensDirectory().path);
        writeBytes(savedCopy(), text);
        ASSERT_EQ(readBytes(savedCopy()), text);
    }

    platform::ScopedTiming timing{shortTiming()};
    ScopedMainQueueOnQt mainQueueOnQt;
    TempFolder data;
    testsupport::HttpTestServer server;
    std::shared_ptr<NetworkInterface> net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    std::shared_ptr<FakeLensScreenContext> contextOwner = std::make_shared<FakeLensScreenContext>();
    FakeLensScreenContext& context = *contextOwner;
    std::shared_ptr<LensUpdateOffer> offer = LensUpdateOffer::make(contextOwner, net, FileIO(data.path()));
    LogCapture log;
};

TEST(LensFirmwareVersionRule, OnlyTheLeadingPairCountsAndBothMustBeFourBytes) {
    struct Case {
        const char* lens;
        const char* server;
        bool newer;
    };
    // "0102" against "0109" compares 1 with 1, so it is not newer, while "0999" against "1000"
    // compares 9 with 10. "-1" counts as a number below 1. "1.0" and "01020" fail on length, "0A"
    // and "AB" on being no numbers, and "é1" shows that bytes are counted: in UTF-8 it has three.
    const Case cases[] = {
        {"0102", "0203", true},   {"0102", "0109", false},  {"0203", "0102", false},
        {"0102", "0102", false},  {"0102", "1.0", false},   {"0102", "01020", false},
        {"0102", "0A01", false},  {"AB01", "0203", false},  {"0999", "1000", true},
        {"-101", "0102", true},   {"0102", "", false},      {"é1", "0203", false},
    };
    for (const Case& c : cases) {
        // The server's version is the first argument, the reverse of the order in the table.
        EXPECT_EQ(LensUpdateOffer::isLensFwUpdate(c.server, c.lens), c.newer) << c.lens << " / " << c.server;
    }
}

TEST_F(LensUpdateOfferTest, VersionLabelShowsTheLeadingPairAsNumberOrAsItStands) {
    for (const auto& [version, label] : std::vector<std::pair<std::string, QString>>{
             {"0102", "Ver. 1"}, {"1A05", "Ver. 1A"}, {"0305", "Ver. 3"}, {"1005", "Ver. 10"}}) {
        // "03" loses its leading zero by being read as a number, whereas "1A" is no number and is
        // shown unchanged.
        EXPECT_EQ(LensUpdateOffer::firmwareVersionLabelText(version), label) << version;
    }
    LensBasicInfo lens = LensBasicInfo::shared();
    lens.main0FwVersion = "0305";
    LensBasicInfo::setShared(lens);
    offer->setLensFwVersion();
    EXPECT_TRUE(context.versionLabel().isEmpty()) << "the label is refreshed on the main queue";
    // The label is set by a queued task, so it can appear only once the main queue is pumped.
    ASSERT_TRUE(pumpUntil([&] { return !context.versionLabel().isEmpty(); }));
    EXPECT_EQ(context.versionLabel(), "Ver. 3");
}

// A task the offer queued still finds its context after the screen that made
// both let go of it; the context goes with the offer.
TEST_F(LensUpdateOfferTest, TheOfferKeepsItsContextForWhatItQueued) {
    auto owner = std::make_shared<FakeLensScreenContext>();
    const std::weak_ptr<FakeLensScreenContext> watched = owner;
    auto o = LensUpdateOffer::make(std::move(owner), net, FileIO(data.path()));
    o->setLensFwVersion();
    ASSERT_FALSE(watched.expired());
    ASSERT_TRUE(pumpUntil([&] { return !watched.lock()->versionLabel().isEmpty(); }));
    o.reset();
    EXPECT_TRUE(watched.expired());
}

TEST_F(LensUpdateOfferTest, AutomaticOfferOnlyAfterADownloadedRecordNamingANewerVersion) {
    struct Case {
        LensModelsInfoDataGetResult result;
        const char* server;
        bool offered;
    };
    const Case cases[] = {
        {LensModelsInfoDataGetResult::downloaded, "0203", true},
        {LensModelsInfoDataGetResult::downloaded, "0109", false},
        {LensModelsInfoDataGetResult::localCopy, "0203", false},
        {LensModelsInfoDataGetResult::failed, "0203", false},
        {LensModelsInfoDataGetResult::notYet, "0203", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.result)) + " " + c.server);
        StartupResults::setLensModelsInfoDataGetResult(c.result);
        serverVersion(c.server);
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        ctx.setRequested(lensInfoReread);  // as the start-up screen hands over
        ctx.answer(DialogId::dialogUpdateLensConfirm, DialogResponse::no);
        auto o = LensUpdateOffer::make(ctxOwner, net, FileIO(data.path()));

        o->viewDidAppear();
        o->viewDidAppear();  // shown again: nothing more

        EXPECT_EQ(ctx.alertIds(), c.offered ? Alerts{DialogId::dialogUpdateLensConfirm} : Alerts{});
        EXPECT_EQ(ctx.requests(), Requests{lensInfo});
    }
}

TEST_F(LensUpdateOfferTest, AnswersOfTheConfirmAndTheCaution) {
    serverVersion("0203");
    using R = DialogResponse;
    struct Case {
        const char* name;
        R confirm;
        R caution;
        ProcessingErrorType error;
        Alerts alerts;
        Requests requests;
        bool connected;
        bool viewLost = false;  // an error road ended the screen before the answer
    };
    const DialogId confirm = DialogId::dialogUpdateLensConfirm;
    const DialogId caution = DialogId::dialogUpdateLensCaution;
    const Case cases[] = {
        {"declined", R::no, R::yes, ProcessingErrorType::none, {confirm}, {lensInfo}, true},
        {"caution declined", R::yes, R::no, ProcessingErrorType::none, {confirm, caution}, {lensInfo}, true},
        {"accepted", R::yes, R::yes, ProcessingErrorType::none, {confirm, caution}, {firmwareUpdate}, true},
        {"lens lost, Yes", R::yes, R::yes, ProcessingErrorType::lensDisconnected,
         {confirm, DialogId::dialogLensDisconnectedError}, {ApplicationState::lensDisconnect}, false},
        {"adapter lost, No", R::no, R::yes, ProcessingErrorType::adapterConnectError, {confirm},
         {ApplicationState::portReopen}, false},
        {"view lost, Yes", R::yes, R::yes, ProcessingErrorType::none, {confirm}, {}, false, true},
        {"view lost, No", R::no, R::yes, ProcessingErrorType::none, {confirm}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        ctx.setRequested(lensInfoReread);
        ctx.setConnectView(!c.viewLost);
        ctx.setProcessingErr(c.error);
        ctx.answer(confirm, c.confirm);
        ctx.answer(caution, c.caution);
        auto o = LensUpdateOffer::make(ctxOwner, net, FileIO(data.path()));

        o->viewDidAppear();
        testsupport::pumpFor(20ms);

        EXPECT_EQ(ctx.alertIds(), c.alerts);
        EXPECT_EQ(ctx.requests(), c.requests);
        EXPECT_EQ(ctx.isConnectView(), c.connected);
        const bool opens = c.requests == Requests{firmwareUpdate};
        ASSERT_EQ(ctx.openedWindows().size(), opens ? 1u : 0u);
        if (opens) {
            EXPECT_EQ(ctx.openedWindows().front(), (LensFirmwareTarget{"E0", "VX50", "0203", key64}));
            EXPECT_EQ(ctx.windowDelegate(), o) << "the outcome comes back to the offer";
        }
    }
}

TEST_F(LensUpdateOfferTest, UpdateButtonReadsTheFetchedRecordAndOffersTheCaution) {
    putSavedCopy("old copy");
    server.putFile("lens/lensinfo_VX50E0.xml", document(lensRecord("0203")));
    LensBasicInfo lens = LensBasicInfo::shared();
    // With this set, the plain name "Varnix 50mm" from the record is expected to gain a second
    // line, "  x1.4".
    lens.lensAttachedConvertionLens = 1;
    LensBasicInfo::setShared(lens);

    pressUpdate();

    // One request despite the saved copy shows that the button fetches anew and does not settle
    // for the local file.
    EXPECT_EQ(server.requestTargets(), std::vector<std::string>{"/lens/lensinfo_VX50E0.xml"});
    EXPECT_EQ(context.panelRuns(), 1);
    EXPECT_EQ(context.alertIds(), Alerts{DialogId::dialogUpdateLensCaution});
    EXPECT_EQ(context.requests(), (Requests{lensInfoReread, firmwareUpdate}));
    const auto events = context.events();
    // The progress panel has to be gone before the state is requested, and the request made before
    // the caution; an alert raised earlier would share the screen with the panel.
    EXPECT_LT(indexOf(events, "panel hidden"), indexOf(events, "request 11"));
    EXPECT_LT(indexOf(events, "request 11"), indexOf(events, "alert dialogUpdateLensCaution"));
    const LensModelsInfo info = LensModelsInfo::shared();
    EXPECT_EQ(info.fwVersion, "0203");
    EXPECT_EQ(info.machineName, "Varnix 50mm\n  x1.4");
    EXPECT_EQ(info.focusLength[7], 80);
    EXPECT_EQ(readBytes(savedCopy()), document(lensRecord("0203"))) << "an accepted record replaces the copy";

    // The caution is answered by the time the reading ends, but the window opens later from the
    // main queue, so it has to be pumped for.
    ASSERT_TRUE(pumpUntil([&] { return !context.openedWindows().empty(); }));
    EXPECT_EQ(context.openedWindows().front(), (LensFirmwareTarget{"E0", "VX50", "0203", key64}));
    EXPECT_TRUE(mainLines(log).empty());
}

TEST_F(LensUpdateOfferTest, UpdateButtonWithTheNewestFirmwareShowsLatestThenLensInfo) {
    // In one element with a parent: the record is joined across the entity, and the
    // line break after its end tag still counts as text of "lensinfo".
    server.putFile("lens/lensinfo_VX50E0.xml",
                   "<doc><lensinfo>" + lensRecord("0109", 27, "Varnix &amp; Co") + "</lensinfo>\n</doc>");

    pressUpdate();

    EXPECT_EQ(context.alertIds(), Alerts{DialogId::dialogUpdateLensLatest});
    EXPECT_EQ(context.requests(), Requests{lensInfo});
    EXPECT_EQ(LensModelsInfo::shared().machineName, "Varnix & Co");
    // The stray line break is checked as a record of its own and falls short of 27 items, which
    // logs one line. The good record read before it stands, as the name and the alert show.
    EXPECT_EQ(log.count("[Main] [XML] Lens Model Info Format Error"), 1u);
    EXPECT_TRUE(context.openedWindows().empty());
}

// A server that moved its files: the record is read, and the copy keeps the lens document's own name.
TEST_F(LensUpdateOfferTest, UpdateButtonFollowsARedirectToTheSameFileElsewhere) {
    putSavedCopy("old copy");
    server.putFile("mirror/7f3a/current.xml", document(lensRecord("0109")));
    server.redirectTo("lens/lensinfo_VX50E0.xml", "mirror/7f3a/current.xml", 301);

    pressUpdate();

    EXPECT_EQ(context.alertIds(), Alerts{DialogId::dialogUpdateLensLatest});
    EXPECT_EQ(context.requests(), Requests{lensInfo});
    EXPECT_FALSE(context.panelRunning());
    EXPECT_EQ(LensModelsInfo::shared().fwVersion, "0109");
    EXPECT_EQ(readBytes(savedCopy()), document(lensRecord("0109")));
    EXPECT_FALSE(std::filesystem::exists(data.path() + "/Ostrel/lens/current.xml"));
}

TEST_F(LensUpdateOfferTest, ASecondRecordInTheSameDocumentIsIgnored) {
    // Both records have 27 items and the same version, so the outcome is the same whichever is
    // taken; the machine name alone tells them apart.
    server.putFile("lens/lensinfo_VX50E0.xml", "<lensinfo>" + lensRecord("0109") + "<lensinfo>" +
                                                   lensRecord("0109", 27, "Second") + "</lensinfo></lensinfo>");

    pressUpdate();

    EXPECT_EQ(context.alertIds(), Alerts{DialogId::dialogUpdateLensLatest});
    EXPECT_EQ(context.requests(), Requests{lensInfo});
    EXPECT_NE(LensModelsInfo::shared().machineName, "Second");
}

TEST_F(LensUpdateOfferTest, FailedChecksRemoveThePanelShowTheModelInfoAlertAndKeepTheSavedCopy) {
    struct Case {
        const char* name;
        std::function<void(testsupport::HttpTestServer&)> serve;
        std::vector<std::string> lines;  // the Main lines expected, in order
    };
    const std::string path = "lens/lensinfo_VX50E0.xml";
    const Case cases[] = {
        {"404", [&](auto& s) { s.respondWith(path, 404, "<html>not here</html>"); }, {}},
        {"empty body", [&](auto& s) { s.respondWith(path, 200, ""); }, {}},
        {"26 items", [&](auto& s) { s.putFile(path, document(lensRecord("0203", 26))); },
         {"[Main] [XML] Lens Model Info Format Error"}},
        {"other element",
         [&](auto& s) { s.putFile(path, "<lensdata>" + lensRecord("0203") + "</lensdata>"); },
         {"[Main] [XML] Invalid element lensinfo : lensdata"}},
        {"not XML", [&](auto& s) { s.putFile(path, "lensinfo," + lensRecord("0203")); }, {}},
        {"broken after the record",
         [&](auto& s) { s.putFile(path, "<lensinfo>" + lensRecord("0203", 5) + "<b></lensinfo>"); },
         {"[Main] [XML] Lens Model Info Format Error"}},
        // A network's sign-in page answering in the server's name.
        {"redirected to a sign-in page",
         [&](auto& s) {
             s.respondWith("portal/login.html", 200,
                           "<!DOCTYPE html><html><body><form><input type=\"submit\"></form></body></html>",
                           "text/html");
             s.redirectTo(path, "portal/login.html");
         },
         {}},
        {"a redirect chain ending in 404",
         [&](auto& s) {
             s.redirectTo(path, "hop/1", 301);
             s.redirectTo("hop/1", "hop/2", 307);
             s.respondWith("hop/2", 404, "<html>gone</html>");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putSavedCopy("old copy");
        serverVersion("0000");
        c.serve(server);
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        auto o = LensUpdateOffer::make(ctxOwner, net, FileIO(data.path()));
        net->setNotificationDelegate(o);
        log.clear();

        ctx.setRequested(lensInfoReread);
        o->checkForUpdate();
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));

        EXPECT_EQ(ctx.alertIds(), Alerts{DialogId::dialogGetModelInfoError});
        // The lens screen goes on at once: no word of taking the lens off.
        EXPECT_EQ(ctx.alerts().front().reason, std::nullopt);
        EXPECT_EQ(ctx.requests(), Requests{lensInfo});
        const auto events = ctx.events();
        EXPECT_LT(indexOf(events, "panel hidden"), indexOf(events, "alert dialogGetModelInfoError"));
        EXPECT_FALSE(ctx.panelRunning());
        EXPECT_EQ(mainLines(log), c.lines);
        EXPECT_EQ(readBytes(savedCopy()), "old copy");
        EXPECT_EQ(LensModelsInfo::shared().fwVersion, "0000") << "a refused record changes nothing";
        server.clearFault(path);
        std::filesystem::remove(server.root() / path);
    }
}

TEST_F(LensUpdateOfferTest, EachUpdateOutcomeHasItsAlertAndEndsByTheReturnRule) {
    struct Case {
        FwErrorCode code;
        DialogId alert;
        const char* logLine;
        ApplicationState afterAnswer;
    };
    const Case cases[] = {
        {FwErrorCode::success, DialogId::dialogUpdateComplete, nullptr, lensInfo},
        {FwErrorCode::networkError, DialogId::dialogUpdateErrorNetwork, nullptr, lensInfo},
        {FwErrorCode::downloadError, DialogId::dialogUpdateErrorDownload, nullptr, lensInfo},
        {FwErrorCode::decodeInputError, DialogId::dialogUpdateErrorDecode, nullptr, lensInfo},
        {FwErrorCode::formatError, DialogId::dialogUpdateErrorDecode, nullptr, lensInfo},
        {FwErrorCode::crcError, DialogId::dialogUpdateErrorDecode, nullptr, lensInfo},
        {FwErrorCode::sendError, DialogId::dialogUpdateErrorSend, nullptr, lensInfo},
        {FwErrorCode::usbError, DialogId::dialogUpdateErrorSend, nullptr, ApplicationState::portReopen},
        {FwErrorCode::sendFileError, DialogId::dialogUpdateError, "[Main] Update Error Code : 1", lensInfo},
        {FwErrorCode::lensResetError, DialogId::dialogUpdateError, "[Main] Update Error Code : 6", lensInfo},
        {FwErrorCode::versionError, DialogId::dialogUpdateError, "[Main] Update Error Code : 7", lensInfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(raw(c.code));
        const auto ctxOwner = std::make_shared<FakeLensScreenContext>();
        FakeLensScreenContext& ctx = *ctxOwner;
        ctx.setRequested(firmwareUpdate);
        auto o = LensUpdateOffer::make(ctxOwner, net, FileIO(data.path()));
        log.clear();

        o->updateFinished(c.code);
        ASSERT_TRUE(platform::globalQueue().waitIdle(5s));
        ASSERT_TRUE(pumpUntil([&] { return !ctx.versionLabel().isEmpty(); }));

        ASSERT_EQ(ctx.alerts().size(), 1u);
        EXPECT_EQ(ctx.alerts().front().id, c.alert);
        EXPECT_TRUE(ctx.alerts().front().async);
        EXPECT_EQ(ctx.controlPulses(), c.code == FwErrorCode::success ? 1 : 0);
        EXPECT_EQ(ctx.requests(), (Requests{lensInfoReread, c.afterAnswer}));
        EXPECT_EQ(ctx.isConnectView(), c.afterAnswer == lensInfo);
        EXPECT_EQ(ctx.versionLabel(), "Ver. 1");
        EXPECT_EQ(mainLines(log), c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{});
    }
}

// The caution's OK opens the landed update window; its outcome comes back here.
class ContextWithUpdateWindow : public FakeLensScreenContext {
public:
    explicit ContextWithUpdateWindow(const std::string& dataFolder) : dataFolder_(dataFolder) {}
    void openUpdateWindow(const LensFirmwareTarget& target,
                          const std::shared_ptr<UpdateResultDelegate>& resultDelegate) override {
        // The base version still records the target, so openedWindows() works as with the plain
        // fake.
        FakeLensScreenContext::openUpdateWindow(target, resultDelegate);
        // A server that cannot be reached, so nothing leaves this machine.
        window = openLensUpdateWindow(target, resultDelegate, nullptr,
                                      ViewControllerUpdate::make(
                                          NetworkInterface::make(ServerAddress{"http", "firmware.invalid", 0}),
                                          FileIO(dataFolder_)));
        // The state is copied at once, because the window closes and destroys itself after its
        // outcome and could not be asked later.
        if (UpdateWindow* w = window.data()) {
            onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            modal = w->isModal();
            visible = w->isVisible();
            if (const auto& controller = w->controller()) {
                target_ = controller->updateTarget();
                version = controller->targetVersion();
            }
        }
    }
    // Becomes null by itself when Qt destroys the window, which is how the test notices the
    // closing without holding a dangling pointer.
    QPointer<UpdateWindow> window;
    // These start at the opposite of what the test expects, so a window that never opened fails
    // the checks instead of passing by default.
    bool onTop = false;
    bool modal = true;
    bool visible = false;
    FwUpdateTarget target_ = FwUpdateTarget::adapter;
    std::string version;

private:
    std::string dataFolder_;
};

TEST_F(LensUpdateOfferTest, AcceptedCautionOpensTheUpdateWindowForTheLensAndItsOutcomeEndsTheOffer) {
    serverVersion("0203");
    const auto ctxOwner = std::make_shared<ContextWithUpdateWindow>(data.path());
    ContextWithUpdateWindow& ctx = *ctxOwner;
    ctx.setRequested(lensInfoReread);
    auto o = LensUpdateOffer::make(ctxOwner, net, FileIO(data.path()));

    o->viewDidAppear();
    ASSERT_TRUE(pumpUntil([&] { return ctx.requests().size() >= 3; }, 10s));

    EXPECT_TRUE(ctx.onTop);
    EXPECT_FALSE(ctx.modal);
    EXPECT_TRUE(ctx.visible);
    EXPECT_EQ(ctx.target_, FwUpdateTarget::lens);
    EXPECT_EQ(ctx.version, "0203");
    EXPECT_EQ(ctx.alertIds(), (Alerts{DialogId::dialogUpdateLensConfirm, DialogId::dialogUpdateLensCaution,
                                      DialogId::dialogUpdateErrorNetwork}));
    EXPECT_EQ(ctx.requests(), (Requests{firmwareUpdate, lensInfoReread, lensInfo}));
    ASSERT_TRUE(pumpUntil([&] { return ctx.window.isNull(); })) << "the window closes itself after the outcome";
}

}  // namespace
}  // namespace varnix
