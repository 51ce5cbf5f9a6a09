// Screenshots of the main window, an alert and the progress panel, rendered on a
// real X server (Xvfb) and kept in the build folder as test artefacts.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QWindow>
#include <map>

#include "tests/support/temp_folder.h"

#include "firmware/ui/update_window.h"
#include "platform/timing.h"
#include "shell/alert_dialog.h"
#include "shell/app_delegate.h"
#include "shell/initial_screen.h"
#include "shell/main_window_controller.h"
#include "shell/progress_panel.h"
#include "shell_test_support.h"
#include "startup_fixture.h"

namespace varnix {
namespace {

constexpr const char* outputVariable = "VARNIX_SCREENSHOT_DIR";

struct Shot {
    int width = 0;
    int height = 0;
};

std::map<QString, Shot> readManifest(const QString& path) {
    std::map<QString, Shot> shots;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return shots;
    }
    while (!file.atEnd()) {
        const QStringList parts = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        if (parts.size() == 3) {
            shots[parts[0]] = Shot{parts[1].toInt(), parts[2].toInt()};
        }
    }
    return shots;
}

bool saveShot(QWidget& widget, const QString& folder, const QString& name, QTextStream& manifest) {
    testsupport::pumpUntil([&] { return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed(); },
                       std::chrono::milliseconds(3000));
    testsupport::pumpFor(std::chrono::milliseconds(50));
    const QPixmap pixmap = widget.grab();
    if (!pixmap.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) {
        return false;
    }
    manifest << name << ' ' << pixmap.width() << ' ' << pixmap.height() << '\n';
    manifest.flush();
    return true;
}

// The inner run, started by the test below on the X server.
TEST(ScreenshotCapture, UnderX11) {
    const QString folder = qEnvironmentVariable(outputVariable);
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs inside Screenshots.MainWindowAlertAndPanelUnderXvfb";
    }
    QFile started(folder + QStringLiteral("/started"));
    ASSERT_TRUE(started.open(QIODevice::WriteOnly));
    started.close();
    testsupport::useEnglishTable();
    auto t = platform::timing();
    t.screenFadeDuration = std::chrono::milliseconds(10);
    platform::ScopedTiming timing(t);

    QFile manifestFile(folder + QStringLiteral("/manifest.txt"));
    ASSERT_TRUE(manifestFile.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream manifest(&manifestFile);

    AppDelegate delegate;
    MainWindowController window(
        testsupport::blankScreens(),
        [] {});
    window.windowDidLoad();
    window.show();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !window.isFading(); }));
    ASSERT_TRUE(saveShot(window, folder, QStringLiteral("main-window"), manifest));

    AlertDialog alert;
    alert.fill(DialogId::dialogCustomizeCaution);
    alert.setWindowModality(Qt::NonModal);
    alert.show();
    ASSERT_TRUE(saveShot(alert, folder, QStringLiteral("alert"), manifest));
    alert.hide();

    ProgressPanel panel;
    panel.setDialogId(DialogViewId::dialogSetAdjustData);
    panel.window().setWindowModality(Qt::NonModal);
    panel.window().show();
    ASSERT_TRUE(saveShot(panel.window(), folder, QStringLiteral("progress-panel"), manifest));
    panel.window().hide();

    // The start-up screen in the main window, in both languages; its worker thread is a stand-in.
    auto worker = std::make_shared<startup_test::FakeWorker>();
    auto network = NetworkInterface::make(ServerAddress{"http", "127.0.0.1", 9});
    const auto startupScreen = [&] {
        auto services = InitialViewController::sharedServices({});
        services.worker = worker;
        services.network = network;
        return std::make_unique<InitialScreen>(InitialViewController::make(std::move(services)));
    };
    for (const auto& [language, name] : {std::pair{QLocale::English, "startup-en"}, {QLocale::Japanese, "startup-ja"}}) {
        installLocalization(QLocale(language));
        MainWindowController startup(ScreenFactories{startupScreen, [] { return std::unique_ptr<QWidget>(); }}, [] {});
        startup.windowDidLoad();
        startup.show();
        ASSERT_TRUE(testsupport::pumpUntil([&] { return !startup.isFading(); }));
        ASSERT_TRUE(saveShot(startup, folder, QString::fromLatin1(name), manifest));
        startup.hide();
    }
    // The update window while it sends, the state with the longest text, in both
    // languages. Its server cannot be reached, and the update waits long enough
    // for the picture before it tries.
    auto updateTiming = platform::timing();
    updateTiming.updateStartDelay = std::chrono::milliseconds(5000);
    platform::ScopedTiming slowStart(updateTiming);
    testsupport::TempFolder data;
    for (const auto& [language, name] : {std::pair{QLocale::English, "update-window-en"},
                                         std::pair{QLocale::Japanese, "update-window-ja"}}) {
        installLocalization(QLocale(language));
        auto controller = ViewControllerUpdate::make(
            NetworkInterface::make(ServerAddress{"http", "firmware.invalid", 0}), FileIO(data.path()));
        QPointer<UpdateWindow> update = new UpdateWindow(controller);
        controller->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
        update->show();
        controller->changeState(FwUpdateState::sendStart);
        controller->changeProgress(63);
        ASSERT_TRUE(saveShot(*update, folder, QString::fromLatin1(name), manifest));
        delete update.data();  // it refuses to close mid-update
    }
    testsupport::useEnglishTable();
}

