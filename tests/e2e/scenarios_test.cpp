// The whole program as a user meets it, against the simulated adapter with a
// lens and the loopback server with the maker's folders: one row per scenario
// (setup, what the user does, the screens and alerts seen, what the device holds).
// Each row runs in a process of its own; rows that end the program run in a child.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <thread>

#include "device/comm_data_format.h"
#include "device/device_info.h"
#include "device/usb_serial_thread.h"
#include "platform/debug_log.h"
#include "platform/file_system.h"
#include "screens/focus_adjustment_tab.h"
#include "screens/focus_views.h"
#include "shell/app_delegate.h"
#include "shell/main_window_controller.h"
#include "shell/startup_results.h"
#include "tests/demo/app_session.h"
#include "tests/screens/lens_screen_test_support.h"

namespace varnix::demo {
namespace {

using D = DialogId;
using sim::Bytes;

// Drives a complete program session through a table of scenarios and compares what the user saw
// and what the simulated devices hold with the row's expectations. A row passes through fixed
// stages: its options shape the session before it is built, its preparation changes the adapter,
// server or answers before the program starts, and its actions then work the running program.
// After that come the common checks of alerts and screen, and last the row's own checks. Those
// read the program's shared objects, such as the working settings and the start-up results, beside
// the session, so the rows rely on separate processes. Rows that end the program stop inside their
// actions and are judged by exit code and error output instead.
enum class Screen { startup, lens };

// The rows fill this by position, so a new member belongs at the end with a default value, or the
// existing rows must be changed too. The options, prepare and device functions may be null and are
// then skipped; act is called without a test and must be set.
struct Scenario {
    const char* name;
    std::function<void(AppSessionOptions&)> options;  // setup before anything starts
    std::function<void(AppSession&)> prepare;         // setup of the parts, before the program starts
    std::function<void(AppSession&)> act;             // what the user does once the program runs
    // Compared as a whole list: a missing alert, an additional one, a repeated one or a different
    // order fails the row. An alert that comes twice must be listed twice.
    std::vector<DialogId> alerts;                     // every alert seen, in order
    Screen screen = Screen::lens;                     // the screen shown at the end
    std::function<void(AppSession&)> device;          // what the device and the program hold at the end
    bool endsProgram = false;                         // the row ends the process (exit code 0)
};

// ---- Helpers of the rows

QImage pngImage(const std::vector<std::uint8_t>& png) {
    // Decoded pixels are compared, not file bytes, so both sides are brought to one pixel format.
    // Bytes that do not decode give a null image, which sameImage cannot match with a shown
    // picture.
    return QImage::fromData(png.data(), static_cast<int>(png.size())).convertToFormat(QImage::Format_ARGB32);
}

bool sameImage(const QImage& shown, const QImage& expected) {
    // Two null images are equal to Qt, so without the first test a picture that never arrived
    // would match an expected one that failed to decode. The expected image is not converted here
    // and must already be ARGB32, as pngImage returns it.
    return !shown.isNull() && shown.convertToFormat(QImage::Format_ARGB32) == expected;
}

// Encodes with the program's own packet type, so settings can be given to the simulated lens, or
// compared with it, in the byte layout that the program itself sends.
Bytes payloadFor(const LensAdjustData& settings) {
    CommDataFormat packet;
    packet.fromLensAdjustData(settings);
    return packet.data;
}

// The settings the simulated lens starts with, as the program reads them.
LensAdjustData lensStartSettings() {
    // The simulator's default bytes are taken through the program's decoder instead of being
    // listed again here, so the expectations follow the simulator when its defaults change. If the
    // bytes do not decode, value() throws and the row fails at once.
    CommDataFormat reply;
    reply.data = sim::SimulatedAdapter::defaultAdjustData();
    return reply.toLensAdjustData().value();
}

// Compares the complete payload, so a write that also disturbs a setting the row never touched
// fails as well. Expected values are therefore built from a full record with a few fields changed.
void expectLensHolds(AppSession& app, const LensAdjustData& expected) {
    EXPECT_EQ(app.adapter().adjustData(), payloadFor(expected)) << "the lens does not hold exactly these settings";
}

// A failed assertion leaves only this helper, not the row that called it: the remaining steps of
// the row still run, and runRow then stops before the final checks.
void waitForLensScreen(AppSession& app) { ASSERT_TRUE(app.waitForLensScreen()) << "no lens screen"; }

// Settings changed elsewhere while the lens was away from this program.
LensAdjustData changedOnTheBench() {
    // Starts from the lens's defaults and moves two fields away from them, so stale values kept
    // from the first connection cannot pass for a fresh reading. The -9 at index 4 of the centre
    // list is what the screen shows in field_1_4.
    LensAdjustData changed = lensStartSettings();
    changed.focusZoomCenter[4] = -9;
    changed.fullTimeManual = 3;
    return changed;
}

// The edits of the write row: a cell typed, a cell slid, a limiter end and the KX mode.
LensAdjustData editedSettings() {
    // Must describe the same result as makeEdits. Cell row 0 is the close list, row 1 the centre
    // list and row 2 the infinite list, so typing 5 into cell (0, 1) becomes focusZoomClose[1] =
    // 5. The limiter's slider position 4 is stored as 3.
    LensAdjustData edited = lensStartSettings();
    edited.focusZoomClose[1] = 5;
    edited.focusZoomCenter[2] = -7;
    edited.focusLimitFirstNear = 3;
    edited.kxMode = 2;
    return edited;
}

// Works through the widgets, not the data, so the path from control to stored setting is tested
// too. The tab is brought up before its slider or radio button is used. If a step fails, the later
// edits are skipped.
void makeEdits(AppSession& app) {
    ASSERT_TRUE(app.typeIntoCell(0, 1, QStringLiteral("5")));
    ASSERT_TRUE(app.slideCell(1, 2, -7));
    ASSERT_TRUE(app.showTab(QStringLiteral("tabLimiter")));
    // The limiter's slider counts the steps from 1.
    ASSERT_TRUE(app.setSlider(QStringLiteral("sliderFocusLimit1Near"), 4));
    ASSERT_TRUE(app.showTab(QStringLiteral("tabMiscellaneous")));
    // The first row is KX mode 2 (this lens offers no mode 3).
    ASSERT_TRUE(app.click(QStringLiteral("radioKxModeRow0")));
}

// Presses a command button and waits until the command has ended (the lens polled again).
void press(AppSession& app, const char* button, DialogId result) {
    // A caution that comes before the result is not waited for here; it is checked through the
    // row's alert list. Waiting for the result and then for polling keeps the following step from
    // meeting a command still in progress.
    ASSERT_TRUE(app.click(QString::fromLatin1(button))) << button;
    ASSERT_TRUE(app.waitForAlert(result)) << button;
    ASSERT_TRUE(app.waitForLensPolling());
}

// A transfer that was canceled or never reached its end is not counted, so a row with an
// interrupted attempt can still expect exactly one completed transfer.
std::size_t completedPartsFor(AppSession& app, std::uint8_t destination) {
    std::size_t n = 0;
    for (const auto& part : app.adapter().firmwareParts()) {
        if (part.destination == destination && part.ended && !part.canceled) ++n;
    }
    return n;
}

// Everything the device received in its one completed transfer, blocks joined.
std::optional<Bytes> transferredTo(AppSession& app, std::uint8_t destination) {
    // Empty both when no transfer completed and when more than one did. Comparing the result with
    // the expected firmware therefore also proves that it was sent to the end exactly once.
    std::optional<Bytes> data;
    for (const auto& part : app.adapter().firmwareParts()) {
        if (part.destination != destination || !part.ended || part.canceled) continue;
        if (data) return std::nullopt;  // more than one
        // Sets the value before any block is added, so a completed transfer without blocks gives
        // an empty byte list, which differs from no transfer at all, and a second completed one is
        // still noticed.
        data.emplace();
        for (const auto& block : part.blocks) data->insert(data->end(), block.begin(), block.end());
    }
    return data;
}

// For the rows that end the program: tells the parent process, on standard error,
// that the lens was disconnected before the end (the answer is held back meanwhile).
void reportLensDisconnect(AppSession& app) {
    // Watches from a thread of its own because the main thread is busy closing the program. It is
    // detached since the process may end before it returns, and it holds a reference to the
    // session, which must stay alive meanwhile. Start it before asking the program to end, or the
    // request may have come and gone.
    std::thread([&app] {
        if (app.adapter().waitUntil(
                [](const std::vector<sim::ReceivedItem>& items) {
                    // Looks at the newest item only, so the request has to be the last thing
                    // received when the condition is tested. An earlier disconnect followed by
                    // other traffic does not count.
                    return !items.empty() && items.back().function == raw(FunctionNumber::reqLensDisconnect);
                },
                10s)) {
            // Prints 1 when the adapter no longer has the lens connected, and 0 otherwise; the
            // parent accepts only the 1. If the request does not come within ten seconds nothing
            // is printed, and the parent's match fails too.
            std::fprintf(stderr, "lens disconnected: %d\n", app.adapter().lensConnected() ? 0 : 1);
        }
    }).detach();
}

// A network that answers every address with a redirect to its own sign-in
// page, as a hotel's or an airport's does before one has signed in.
void redirectEverythingToASignInPage(testsupport::HttpTestServer& server) {
    // The page itself answers with status 200, so after following the redirect a download looks
    // successful by its status. Only the content type, the address or the content tells it from
    // the wanted document.
    server.respondWith("portal/login.html", 200,
                       "<!DOCTYPE html><html><head><title>Hotel Wi-Fi</title></head><body><form action=\"/login\">"
                       "<input name=\"room\"><input type=\"submit\"></form></body></html>",
                       "text/html");
    // These are the same five documents that FirstStart expects to be requested. A document added
    // there has to be added here, or it will not be redirected.
    for (const char* path : {"adapter/varnixinfo.xml", "lens/lensinfo_VX50E0.xml", "lens/Lensimage_VX50E0.png",
                             "lens/FocusAdjustment_VX50.png", "lens/FocusLimit_VX50.png"}) {
        server.redirectTo(path, "portal/login.html");
    }
}

// The simulated adapter records the destination of a firmware part as a plain byte, so the
// enumerators are converted once here for the comparisons.
constexpr std::uint8_t toAdapter = static_cast<std::uint8_t>(DestinationMachine::adapter);
constexpr std::uint8_t toLens = static_cast<std::uint8_t>(DestinationMachine::lens);

// ---- The table

const std::vector<Scenario>& scenarios() {
    // Built on first use, so it is ready whenever the test registration asks for its size, and it
    // lives until the process ends, which lets the tests keep references into it. The row
    // functions capture nothing: what one stage leaves for a later one lives in the session or in
    // the program's shared objects.
    static const std::vector<Scenario> rows = {
        {
            "FirstStart",
            nullptr,
            nullptr,
            [](AppSession& app) { waitForLensScreen(app); },
            {},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(app.textOf("txtMachineName"), QString::fromUtf8(demoMachineName));
                EXPECT_EQ(app.textOf("txtModelName"), QString::fromLatin1(demoLensModel));
                EXPECT_FALSE(app.textOf("txtMountName").isEmpty());
                EXPECT_EQ(app.textOf("txtFirmwareVersion"), QStringLiteral("Ver. 1"));
                // Checks the downloaded results here and the widgets further down, so a failure
                // shows whether the download or the display went wrong. The focusScalePng argument
                // selects the picture: false for focus adjustment, true for the limiter.
                EXPECT_TRUE(sameImage(StartupResults::downloadedLensImage(), pngImage(lensPicturePng())));
                EXPECT_TRUE(sameImage(StartupResults::downloadedFocusAdjustmentImage(), pngImage(focusScalePng(false))));
                EXPECT_TRUE(sameImage(StartupResults::downloadedFocusLimitImage(), pngImage(focusScalePng(true))));
                auto* picture = app.find<QLabel>("lensImageView");
                // An assertion, since the next line uses the pointer; a missing widget ends these
                // checks instead of crashing the process.
                ASSERT_NE(picture, nullptr);
                EXPECT_FALSE(picture->pixmap().isNull());
                auto* indicator = app.find<FocusIndicatorView>("focusIndicator");
                ASSERT_NE(indicator, nullptr);
                EXPECT_TRUE(sameImage(indicator->focusIndicatorImage(), pngImage(focusScalePng(false))));
                EXPECT_EQ(LensAdjustData::working().get(), lensStartSettings());
                EXPECT_TRUE(app.adapter().lensConnected());
                // Tests that each document was asked for, in whatever order and however often.
                // Additional requests do not fail the row.
                const auto asked = app.server().requestTargets();
                for (const char* document : {"/adapter/varnixinfo.xml", "/lens/lensinfo_VX50E0.xml",
                                             "/lens/Lensimage_VX50E0.png", "/lens/FocusAdjustment_VX50.png",
                                             "/lens/FocusLimit_VX50.png"}) {
                    EXPECT_NE(std::find(asked.begin(), asked.end(), document), asked.end()) << document;
                    // Saved for a later start without the server.
                    if (std::string_view(document).starts_with("/lens/")) {
                        // Dropping five characters removes "/lens" and keeps the slash:
                        // "/lens/lensinfo_VX50E0.xml" becomes "/lensinfo_VX50E0.xml", which is
                        // appended to the folder. The adapter's record is left out of this check.
                        EXPECT_TRUE(std::filesystem::exists(app.lensFolder() + std::string(document).substr(5)))
                            << document;
                    }
                }
            },
        },
        {
            "EditAndWrite",
            nullptr,
            nullptr,
            [](AppSession& app) {
                waitForLensScreen(app);
                makeEdits(app);
                press(app, "btnApplySettings", D::dialogSetAdjustDataComplete);
            },
            {D::dialogCustomizeCaution, D::dialogSetAdjustDataComplete},
            Screen::lens,
            [](AppSession& app) {
                // The lens and the program are checked separately: the first shows that the edits
                // were sent, the second that the program still holds the same values after the
                // command.
                expectLensHolds(app, editedSettings());
                EXPECT_EQ(LensAdjustData::working().get(), editedSettings());
                EXPECT_TRUE(app.find<QRadioButton>("radioKxModeRow0")->isChecked());
            },
        },
        {
            "WriteAtTheDesignedWaitsAndLineSpeed",
            [](AppSessionOptions& o) {
                // Runs with the full waits and a paced line, where the other rows keep the
                // session's default timing. This is why the waits of this row are given 15
                // seconds.
                o.shortTiming = false;
                o.linePacing = true;
            },
            nullptr,
            [](AppSession& app) {
                ASSERT_TRUE(app.waitForLensScreen(15s));
                ASSERT_TRUE(app.typeIntoCell(0, 0, QStringLiteral("-4")));
                // Spelled out instead of calling press, because press offers no way to pass the
                // longer time limits.
                ASSERT_TRUE(app.click("btnApplySettings"));
                ASSERT_TRUE(app.waitForAlert(D::dialogSetAdjustDataComplete, 15s));
                ASSERT_TRUE(app.waitForLensPolling(15s));
            },
            {D::dialogCustomizeCaution, D::dialogSetAdjustDataComplete},
            Screen::lens,
            [](AppSession& app) {
                LensAdjustData expected = lensStartSettings();
                expected.focusZoomClose[0] = -4;
                expectLensHolds(app, expected);
            },
        },
        {
            "FactoryReset",
            nullptr,
            [](AppSession& app) {
                // A lens whose settings were changed before.
                LensAdjustData changed = lensStartSettings();
                // The 9 is put where the factory settings have 0, so the field reading 0 at the
                // end can only come from the reset. The lens gets it before the program starts,
                // and the first reading therefore already finds changed settings.
                changed.focusZoomClose[0] = 9;
                changed.kxMode = 3;
                app.adapter().setAdjustData(payloadFor(changed));
            },
            [](AppSession& app) {
                waitForLensScreen(app);
                press(app, "btnRestoreFactory", D::dialogSetDefaultDataComplete);
            },
            {D::dialogInitializeCaution, D::dialogSetDefaultDataComplete},
            Screen::lens,
            [](AppSession& app) {
                const LensAdjustData factory = LensAdjustData::factoryDefault().get();
                expectLensHolds(app, factory);
                EXPECT_EQ(LensAdjustData::working().get(), factory);
                EXPECT_EQ(app.find<QLineEdit>("field_0_0")->text(), QStringLiteral("0"));
            },
        },
        {
            "SaveChangeAndLoadBack",
            nullptr,
            nullptr,
            [](AppSession& app) {
                waitForLensScreen(app);
                ASSERT_TRUE(app.typeIntoCell(0, 3, QStringLiteral("4")));
                // Written down independently of the program's working settings, so the later
                // comparison does not depend on what the program believed it had saved.
                const LensAdjustData saved = [&] {
                    LensAdjustData s = lensStartSettings();
                    s.focusZoomClose[3] = 4;
                    return s;
                }();
                const std::string file = app.dataHome() + "/settings";
                // The answer for the file dialog has to be in place before the click that opens
                // it. The name is given without an extension, and the file is then expected under
                // the same name with .vxld.
                app.files().chooseToSave(file);  // the extension is added
                ASSERT_TRUE(app.click("btnSaveAs"));
                ASSERT_TRUE(app.waitForLensPolling());
                ASSERT_TRUE(std::filesystem::exists(file + ".vxld"));

                ASSERT_TRUE(app.typeIntoCell(0, 3, QStringLiteral("-6")));
                // Changes a cell that was untouched when the file was saved. Loading has to bring
                // it back to 0 as well, which shows that the file replaces all the cells and not
                // just the one that was edited before saving.
                ASSERT_TRUE(app.slideCell(2, 0, 8));
                ASSERT_TRUE(app.click("tabFocusAdjustment"));  // a write pulse stores the fields
                // Makes sure that the working settings really differ from the file before it is
                // loaded; otherwise the comparison after loading would pass even if nothing had
                // been read.
                ASSERT_NE(LensAdjustData::working().get(), saved);

                app.files().chooseToOpen(file + ".vxld");
                ASSERT_TRUE(app.click("btnOpen"));
                ASSERT_TRUE(app.waitForLensPolling());
                EXPECT_TRUE(LensAdjustData::working().get().compareAdjustData(saved, LensBasicInfo::shared()));
                EXPECT_EQ(app.find<QLineEdit>("field_0_3")->text(), QStringLiteral("4"));
                EXPECT_EQ(app.find<QLineEdit>("field_2_0")->text(), QStringLiteral("0"));
                // Counts the dialogs of both commands, one for saving and one for opening.
                EXPECT_EQ(app.files().opened(), 2);
            },
            {},
            Screen::lens,
            [](AppSession& app) {
                // A loaded file reaches the lens only with the next write.
                expectLensHolds(app, lensStartSettings());
            },
        },
        {
            "LensFirmwareOfferAccepted",
            [](AppSessionOptions& o) { o.versions.lensOnServer = "0200"; },
            [](AppSession& app) {
                // Puts a setting on the lens that differs from the factory value, so the checks at
                // the end can tell that the settings went back to factory values with the update
                // and were not simply left alone.
                LensAdjustData changed = lensStartSettings();
                changed.focusZoomInfinite[4] = -3;
                app.adapter().setAdjustData(payloadFor(changed));
            },
            [](AppSession& app) {
                ASSERT_TRUE(app.waitForAlert(D::dialogUpdateComplete, 20s));
                ASSERT_TRUE(app.waitForLensPolling());
                // The completion alert and the resumed polling do not by themselves mean that the
                // update window has gone, so its closing is awaited separately.
                ASSERT_TRUE(app.pumpUntil([&] { return !app.updateWindowOpen(); }));
            },
            {D::dialogUpdateLensConfirm, D::dialogUpdateLensCaution, D::dialogUpdateComplete},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(app.updateWindowsShown(), 1);
                EXPECT_EQ(app.updateWindowsShownOverTheMainWindow(), 1);
                // Has to repeat the version set in the row's options, because the expected
                // firmware is generated from it. With different versions the comparison below
                // would be made against another image.
                DemoVersions versions;
                versions.lensOnServer = "0200";
                EXPECT_EQ(transferredTo(app, toLens), plainFirmware(true, versions));
                // The lens update must not bring an adapter transfer with it.
                EXPECT_EQ(completedPartsFor(app, toAdapter), 0u);
                EXPECT_EQ(app.textOf("txtFirmwareVersion"), QStringLiteral("Ver. 2"));
                EXPECT_EQ(LensBasicInfo::shared().main0FwVersion, "0200");
                const LensAdjustData factory = LensAdjustData::factoryDefault().get();
                expectLensHolds(app, factory);
                EXPECT_EQ(LensAdjustData::working().get(), factory);
                // The tab shows them too (the lens held -3 there before).
                EXPECT_EQ(app.find<QLineEdit>("field_2_4")->text(), QString::number(factory.focusZoomInfinite[4]));
            },
        },
        {
            "LensFirmwareOfferDeclinedLeavesTheCommandsOpen",
            [](AppSessionOptions& o) { o.versions.lensOnServer = "0200"; },
            [](AppSession& app) { app.answerNegative(D::dialogUpdateLensConfirm); },
            [](AppSession& app) {
                waitForLensScreen(app);
                ASSERT_TRUE(app.typeIntoCell(2, 7, QStringLiteral("-2")));
                // Completing a normal write after the refusal shows that the declined offer left
                // nothing behind that blocks the commands.
                press(app, "btnApplySettings", D::dialogSetAdjustDataComplete);
            },
            {D::dialogUpdateLensConfirm, D::dialogCustomizeCaution, D::dialogSetAdjustDataComplete},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(app.updateWindowsShown(), 0);
                // Stricter than counting completed transfers: even a transfer that was begun and
                // then canceled would leave an entry here.
                EXPECT_TRUE(app.adapter().firmwareParts().empty());
                EXPECT_EQ(app.textOf("txtFirmwareVersion"), QStringLiteral("Ver. 1"));
                LensAdjustData expected = lensStartSettings();
                expected.focusZoomInfinite[7] = -2;
                expectLensHolds(app, expected);
            },
        },
        {
            "AdapterFirmwareOfferAccepted",
            [](AppSessionOptions& o) { o.versions.adapterOnServer = "0201"; },
            nullptr,
            [](AppSession& app) { ASSERT_TRUE(app.waitForLensScreen(20s)); },
            {D::dialogUpdateAdapterConfirm, D::dialogUpdateAdapterCaution, D::dialogUpdateComplete},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(app.updateWindowsShown(), 1);
                EXPECT_EQ(app.updateWindowsShownOverTheMainWindow(), 1);
                DemoVersions versions;
                versions.adapterOnServer = "0201";
                EXPECT_EQ(transferredTo(app, toAdapter), plainFirmware(false, versions));
                // The declined row shows this adapter starting at "0105", so reading "0201" here
                // means that the program asked the adapter again after the transfer and did not
                // keep its first answer.
                EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0201");
                EXPECT_EQ(app.textOf("txtModelName"), QString::fromLatin1(demoLensModel));
            },
        },
        {
            "AdapterFirmwareUpdateWithTheAdapterRestarting",
            [](AppSessionOptions& o) { o.versions.adapterOnServer = "0201"; },
            [](AppSession& app) {
                // As the real adapter: it drops off the bus to reset and comes back as a new port.
                sim::AdapterResetBehaviour reset;
                reset.dropOffAfterSelfReset = true;
                reset.dropOffAfterTransfer = true;
                app.adapter().setAdapterResetBehaviour(reset);
            },
            [](AppSession& app) { ASSERT_TRUE(app.waitForLensScreen(20s)); },
            {D::dialogUpdateAdapterConfirm, D::dialogUpdateAdapterCaution, D::dialogUpdateComplete},
            Screen::lens,
            [](AppSession& app) {
                DemoVersions versions;
                versions.adapterOnServer = "0201";
                EXPECT_EQ(transferredTo(app, toAdapter), plainFirmware(false, versions));
                EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0201");
                // The first connection counts as one, so 2 means at least one return to the bus.
                // The exact number is left open because the adapter may drop off at two points,
                // after its own reset and after the transfer.
                EXPECT_GE(app.adapter().plugCount(), 2);
            },
        },
        {
            "AdapterFirmwareOfferDeclined",
            [](AppSessionOptions& o) { o.versions.adapterOnServer = "0201"; },
            [](AppSession& app) { app.answerNegative(D::dialogUpdateAdapterConfirm); },
            [](AppSession& app) { waitForLensScreen(app); },
            {D::dialogUpdateAdapterConfirm},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(app.updateWindowsShown(), 0);
                EXPECT_TRUE(app.adapter().firmwareParts().empty());
                EXPECT_EQ(AdapterBasicInfo::shared().fwVersion, "0105");
            },
        },
        {
            "UnplugAndReplugOnTheLensScreen",
            nullptr,
            nullptr,
            [](AppSession& app) {
                waitForLensScreen(app);
                app.adapter().unplug();
                // The start-up screen has to be seen before the replug. Otherwise the later wait
                // for the lens screen could be satisfied by the old one, still shown from before
                // the unplugging.
                ASSERT_TRUE(app.waitForStartupScreen()) << "the start-up screen did not return";
                app.adapter().setAdjustData(payloadFor(changedOnTheBench()));
                app.adapter().replug();
                waitForLensScreen(app);
            },
            {},
            Screen::lens,
            [](AppSession& app) {
                // What the lens holds now, read again.
                EXPECT_EQ(LensAdjustData::working().get(), changedOnTheBench());
                EXPECT_EQ(app.find<QLineEdit>("field_1_4")->text(), QStringLiteral("-9"));
                EXPECT_EQ(app.adapter().plugCount(), 2);
                EXPECT_TRUE(app.adapter().lensConnected());
                EXPECT_EQ(app.textOf("txtModelName"), QString::fromLatin1(demoLensModel));
            },
        },
        {
            "UnplugDuringALensUpdateAndReplug",
            [](AppSessionOptions& o) { o.versions.lensOnServer = "0200"; },
            [](AppSession& app) {
                // The order matters: the acknowledged blocks come first, so the plug is pulled
                // while the transfer is under way and not at its beginning.
                app.adapter().addBlockFault(sim::Fault::of(sim::Fault::Kind::ack, 10));
                app.adapter().addBlockFault(sim::Fault::of(sim::Fault::Kind::unplug));
            },
            [](AppSession& app) {
                // Follows the failure through in order, from the lost port to the send error to
                // the start-up screen, before plugging in again. An earlier replug would mix the
                // recovery with the error handling still in progress.
                ASSERT_TRUE(app.pumpUntil([&] { return !app.adapter().isPlugged(); }));
                ASSERT_TRUE(app.waitForAlert(D::dialogUpdateErrorSend));
                ASSERT_TRUE(app.waitForStartupScreen());
                app.adapter().replug();
                // The lens still has its old firmware: the offer comes again, and this time the update ends.
                ASSERT_TRUE(app.waitForAlert(D::dialogUpdateComplete));
                ASSERT_TRUE(app.waitForLensPolling());
            },
            {D::dialogUpdateLensConfirm, D::dialogUpdateLensCaution, D::dialogUpdateErrorSend,
             D::dialogUpdateLensConfirm, D::dialogUpdateLensCaution, D::dialogUpdateComplete},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(app.updateWindowsShown(), 2);
                DemoVersions versions;
                versions.lensOnServer = "0200";
                // Holds despite two attempts, because the interrupted one never completed and
                // transferredTo passes over it. The second attempt must therefore have sent the
                // whole firmware from the start, not just the remainder.
                EXPECT_EQ(transferredTo(app, toLens), plainFirmware(true, versions));
                EXPECT_EQ(app.textOf("txtFirmwareVersion"), QStringLiteral("Ver. 2"));
            },
        },
        {
            "LensTakenOffAndPutBack",
            nullptr,
            nullptr,
            [](AppSession& app) {
                waitForLensScreen(app);
                // Only the lens goes away here and the adapter stays plugged in, unlike the
                // unplugging row. The program has to notice this from the adapter's answers, not
                // from a lost port.
                app.adapter().setLensMounted(false);
                ASSERT_TRUE(app.waitForStartupScreen()) << "the start-up screen did not return";
                app.adapter().setAdjustData(payloadFor(changedOnTheBench()));
                app.adapter().setLensMounted(true);
                waitForLensScreen(app);
            },
            {},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(LensAdjustData::working().get(), changedOnTheBench());
                EXPECT_TRUE(app.adapter().lensConnected());
                EXPECT_EQ(app.textOf("txtMachineName"), QString::fromUtf8(demoMachineName));
            },
        },
        {
            "OverCurrent",
            nullptr,
            nullptr,
            [](AppSession& app) {
                waitForLensScreen(app);
                // No user action follows: the fault takes effect when the running program next
                // asks for the basic information by itself.
                app.adapter().addFaultFor(FunctionNumber::getBasicInfo, sim::Fault::of(sim::Fault::Kind::overCurrent));
                ASSERT_TRUE(app.waitForAlert(D::dialogOverCurrentError));
                ASSERT_TRUE(app.waitForStartupScreen());
                // The same lens is not connected again until it has been taken off.
                app.pumpFor(100ms);
                EXPECT_TRUE(app.startupScreenShown());
                EXPECT_FALSE(app.adapter().lensConnected());
                app.adapter().setLensMounted(false);
                // Waits until the program itself has noticed the removal. If the lens were put
                // back sooner, the program might miss its absence and go on refusing to connect
                // it.
                ASSERT_TRUE(app.pumpUntil([] { return !UsbSerialThread::shared().waitNotAdhesion(); }));
                app.adapter().setLensMounted(true);
                waitForLensScreen(app);
            },
            {D::dialogOverCurrentError},
            Screen::lens,
            [](AppSession& app) { EXPECT_TRUE(app.adapter().lensConnected()); },
        },
        {
            "ServerUnreachableUsesTheSavedCopies",
            [](AppSessionOptions& o) {
                o.serverReachable = false;
                o.versions.lensOnServer = "0200";  // the saved record names a newer firmware
            },
            [](AppSession& app) { app.seedLensFolderFromServer(); },
            [](AppSession& app) { waitForLensScreen(app); },
            {D::dialogNetworkConnectError},  // the adapter's record has no saved copy
            Screen::lens,
            [](AppSession& app) {
                // Confirms that the run was really offline, so the pictures and the name below
                // must come from the saved copies.
                EXPECT_EQ(app.server().requestCount(), 0u);
                EXPECT_EQ(app.textOf("txtMachineName"), QString::fromUtf8(demoMachineName));
                EXPECT_TRUE(sameImage(StartupResults::downloadedLensImage(), pngImage(lensPicturePng())));
                EXPECT_TRUE(sameImage(StartupResults::downloadedFocusAdjustmentImage(), pngImage(focusScalePng(false))));
                EXPECT_TRUE(sameImage(StartupResults::downloadedFocusLimitImage(), pngImage(focusScalePng(true))));
                // The saved record names firmware 0200, newer than what the lens has, yet no
                // update may start from a saved record. The row's alert list confirms that no
                // offer was made either.
                EXPECT_EQ(app.updateWindowsShown(), 0);
                EXPECT_TRUE(app.adapter().firmwareParts().empty());
            },
        },
        {
            "SignInPageNetworkUsesTheSavedCopies",
            nullptr,
            [](AppSession& app) {
                // The copies are saved before the redirects are set up, so they hold the real
                // documents and not the sign-in page.
                app.seedLensFolderFromServer();
                redirectEverythingToASignInPage(app.server());
            },
            [](AppSession& app) { waitForLensScreen(app); },
            {D::dialogNetworkConnectError},  // the adapter's record has no saved copy
            Screen::lens,
            [](AppSession& app) {
                // Tells apart a model record read from the saved copy and one accepted from the
                // network; the right machine name alone would not show which of them was used.
                EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), LensModelsInfoDataGetResult::localCopy);
                EXPECT_EQ(app.textOf("txtMachineName"), QString::fromUtf8(demoMachineName));
                EXPECT_FALSE(std::filesystem::exists(app.lensFolder() + "/login.html"));
                std::string copy;
                EXPECT_FALSE(platform::readWholeFile(app.lensFolder() + "/lensinfo_VX50E0.xml", copy));
                EXPECT_EQ(copy.find("<html"), std::string::npos) << "the saved copy is kept";
            },
        },
        {
            "SignInPageNetworkWithoutCopiesTellsTheUser",
            nullptr,
            [](AppSession& app) { redirectEverythingToASignInPage(app.server()); },
            [](AppSession& app) {
                ASSERT_TRUE(app.waitForAlert(D::dialogGetModelInfoError));
                // Gives a lens screen or a further alert that should not come the time to appear
                // before the alert list and the screen are compared.
                app.pumpFor(100ms);
            },
            {D::dialogNetworkConnectError, D::dialogGetModelInfoError},
            Screen::startup,
            [](AppSession& app) { EXPECT_EQ(app.updateWindowsShown(), 0); },
        },
        {
            "CheckForUpdateInASignInPageNetworkTellsTheUser",
            nullptr,
            nullptr,
            [](AppSession& app) {
                waitForLensScreen(app);
                // Redirected only once the lens screen is up, so the start-up downloads were the
                // real ones and the button's check is the first to meet the sign-in page.
                redirectEverythingToASignInPage(app.server());
                ASSERT_TRUE(app.click("btnUpdate"));
                ASSERT_TRUE(app.waitForAlert(D::dialogGetModelInfoError));
                ASSERT_TRUE(app.waitForLensPolling());
                ASSERT_TRUE(app.pumpUntil([] { return QApplication::activeModalWidget() == nullptr; }))
                    << "the progress panel is left up";
                // The commands are open again.
                ASSERT_TRUE(app.typeIntoCell(0, 2, QStringLiteral("3")));
                press(app, "btnApplySettings", D::dialogSetAdjustDataComplete);
            },
            {D::dialogGetModelInfoError, D::dialogCustomizeCaution, D::dialogSetAdjustDataComplete},
            Screen::lens,
            [](AppSession& app) {
                LensAdjustData expected = lensStartSettings();
                expected.focusZoomClose[2] = 3;
                expectLensHolds(app, expected);
            },
        },
        {
            "ServerUnreachableWithoutCopiesStaysOnTheStartupScreen",
            [](AppSessionOptions& o) { o.serverReachable = false; },
            nullptr,
            [](AppSession& app) {
                ASSERT_TRUE(app.waitForAlert(D::dialogGetModelInfoError));
                app.pumpFor(100ms);  // the lens is not taken on without its model information
            },
            {D::dialogNetworkConnectError, D::dialogGetModelInfoError},
            Screen::startup,
            [](AppSession& app) {
                EXPECT_FALSE(app.adapter().lensConnected() && app.lensScreenShown());
                // The results hold pictures even though neither the server nor a saved copy could
                // supply them, so code that shows them need not expect a null image. The
                // comparison makes sure that it is not the picture the server would have given.
                EXPECT_FALSE(StartupResults::downloadedLensImage().isNull());
                EXPECT_FALSE(sameImage(StartupResults::downloadedLensImage(), pngImage(lensPicturePng())));
                EXPECT_FALSE(StartupResults::downloadedFocusAdjustmentImage().isNull());
                EXPECT_FALSE(StartupResults::downloadedFocusLimitImage().isNull());
                EXPECT_EQ(app.updateWindowsShown(), 0);
            },
        },
        {
            "ClosingTheMainWindowEndsTheProgram",
            nullptr,
            [](AppSession& app) {
                // Holds the answer back so that the line below is out before the process ends.
                sim::Fault late = sim::Fault::splitInto({});
                late.delay = 300ms;
                app.adapter().addFaultFor(FunctionNumber::reqLensDisconnect, late);
            },
            [](AppSession& app) {
                waitForLensScreen(app);
                // Has to come before the close, so that the watching thread is already started
                // when the disconnect request goes out.
                reportLensDisconnect(app);
                app.window().close();
                // Not expected to return, as the process should exit while events are being
                // handled. If it does return, the child goes on to leave with code 3 and the row
                // fails.
                app.pumpFor(10s);
            },
            {},
            Screen::lens,
            nullptr,
            true,
        },
        {
            "QuittingEndsTheProgram",
            nullptr,
            [](AppSession& app) {
                sim::Fault late = sim::Fault::splitInto({});
                late.delay = 300ms;
                app.adapter().addFaultFor(FunctionNumber::reqLensDisconnect, late);
            },
            [](AppSession& app) {
                waitForLensScreen(app);
                reportLensDisconnect(app);
                // The Quit menu item, logging out and Ctrl+C all ask the delegate.
                EXPECT_FALSE(app.delegate().applicationShouldTerminate());
                app.pumpFor(10s);
            },
            {},
            Screen::lens,
            nullptr,
            true,
        },
        {
            "ClosingOrQuittingDuringAnUpdateIsRefused",
            [](AppSessionOptions& o) { o.versions.lensOnServer = "0200"; },
            [](AppSession& app) {
                // Slow blocks keep the transfer running while the user tries to leave.
                sim::Fault slow = sim::Fault::of(sim::Fault::Kind::ack, 20);
                slow.delay = 20ms;
                app.adapter().addBlockFault(slow);
            },
            [](AppSession& app) {
                // Trying to leave makes sense only once the update window is up; before that, the
                // close would end the program as in the rows above.
                ASSERT_TRUE(app.pumpUntil([&] { return app.updateWindowOpen(); }));
                app.window().close();
                EXPECT_TRUE(app.window().isVisible());
                EXPECT_FALSE(app.delegate().applicationShouldTerminate());
                EXPECT_TRUE(app.window().isVisible());
                // A window that is still visible would not reveal an accepted request to terminate
                // that is waiting for the update to end, so the serial thread's requested state is
                // checked as well.
                EXPECT_NE(UsbSerialThread::shared().appNewState(), ApplicationState::terminate);
                ASSERT_TRUE(app.waitForAlert(D::dialogUpdateComplete, 20s));
                ASSERT_TRUE(app.waitForLensPolling());
            },
            {D::dialogUpdateLensConfirm, D::dialogUpdateLensCaution, D::dialogUpdateComplete},
            Screen::lens,
            [](AppSession& app) {
                EXPECT_EQ(completedPartsFor(app, toLens), 1u);
                // The serial thread still runs after the update is over, so the refused attempts
                // were dropped and not merely postponed.
                EXPECT_TRUE(UsbSerialThread::shared().isExecuting());
                EXPECT_TRUE(app.window().isVisible());
            },
        },
    };
    return rows;
}

