// Screenshots of the focus adjustment tab, rendered on a real X server (Xvfb)
// and kept in the build folder as test artefacts: a lens with the focus table
// and one without it, in English and Japanese, and a cell being edited.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QWindow>

#include "device/lens_adjust_data.h"
#include "screens/focus_adjustment_tab.h"
#include "shell/app_delegate.h"
#include "shell/startup_results.h"
#include "screenshot_support.h"
#include "shell_test_support.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

constexpr const char* outputVariable = "VARNIX_FOCUS_SCREENSHOT_DIR";
constexpr int shotCount = 5;

LensBasicInfo zoomLens() {
    LensBasicInfo lens = testsupport::zoomLens();
    lens.focusMaximum = 20;
    lens.focusMinimum = -10;
    return lens;
}

LensBasicInfo lensWithoutTable() {
    LensBasicInfo lens = testsupport::fullLens();
    lens.isFocusZoomEnable = false;
    return lens;
}

void clickField(QLineEdit* field) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const QPointF at(4.0, 4.0);
        QMouseEvent event(type, at, field->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &event);
    }
}

// The inner run, started by the test below on the X server.
TEST(FocusAdjustmentScreenshotCapture, UnderX11) {
    const auto folder = testsupport::ShotFolder::innerFolder(outputVariable);
    if (!folder) {
        GTEST_SKIP() << "runs inside FocusAdjustmentScreenshots.UnderXvfb";
    }
    testsupport::ShotFolder shots(*folder);

    AppDelegate delegate;
    StartupResults::setDownloadedFocusAdjustmentImage(QImage(QStringLiteral(":/images/FocusAdjustment.png")));
    struct Page {
        const char* name;
        QLocale::Language language;
        LensBasicInfo lens;
        bool editing;
    };
    const Page pages[] = {
        {"focus-adjustment-en", QLocale::English, zoomLens(), false},
        {"focus-adjustment-ja", QLocale::Japanese, zoomLens(), false},
        {"focus-adjustment-no-table-en", QLocale::English, lensWithoutTable(), false},
        {"focus-adjustment-no-table-ja", QLocale::Japanese, lensWithoutTable(), false},
        {"focus-adjustment-editing-en", QLocale::English, zoomLens(), true},
    };
    for (const Page& page : pages) {
        ASSERT_TRUE(installLocalization(QLocale(page.language)));
        LensBasicInfo::setShared(page.lens);
        LensAdjustData::working().set(testsupport::sampleSettings());
        FocusAdjustmentTab tab;
        tab.resize(760, 360);
        tab.show();
        if (page.editing) {
            tab.activateWindow();
            testsupport::pumpUntil([&] { return tab.isActiveWindow(); }, std::chrono::milliseconds(2000));
            clickField(tab.field(1, 2));
            // A press held on another cell shows its highlight.
            const QPointF at(4.0, 4.0);
            QMouseEvent press(QEvent::MouseButtonPress, at, tab.field(0, 4)->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tab.field(0, 4), &press);
        }
        ASSERT_TRUE(shots.save(tab, QString::fromLatin1(page.name)));
    }
}

TEST(FocusAdjustmentScreenshots, UnderXvfb) {
    VARNIX_RUN_SCREENSHOTS_UNDER_XVFB(outputVariable, "screenshots-focus-adjustment",
                                      "FocusAdjustmentScreenshotCapture.UnderX11", run);
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots-focus-adjustment");
    const auto shots = testsupport::readManifest(folder);
    EXPECT_EQ(shots.size(), std::size_t{shotCount}) << run.output.toStdString();
    testsupport::expectShotsDrawn(folder, shots);
    for (const auto& [name, shot] : shots) {
        // The page of the lens screen's stack, at a device pixel ratio of 1.
        EXPECT_EQ(QSize(shot.width, shot.height), QSize(760, 360)) << name.toStdString();
    }
}

}  // namespace
}  // namespace varnix