TEST(Screenshots, MainWindowAlertAndPanelUnderXvfb) {
    if (qEnvironmentVariableIsSet(outputVariable)) {
        GTEST_SKIP() << "inner run";
    }
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    QDir folder(QDir::currentPath() + QStringLiteral("/screenshots"));
    folder.removeRecursively();
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromUtf8(outputVariable), folder.absolutePath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // On a real X server libdbus and fontconfig keep allocations to the end; in a
    // leak-checking build the suite's suppressions apply to the inner run too.
    const QString suppressions = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("../lsan.supp"));
    if (!env.contains(QStringLiteral("LSAN_OPTIONS")) && QFileInfo::exists(suppressions)) {
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=") + QFileInfo(suppressions).canonicalFilePath());
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"),
                          QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"),
                          QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                          QStringLiteral("--gtest_filter=ScreenshotCapture.UnderX11")});
    if (!child.waitForStarted(10000)) {
        GTEST_SKIP() << "xvfb-run did not start";
    }
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!QFile::exists(folder.filePath(QStringLiteral("started")))) {
        GTEST_SKIP() << "no X server came up: " << output.toStdString();
    }
    ASSERT_TRUE(finished) << output.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();

    const auto shots = readManifest(folder.filePath(QStringLiteral("manifest.txt")));
    ASSERT_EQ(shots.size(), 7u) << output.toStdString();
    for (const auto& [name, shot] : shots) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name + QStringLiteral(".png"));
        EXPECT_GT(QFileInfo(path).size(), 0);
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(shot.width, shot.height));
        // Not one flat colour: something was drawn.
        const QRgb corner = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 3) {
            for (int x = 0; x < image.width() && !varied; x += 3) {
                varied = image.pixel(x, y) != corner;
            }
        }
        EXPECT_TRUE(varied);
    }
    // The sizes the program sets (at a device pixel ratio of 1 on Xvfb).
    EXPECT_EQ(shots.at(QStringLiteral("main-window")).width, MainWindowController::windowWidth);
    for (const char* startup : {"startup-en", "startup-ja"}) {
        EXPECT_EQ(shots.at(QString::fromLatin1(startup)).width, MainWindowController::windowWidth);
        EXPECT_GE(shots.at(QString::fromLatin1(startup)).height, InitialScreen::screenHeight);
    }
    testsupport::useEnglishTable();
    const auto englishPanel = ViewControllerDialog::sizeForMessage(localized("dialogSetAdjustDataMessage"));
    EXPECT_EQ(shots.at(QStringLiteral("progress-panel")).width, englishPanel.width);
    EXPECT_EQ(shots.at(QStringLiteral("progress-panel")).height, englishPanel.height);
    EXPECT_GT(shots.at(QStringLiteral("alert")).width, 100);
    // The update window keeps one width in both languages.
    EXPECT_EQ(shots.at(QStringLiteral("update-window-en")).width, shots.at(QStringLiteral("update-window-ja")).width);
}

}  // namespace
}  // namespace varnix
