// Screenshots of the focus-limiter and miscellaneous tabs at the size of the
// lens screen's page, for a lens with every feature and one without, in
// English and Japanese, rendered on a real X server (Xvfb) and kept in the
// build folder as test artefacts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QWindow>
#include <functional>
#include <memory>

#include "device/lens_adjust_data.h"
#include "screens/focus_limiter_tab.h"
#include "screens/miscellaneous_tab.h"
#include "shell/app_delegate.h"
#include "shell/localization.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

constexpr const char* outputVariable = "VARNIX_TAB_SCREENSHOT_DIR";
constexpr int pageWidth = 760;
constexpr int pageHeight = 360;

// Texts that do not fit the space they were given (a cut-off label or button).
QStringList clippedTexts(const QWidget& page) {
    QStringList clipped;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->sizeHint().width() <= label->width();
        if (!fits) clipped << label->objectName();
    }
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->sizeHint().width() > button->width()) clipped << button->objectName();
    }
    // Every control inside the page.
    for (QWidget* child : page.findChildren<QWidget*>()) {
        if (child->isVisible() && !page.rect().contains(QRect(child->mapTo(&page, QPoint(0, 0)), child->size()))) {
            clipped << child->objectName() + QStringLiteral(" (outside the page)");
        }
    }
    return clipped;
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

LensBasicInfo lensWithoutFeatures() {
    LensBasicInfo lens;  // no adjustable feature at all
    lens.focusLimitSwType = 0;
    return lens;
}

LensAdjustData editedSettings() {
    LensAdjustData d;
    d.focusLimitFirstNear = 2;
    d.focusLimitFirstFar = 6;
    d.focusLimitSecondMode = 2;
    d.focusLimitSecondNear = 1;
    d.focusLimitSecondFar = 8;
    d.fullTimeManual = 3;
    d.kxMode = 1;
    return d;
}

TEST(TabScreenshotCapture, UnderX11) {
    const QString folder = qEnvironmentVariable(outputVariable);
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs inside TabScreenshots.BothTabsUnderXvfb";
    }
    QFile started(folder + QStringLiteral("/started"));
    ASSERT_TRUE(started.open(QIODevice::WriteOnly));
    started.close();
    QFile manifestFile(folder + QStringLiteral("/manifest.txt"));
    ASSERT_TRUE(manifestFile.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream manifest(&manifestFile);

    AppDelegate delegate;
    StartupResults::setDownloadedFocusLimitImage(QImage(QStringLiteral(":/images/FocusLimit.png")));
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QWidget>()>>> tabs = {
        {QStringLiteral("limiter"), [] { return std::make_unique<FocusLimiterTab>(); }},
        {QStringLiteral("misc"), [] { return std::make_unique<MiscellaneousTab>(); }},
    };
    for (const auto& [language, suffix] :
         {std::pair{QLocale::English, QStringLiteral("en")}, std::pair{QLocale::Japanese, QStringLiteral("ja")}}) {
        ASSERT_TRUE(installLocalization(QLocale(language)));
        for (const auto& [lensName, lens] : {std::pair{QStringLiteral("full"), testsupport::fullLens()},
                                             std::pair{QStringLiteral("bare"), lensWithoutFeatures()}}) {
            LensBasicInfo::setShared(lens);
            for (const auto& [tabName, makeTab] : tabs) {
                LensAdjustData::working().set(editedSettings());
                std::unique_ptr<QWidget> page = makeTab();
                page->resize(pageWidth, pageHeight);
                page->show();
                const QString name = tabName + QLatin1Char('-') + lensName + QLatin1Char('-') + suffix;
                ASSERT_TRUE(saveShot(*page, folder, name, manifest)) << name.toStdString();
                EXPECT_EQ(clippedTexts(*page), QStringList()) << name.toStdString();
                EXPECT_LE(page->minimumSizeHint().width(), pageWidth) << name.toStdString();
                EXPECT_LE(page->minimumSizeHint().height(), pageHeight) << name.toStdString();
            }
        }
    }
}

TEST(TabScreenshots, BothTabsUnderXvfb) {
    if (qEnvironmentVariableIsSet(outputVariable)) {
        GTEST_SKIP() << "inner run";
    }
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    QDir folder(QDir::currentPath() + QStringLiteral("/screenshots-tabs"));
    folder.removeRecursively();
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
                          QStringLiteral("--gtest_filter=TabScreenshotCapture.UnderX11")});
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

    QFile manifest(folder.filePath(QStringLiteral("manifest.txt")));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
    int shots = 0;
    while (!manifest.atEnd()) {
        const QStringList parts = QString::fromUtf8(manifest.readLine()).simplified().split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 3);
        SCOPED_TRACE(parts[0].toStdString());
        ++shots;
        const QImage image(folder.filePath(parts[0] + QStringLiteral(".png")));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(pageWidth, pageHeight));
    }
    EXPECT_EQ(shots, 8);
}

}  // namespace
}  // namespace varnix