void runRow(const Scenario& row) {
    AppSessionOptions options;
    if (row.options) row.options(options);
    // The options are complete before the session is built from them. Preparation needs the
    // session's adapter and server but has to come before start, since the program begins to talk
    // to both from there on.
    AppSession app(options);
    if (row.prepare) row.prepare(app);
    app.start();
    row.act(app);
    // An assertion that fails in a row's action returns from that function only, so the failure
    // has to be looked up here. Without this the final checks would add misleading errors about a
    // state that was never reached.
    if (::testing::Test::HasFatalFailure()) return;
    // Read after the actions have ended, so an alert that appears late is caught only if the row
    // waited long enough for it.
    EXPECT_EQ(app.alertIds(), row.alerts);
    if (row.screen == Screen::lens) {
        EXPECT_TRUE(app.lensScreenShown());
    } else {
        EXPECT_TRUE(app.startupScreenShown());
    }
    if (row.device) row.device(app);
}

// Standard output carries the debug log and nothing else: with the log's lines
// held back, nothing at all reaches it while the program runs and ends.
void runScenario(const Scenario& row) {
    // Set up before standard output is captured, so that no log line can slip into the captured
    // text. It is released when the function returns, after the comparison.
    LogCapture log;
    ::testing::internal::CaptureStdout();
    runRow(row);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The parameter is an index into the table and not the row itself, which keeps it simple to copy
// and print; the readable name is looked up separately.
class Scenarios : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Scenarios, Row) {
    const Scenario& row = scenarios()[GetParam()];
    if (row.endsProgram) {
        // In this style the child starts the test binary afresh and runs just this test, instead
        // of continuing from a fork of the current process. That suits a program with threads, and
        // it has to be set before the statement below.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Two conditions must hold: the child leaves with code 0, and its standard error contains
        // the text that reportLensDisconnect prints for a disconnected lens. A program that ends
        // properly but leaves the lens connected therefore still fails.
        EXPECT_EXIT(
            {
                runScenario(row);
                std::_Exit(3);  // the program should have ended by now
            },
            ::testing::ExitedWithCode(0), "lens disconnected: 1");
    } else {
        runScenario(row);
    }
}

// The upper bound is excluded, so the indices run from 0 to the last row, and a row added to the
// table becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(EndToEnd, Scenarios, ::testing::Range<std::size_t>(0, scenarios().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in the table and may contain only letters, digits and
                             // underscores, as GoogleTest requires.
                             return std::string(scenarios()[row.param].name);
                         });

}  // namespace
}  // namespace varnix::demo
