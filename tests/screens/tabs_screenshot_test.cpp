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
#include "screenshot_support.h"
#include "shell_test_support.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

// Both tests below must use the same variable: the outer one hands it to the run, and the inner
// one finds its output folder through it.
constexpr const char* outputVariable = "VARNIX_TAB_SCREENSHOT_DIR";
constexpr int pageWidth = 760;
constexpr int pageHeight = 360;

// Does the drawing, and skips itself unless the outer test has started it with an output folder.
TEST(TabScreenshotCapture, UnderX11) {
    const auto folder = testsupport::ShotFolder::innerFolder(outputVariable);
    if (!folder) {
        GTEST_SKIP() << "runs inside TabScreenshots.BothTabsUnderXvfb";
    }
    testsupport::ShotFolder shots(*folder);

    AppDelegate delegate;
    // The picture comes from the program's resources, so the tab has one to show without a
    // download.
    StartupResults::setDownloadedFocusLimitImage(QImage(QStringLiteral(":/images/FocusLimit.png")));
    // Factories and not widgets, because each page must be built after its language, lens and
    // settings are in place.
    const std::vector<std::pair<QString, std::function<std::unique_ptr<QWidget>()>>> tabs = {
        {QStringLiteral("limiter"), [] { return std::make_unique<FocusLimiterTab>(); }},
        {QStringLiteral("misc"), [] { return std::make_unique<MiscellaneousTab>(); }},
    };
    // Two languages, two lenses and two tabs make eight pictures, the number the outer test
    // expects.
    for (const auto& [language, suffix] :
         {std::pair{QLocale::English, QStringLiteral("en")}, std::pair{QLocale::Japanese, QStringLiteral("ja")}}) {
        ASSERT_TRUE(installLocalization(QLocale(language)));
        for (const auto& [lensName, lens] : {std::pair{QStringLiteral("full"), testsupport::fullLens()},
                                             std::pair{QStringLiteral("bare"), testsupport::bareLens()}}) {
            LensBasicInfo::setShared(lens);
            for (const auto& [tabName, makeTab] : tabs) {
                // Set again for each page, so that nothing an earlier tab did to the working
                // settings shows in the next picture.
                LensAdjustData::working().set(testsupport::sampleSettings());
                std::unique_ptr<QWidget> page = makeTab();
                page->resize(pageWidth, pageHeight);
                page->show();
                // For example "limiter-full-en"; each combination gets a name of its own.
                const QString name = tabName + QLatin1Char('-') + lensName + QLatin1Char('-') + suffix;
                ASSERT_TRUE(shots.save(*page, name)) << name.toStdString();
                EXPECT_EQ(testsupport::clippedTexts(*page), QStringList()) << name.toStdString();
                // A minimum larger than 760 by 360 would mean that the layout cannot fit the lens
                // screen's page.
                EXPECT_LE(page->minimumSizeHint().width(), pageWidth) << name.toStdString();
                EXPECT_LE(page->minimumSizeHint().height(), pageHeight) << name.toStdString();
            }
        }
    }
}

TEST(TabScreenshots, BothTabsUnderXvfb) {
    VARNIX_RUN_SCREENSHOTS_UNDER_XVFB(outputVariable, "screenshots-tabs", "TabScreenshotCapture.UnderX11", run);
    // Must name the same folder as the one given to the macro above.
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots-tabs");
    const auto shots = testsupport::readManifest(folder);
    // The output of the inner run is printed on failure, since the reason for a lacking picture is
    // found there.
    EXPECT_EQ(shots.size(), 8u) << run.output.toStdString();
    testsupport::expectShotsDrawn(folder, shots);
    for (const auto& [name, shot] : shots) {
        // The manifest's size must be that of the page, which shows that the window was not
        // enlarged to fit its contents.
        EXPECT_EQ(QSize(shot.width, shot.height), QSize(pageWidth, pageHeight)) << name.toStdString();
    }
}

}  // namespace
}  // namespace varnix
