// Screenshots of the main window, the start-up screen, each menu open over it,
// an alert over it, the alerts, the progress panel, the update window and the
// About window, in English and Japanese, rendered on a real X server (Xvfb) and
// kept in the build folder as test artefacts (screenshots-shell/).

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "tests/support/temp_folder.h"

#include "firmware/ui/update_window.h"
#include "platform/timing.h"
#include "screenshot_support.h"
#include "shell/about_window.h"
#include "shell/adapter_connect_alert.h"
#include "shell/alert_dialog.h"
#include "shell/alert_presenter.h"
#include "shell/app_delegate.h"
#include "shell/initial_screen.h"
#include "shell/main_window_controller.h"
#include "shell/progress_panel.h"
#include "shell_test_support.h"
#include "tests/shell/controllers/startup_fixture.h"

namespace varnix {
namespace {

constexpr const char* outputVariable = "VARNIX_SCREENSHOT_DIR";
constexpr std::pair<QLocale::Language, const char*> languages[] = {{QLocale::English, "en"},
                                                                   {QLocale::Japanese, "ja"}};

// One alert of each kind: the default style with one button, with Cancel/OK and
// with No/Yes; the critical style, alone and with a reason line.
constexpr std::pair<DialogId, const char*> alertKinds[] = {
    {DialogId::dialogSetAdjustDataComplete, "alert-warning-ok"},
    {DialogId::dialogCustomizeCaution, "alert-warning-cancel-ok"},
    {DialogId::dialogUpdateAdapterConfirm, "alert-warning-no-yes"},
    {DialogId::dialogAdapterConnectError, "alert-critical"},
    {DialogId::dialogLoadAdjustErrorModel, "alert-critical-reason"},
};

// The alerts as their callers word them: the adapter error for each cause and
// for what OK does next, and the lens information error at start-up.
struct WordedAlert {
    DialogId id;
    AlertDetail (*detail)();
    const char* name;
};
const WordedAlert wordedAlerts[] = {
    {DialogId::dialogAdapterConnectError,
     [] { return adapterConnectAlert(PortOpenFailure::notFound, AdapterConnectRoad::programEnds); },
     "alert-adapter-not-found"},
    {DialogId::dialogAdapterConnectError,
     [] { return adapterConnectAlert(PortOpenFailure::permissionDenied, AdapterConnectRoad::programEnds); },
     "alert-adapter-permission"},
    {DialogId::dialogAdapterConnectError,
     [] { return adapterConnectAlert(PortOpenFailure::busy, AdapterConnectRoad::programEnds); },
     "alert-adapter-busy"},
    {DialogId::dialogAdapterConnectError,
     [] { return adapterConnectAlert(PortOpenFailure::none, AdapterConnectRoad::adapterSoughtAgain); },
     "alert-adapter-sought-again"},
    {DialogId::dialogGetModelInfoError,
     [] { return AlertDetail(localized("dialogGetModelInfoErrorReasonReattach")); }, "alert-model-info-reattach"},
};

constexpr std::pair<DialogViewId, const char*> panels[] = {
    {DialogViewId::dialogSetAdjustData, "progress-set-adjust-data"},
    {DialogViewId::dialogLensInitialize, "progress-lens-initialize"},
    {DialogViewId::dialogCheckUpdate, "progress-check-update"},
};

// The alert of the language with the most text.
DialogId longestAlert() {
    DialogId longest = DialogId::dialogCustomizeCaution;
    qsizetype most = 0;
    for (std::size_t i = 0; i < dialogIdCount; ++i) {
        const AlertSpec& spec = alertSpec(dialogIdAt(i));
        const qsizetype length = localized(spec.titleKey).size() + localized(spec.messageKey).size() +
                                 (spec.reasonKey != nullptr ? localized(spec.reasonKey).size() : 0);
        if (length > most) {
            most = length;
            longest = dialogIdAt(i);
        }
    }
    return longest;
}

// The inner run, started by the test below on the X server.
TEST(ScreenshotCapture, UnderX11) {
    const auto folder = testsupport::ShotFolder::innerFolder(outputVariable);
    if (!folder) {
        GTEST_SKIP() << "runs inside Screenshots.ShellWindowsUnderXvfb";
    }
    testsupport::ShotFolder shots(*folder);
    auto t = platform::timing();
    t.screenFadeDuration = std::chrono::milliseconds(10);
    // The update window waits long enough for its picture before it tries its server.
    t.updateStartDelay = std::chrono::milliseconds(5000);
    platform::ScopedTiming timing(t);
    testsupport::TempFolder data;
    auto worker = std::make_shared<startup_test::FakeWorker>();
    auto network = NetworkInterface::make(ServerAddress{"http", "127.0.0.1", 9});
    const auto startupScreen = [&] {
        auto services = InitialViewController::sharedServices({});
        services.worker = worker;
        services.network = network;
        return std::make_unique<InitialScreen>(InitialViewController::make(std::move(services)));
    };

    for (const auto& [language, suffix] : languages) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(installLocalization(QLocale(language)));
        AppDelegate delegate;  // after the table: it reads its menu texts when made
        const auto named = [suffix = suffix](const char* name) {
            return QString::fromLatin1(name) + QLatin1Char('-') + QString::fromLatin1(suffix);
        };
        {
            MainWindowController window(
                testsupport::blankScreens(),
                [] {});
            window.windowDidLoad();
            window.show();
            ASSERT_TRUE(testsupport::pumpUntil([&] { return !window.isFading(); }));
            ASSERT_TRUE(shots.save(window, named("main-window")));
            EXPECT_EQ(window.menuBar()->actions().value(0)->text(), localized("menuFileItem"));
            EXPECT_NE(window.menuBar()->actions().value(0)->text(), QStringLiteral("menuFileItem"));
        }
        {
            // The start-up screen in the main window; its worker thread is a stand-in.
            MainWindowController startup(ScreenFactories{startupScreen, [] { return std::unique_ptr<QWidget>(); }},
                                         [] {});
            startup.windowDidLoad();
            startup.show();
            ASSERT_TRUE(testsupport::pumpUntil([&] { return !startup.isFading(); }));
            ASSERT_TRUE(shots.save(startup, named("startup")));
            EXPECT_EQ(testsupport::clippedTexts(startup), QStringList());

            // Each menu open over the window, as the user sees it.
            const char* const menuShots[] = {"menu-file", "menu-edit", "menu-view", "menu-help"};
            const QList<QAction*> titles = startup.menuBar()->actions();
            ASSERT_EQ(titles.size(), static_cast<qsizetype>(std::size(menuShots)));
            for (int i = 0; i < titles.size(); ++i) {
                SCOPED_TRACE(menuShots[i]);
                QMenu* menu = titles[i]->menu();
                startup.menuBar()->setActiveAction(titles[i]);
                ASSERT_TRUE(testsupport::pumpUntil([&] { return menu->isVisible(); }));
                ASSERT_TRUE(shots.saveArea(startup.frameGeometry().united(menu->frameGeometry()), {&startup, menu},
                                           named(menuShots[i])));
                EXPECT_EQ(testsupport::clippedTexts(*menu), QStringList());
                menu->close();
                ASSERT_TRUE(testsupport::pumpUntil([&] { return !menu->isVisible(); }));
            }

            // The first alert a new user meets without the adapter, over the window.
            AlertDialog alert(dialogParentWindow());
            alert.fill(DialogId::dialogAdapterConnectError);
            alert.setWindowModality(Qt::NonModal);
            alert.show();
            EXPECT_EQ(alert.parentWidget(), &startup);
            ASSERT_TRUE(shots.saveArea(startup.frameGeometry().united(alert.frameGeometry()), {&startup, &alert},
                                       named("alert-over-main-window")));
        }
        // Every alert shows its whole text; one of each kind and the longest are kept.
        const DialogId longest = longestAlert();
        for (std::size_t i = 0; i < dialogIdCount; ++i) {
            const DialogId id = dialogIdAt(i);
            SCOPED_TRACE(std::string(dialogIdRawValue(id)));
            AlertDialog alert;
            alert.fill(id);
            alert.setWindowModality(Qt::NonModal);
            alert.show();
            testsupport::pumpUntil([&] { return alert.windowHandle() != nullptr && alert.windowHandle()->isExposed(); },
                                   std::chrono::milliseconds(3000));
            EXPECT_EQ(testsupport::clippedTexts(alert), QStringList());
            for (const auto& [kindId, kindName] : alertKinds) {
                if (kindId == id) {
                    ASSERT_TRUE(shots.save(alert, named(kindName)));
                }
            }
            if (id == longest) {
                ASSERT_TRUE(shots.save(alert, named("alert-longest")));
            }
        }
        for (const WordedAlert& worded : wordedAlerts) {
            const char* name = worded.name;
            SCOPED_TRACE(name);
            AlertDialog alert;
            alert.fill(worded.id, worded.detail());
            alert.setWindowModality(Qt::NonModal);
            alert.show();
            testsupport::pumpUntil([&] { return alert.windowHandle() != nullptr && alert.windowHandle()->isExposed(); },
                                   std::chrono::milliseconds(3000));
            EXPECT_EQ(testsupport::clippedTexts(alert), QStringList());
            ASSERT_TRUE(shots.save(alert, named(name)));
        }
        for (const auto& [id, name] : panels) {
            SCOPED_TRACE(name);
            ProgressPanel panel;
            panel.setDialogId(id);
            panel.window().setWindowModality(Qt::NonModal);
            panel.window().show();
            ASSERT_TRUE(shots.save(panel.window(), named(name)));
            const auto expected = ViewControllerDialog::sizeForMessage(localized(dialogViewKeys(id).messageKey));
            EXPECT_EQ(panel.window().size(), QSize(expected.width, expected.height));
            EXPECT_EQ(testsupport::clippedTexts(panel.window()), QStringList());
        }
        {
            // The update window while it sends, the state with the longest text.
            // Its server cannot be reached.
            auto controller = ViewControllerUpdate::make(
                NetworkInterface::make(ServerAddress{"http", "firmware.invalid", 0}), FileIO(data.path()));
            QPointer<UpdateWindow> update = new UpdateWindow(controller);
            controller->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
            update->show();
            controller->changeState(FwUpdateState::sendStart);
            controller->changeProgress(63);
            ASSERT_TRUE(shots.save(*update, named("update-window")));
            EXPECT_EQ(testsupport::clippedTexts(*update), QStringList());
            delete update.data();  // it refuses to close mid-update
        }
        {
            auto about = makeAboutWindow([](const QUrl&) { return true; });
            about->setWindowModality(Qt::NonModal);
            about->show();
            ASSERT_TRUE(shots.save(*about, named("about")));
            EXPECT_EQ(testsupport::clippedTexts(*about), QStringList());
        }
    }
    testsupport::useEnglishTable();
}

TEST(Screenshots, ShellWindowsUnderXvfb) {
    VARNIX_RUN_SCREENSHOTS_UNDER_XVFB(outputVariable, "screenshots-shell", "ScreenshotCapture.UnderX11", run);
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots-shell");
    const auto shots = testsupport::readManifest(folder);
    // Per language: main window, start-up, four menus, an alert over the window,
    // five alert kinds, the longest and five worded alerts, three panels, update, About.
    EXPECT_EQ(shots.size(), 2u * 23u) << run.output.toStdString();
    testsupport::expectShotsDrawn(folder, shots);
    // The sizes the program sets (at a device pixel ratio of 1 on Xvfb).
    for (const char* suffix : {"-en", "-ja"}) {
        const auto shot = [&](const char* name) { return shots.at(QString::fromLatin1(name) + QLatin1String(suffix)); };
        EXPECT_EQ(shot("main-window").width, MainWindowController::windowWidth);
        EXPECT_EQ(shot("startup").width, MainWindowController::windowWidth);
        EXPECT_GE(shot("startup").height, InitialScreen::screenHeight);
        EXPECT_GT(shot("alert-critical").width, 100);
    }
    // The update window keeps one width in both languages.
    EXPECT_EQ(shots.at(QStringLiteral("update-window-en")).width, shots.at(QStringLiteral("update-window-ja")).width);
}

}  // namespace
}  // namespace varnix
