// Screenshots of the main window showing the lens screen, in English and in
// Japanese, rendered on a real X server (Xvfb) and kept in the build folder as
// test artefacts (screenshots-lens-screen/lens-screen-en.png, lens-screen-ja.png).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QWindow>

#include "device/device_info.h"
#include "platform/timing.h"
#include "screens/lens_screen_widget.h"
#include "shell/app_delegate.h"
#include "shell/main_window_controller.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

constexpr const char* outputVariable = "VARNIX_LENS_SCREENSHOT_DIR";

// Every label and button shows its whole text.
void expectNothingCutOff(QWidget& screen) {
    for (QPushButton* button : screen.findChildren<QPushButton*>()) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GE(button->width(), needed) << button->objectName().toStdString();
    }
    for (QLabel* label : screen.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) continue;
        const QSize needed = label->fontMetrics().size(0, label->text());
        EXPECT_GE(label->width(), needed.width()) << label->objectName().toStdString();
        EXPECT_GE(label->height(), needed.height()) << label->objectName().toStdString();
    }
}

TEST(LensScreenScreenshotCapture, UnderX11) {
    const QString folder = qEnvironmentVariable(outputVariable);
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs inside LensScreenScreenshots.EnglishAndJapaneseUnderXvfb";
    }
    auto t = platform::timing();
    t.screenFadeDuration = std::chrono::milliseconds(10);
    platform::ScopedTiming timing(t);

    LensBasicInfo lens;
    lens.modelName = "VX50";
    LensBasicInfo::setShared(lens);
    LensModelsInfo models;
    models.machineName = "Varnix 50mm F1.4 DG HSM | Art\n  x1.4";
    LensModelsInfo::setShared(models);
    StartupResults::setDownloadedLensImage(QImage(QStringLiteral(":/images/LensImage.png")));

    for (const auto& [language, name, version] :
         {std::tuple{QLocale::English, "lens-screen-en", "Version 1"},
          std::tuple{QLocale::Japanese, "lens-screen-ja", "バージョン 1"}}) {
        SCOPED_TRACE(name);
        installLocalization(QLocale(language));
        AppDelegate delegate;
        UsbSerialThread thread;
        thread.setAppNewState(ApplicationState::lensInfoReread);
        QPointer<LensScreenWidget> lensScreen;
        MainWindowController window(
            ScreenFactories{[] { return std::make_unique<QWidget>(); },
                            [&]() -> std::unique_ptr<QWidget> {
                                auto screen = std::make_unique<LensScreenWidget>(
                                    LensScreenController::make(thread, nullptr, {}));
                                screen->controller()->setFirmwareVersionText(QString::fromUtf8(version));
                                lensScreen = screen.get();
                                return screen;
                            }},
            [] {});
        window.windowDidLoad();
        window.show();
        AppDelegate::assignConnected(true);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return lensScreen && !window.isFading(); }));
        testsupport::pumpUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); },
                           std::chrono::milliseconds(3000));
        testsupport::pumpFor(std::chrono::milliseconds(100));
        expectNothingCutOff(*lensScreen);
        const QPixmap pixmap = window.grab();
        ASSERT_TRUE(pixmap.save(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        EXPECT_EQ(pixmap.width(), MainWindowController::windowWidth);
    }
}

TEST(LensScreenScreenshots, EnglishAndJapaneseUnderXvfb) {
    if (qEnvironmentVariableIsSet(outputVariable)) {
        GTEST_SKIP() << "inner run";
    }
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    QDir folder(QDir::currentPath() + QStringLiteral("/screenshots-lens-screen"));
    for (const char* name : {"lens-screen-en.png", "lens-screen-ja.png"}) {
        folder.remove(QString::fromLatin1(name));
    }
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromUtf8(outputVariable), folder.absolutePath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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
                          QStringLiteral("--gtest_filter=LensScreenScreenshotCapture.UnderX11")});
    if (!child.waitForStarted(10000)) {
        GTEST_SKIP() << "xvfb-run did not start";
    }
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!output.contains(QStringLiteral("LensScreenScreenshotCapture.UnderX11"))) {
        GTEST_SKIP() << "no X server came up: " << output.toStdString();
    }
    ASSERT_TRUE(finished) << output.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    for (const char* name : {"lens-screen-en.png", "lens-screen-ja.png"}) {
        const QImage image(folder.filePath(QString::fromLatin1(name)));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), MainWindowController::windowWidth) << name;
    }
}

}  // namespace
}  // namespace varnix
