// Screenshots of the focus adjustment tab, rendered on a real X server (Xvfb)
// and kept in the build folder as test artefacts: a lens with the focus table
// and one without it, in English and Japanese, a cell being edited after a
// click, and one opened and typed into from the keyboard in both languages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <QWindow>

#include "device/lens_adjust_data.h"
#include "screens/focus_adjustment_tab.h"
#include "shell/app_delegate.h"
#include "shell/startup_results.h"
#include "screenshot_support.h"
#include "shell_test_support.h"
#include "tests/screens/tab_test_fixtures.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

constexpr const char* outputVariable = "VARNIX_FOCUS_SCREENSHOT_DIR";
constexpr int shotCount = 7;

LensBasicInfo zoomLens() {
    LensBasicInfo lens = testsupport::zoomLens();
    lens.focusMaximum = 20;
    lens.focusMinimum = -10;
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

// Opens cell (1, 2) from the keyboard: Tab from the first slider to its
// slider, then a sign and a digit, each to the widget with the focus.
void typeIntoCellByKeyboard(FocusAdjustmentTab& tab) {
    tab.slider(0, 0)->setFocus(Qt::TabFocusReason);
    for (int tabs = 0; tabs < 24 && QApplication::focusWidget() != tab.slider(1, 2); ++tabs) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), tab.slider(1, 2));
    for (const char c : {'-', '7'}) {
        QTest::keyClick(QApplication::focusWidget(), c);
    }
    ASSERT_FALSE(tab.field(1, 2)->isReadOnly());
    ASSERT_EQ(tab.field(1, 2)->text(), QStringLiteral("-7"));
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
    enum class Editing { none, byMouse, byKeyboard };
    struct Page {
        const char* name;
        QLocale::Language language;
        LensBasicInfo lens;
        Editing editing;
    };
    const Page pages[] = {
        {"focus-adjustment-en", QLocale::English, zoomLens(), Editing::none},
        {"focus-adjustment-ja", QLocale::Japanese, zoomLens(), Editing::none},
        {"focus-adjustment-no-table-en", QLocale::English, tabfixtures::lensWithoutTable(), Editing::none},
        {"focus-adjustment-no-table-ja", QLocale::Japanese, tabfixtures::lensWithoutTable(), Editing::none},
        {"focus-adjustment-editing-en", QLocale::English, zoomLens(), Editing::byMouse},
        {"focus-adjustment-keyboard-en", QLocale::English, zoomLens(), Editing::byKeyboard},
        {"focus-adjustment-keyboard-ja", QLocale::Japanese, zoomLens(), Editing::byKeyboard},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(installLocalization(QLocale(page.language)));
        LensBasicInfo::setShared(page.lens);
        LensAdjustData::working().set(testsupport::sampleSettings());
        FocusAdjustmentTab tab;
        tab.resize(760, 360);
        tab.show();
        if (page.editing != Editing::none) {
            tab.activateWindow();
            testsupport::pumpUntil([&] { return tab.isActiveWindow(); }, std::chrono::milliseconds(2000));
        }
        if (page.editing == Editing::byKeyboard) {
            ASSERT_NO_FATAL_FAILURE(typeIntoCellByKeyboard(tab));
        }
        if (page.editing == Editing::byMouse) {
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
