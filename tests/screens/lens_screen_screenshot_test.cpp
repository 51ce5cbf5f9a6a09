// Screenshots of the main window showing the lens screen with each of its tabs
// (the keyboard's focus on the tab's segment), for a lens with every feature and
// one without, and of the save dialog with its question about replacing a file,
// in English and Japanese, rendered on a real X server (Xvfb) and kept in the
// build folder as test artefacts (screenshots-lens-screen/).

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "platform/timing.h"
#include "screens/qt_adjust_file_chooser.h"
#include "screens/focus_adjustment_tab.h"
#include "screens/focus_limiter_tab.h"
#include "screens/lens_screen_widget.h"
#include "screens/lens_update_offer.h"
#include "screens/miscellaneous_tab.h"
#include "screenshot_support.h"
#include "shell/app_delegate.h"
#include "shell/main_window_controller.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/support/lens_fixtures.h"
#include "tests/support/temp_folder.h"

namespace varnix {
namespace {

// Renders the main window and the save dialog into image files for two languages and fails where a
// text is clipped. The work is split over two tests: the capture draws the pictures and skips
// itself when no output folder is handed to it, and the outer test has it run on an X server, then
// reads the manifest it left and checks the number of pictures and their widths. The capture sets
// shared lens data, images and language before it builds a window, because the screen takes its
// contents from them.
constexpr const char* outputVariable = "VARNIX_LENS_SCREENSHOT_DIR";
constexpr std::pair<QLocale::Language, const char*> languages[] = {{QLocale::English, "en"},
                                                                   {QLocale::Japanese, "ja"}};
// The text is the part of a picture's name that tells the tab; the pictures are taken in this
// order.
constexpr std::pair<LensTab, const char*> tabs[] = {{LensTab::focusAdjustment, "focus-adjustment"},
                                                    {LensTab::focusLimiter, "focus-limiter"},
                                                    {LensTab::miscellaneous, "miscellaneous"}};
// Object names of the segment buttons, indexed by raw(LensTab) and not by the position in tabs, so
// their order has to follow the values of the enum.
constexpr const char* segmentNames[] = {"tabFocusAdjustment", "tabLimiter", "tabMiscellaneous"};

// The real setting pages, so that the pictures show their true contents; a new page is made at
// each call, since each window gets a screen of its own.
LensTabFactories applicationTabs() {
    return LensTabFactories{
        []() -> std::unique_ptr<QWidget> { return std::make_unique<FocusAdjustmentTab>(); },
        []() -> std::unique_ptr<QWidget> { return std::make_unique<FocusLimiterTab>(); },
        []() -> std::unique_ptr<QWidget> { return std::make_unique<MiscellaneousTab>(); },
    };
}

// Runs the save dialog on a folder holding "settings.vxld", types "settings" and
// saves the dialog and the question that follows; answers No, then cancels.
void shootSaveDialog(testsupport::ShotFolder& shots, const QString& suffix, QWidget* parent) {
    testsupport::TempFolder temp;
    // An empty file is enough: it has to exist under the name the dialog arrives at, or no
    // question about replacing it would come.
    QFile existing(QString::fromStdString(temp.path()) + QStringLiteral("/settings.vxld"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QtAdjustFileChooser chooser(parent);
    chooser.setStartFolder(QString::fromStdString(temp.path()));
    // Set while a tick is being handled. The handler pumps events itself, so with a 20 ms interval
    // the 300 ms wait below would otherwise let further ticks in and run the steps twice.
    bool busy = false;
    // Turned on by the question and read by the dialog's branch, which then cancels instead of
    // typing again.
    bool asked = false;
    int attempts = 0;
    // chooseFileToSave blocks in a modal loop, so the steps are driven by a timer that keeps
    // ticking inside that loop.
    QTimer step;
    step.setInterval(20);
    QObject::connect(&step, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Between two dialogs there may be no visible modal window; such a tick does nothing and
        // the next one looks again.
        if (busy || modal == nullptr || !modal->isVisible()) return;
        busy = true;
        if (auto* question = qobject_cast<QMessageBox*>(modal)) {
            EXPECT_TRUE(shots.save(*question, QStringLiteral("replace-question-") + suffix));
            EXPECT_EQ(testsupport::clippedTexts(*question), QStringList());
            // Only "settings" is typed, so finding "settings.vxld" here also shows that the
            // extension was added before the file was looked for.
            EXPECT_TRUE(question->text().contains(QStringLiteral("settings.vxld"))) << question->text().toStdString();
            asked = true;
            // No leads back to the file dialog, which the next tick then cancels; without a No
            // button the question is rejected, so that the run still ends.
            question->button(QMessageBox::No) != nullptr ? question->button(QMessageBox::No)->click()
                                                         : question->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The counter rises only when the first two conditions hold. The first such tick sees
            // 0 and types the name; a later one sees 1 and cancels, which keeps a missing question
            // from hanging the test.
            if (!asked && nameField != nullptr && attempts++ == 0) {
                dialog->resize(720, 440);
                testsupport::pumpFor(std::chrono::milliseconds(300));  // the folder is read in the background
                nameField->setText(QStringLiteral("settings"));
                EXPECT_TRUE(shots.save(*dialog, QStringLiteral("save-dialog-") + suffix));
                // Queued, because accepting opens the question in a nested loop: called directly,
                // it would hold this handler with busy still set, and no tick could answer. Going
                // by name also reaches the slot although QFileDialog declares it protected.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            } else {
                dialog->reject();  // asked, or the question never came
            }
        }
        busy = false;
    });
    step.start();
    // Returns once the handler has closed the dialog; the cancel has to come out as not accepted.
    EXPECT_FALSE(chooser.chooseFileToSave().accepted);
    EXPECT_TRUE(asked);
}

TEST(LensScreenScreenshotCapture, UnderX11) {
    const auto folder = testsupport::ShotFolder::innerFolder(outputVariable);
    if (!folder) {
        GTEST_SKIP() << "runs inside LensScreenScreenshots.EnglishAndJapaneseUnderXvfb";
    }
    testsupport::ShotFolder shots(*folder);
    // A short fade saves waiting at each window; the scope object keeps the changed timing in
    // force until the test ends.
    auto t = platform::timing();
    t.screenFadeDuration = std::chrono::milliseconds(10);
    platform::ScopedTiming timing(t);

    LensModelsInfo models;
    models.machineName = "Varnix VX50 50mm F1.4 Prime\n  x1.4";
    LensModelsInfo::setShared(models);
    StartupResults::setDownloadedLensImage(QImage(QStringLiteral(":/images/LensImage.png")));
    StartupResults::setDownloadedFocusAdjustmentImage(QImage(QStringLiteral(":/images/FocusAdjustment.png")));
    StartupResults::setDownloadedFocusLimitImage(QImage(QStringLiteral(":/images/FocusLimit.png")));

    for (const auto& [language, suffix] : languages) {
        SCOPED_TRACE(suffix);
        // The language goes in before the delegate and the window are made, since texts looked up
        // at their creation would stay in the former one.
        ASSERT_TRUE(installLocalization(QLocale(language)));
        for (const auto& [lensName, lens] :
             {std::pair{"full", testsupport::zoomLens()}, std::pair{"bare", testsupport::bareLens()}}) {
            SCOPED_TRACE(lensName);
            LensBasicInfo::setShared(lens);
            LensAdjustData::working().set(testsupport::sampleSettings());
            AppDelegate delegate;
            UsbSerialThread thread;
            thread.setAppNewState(ApplicationState::lensInfoReread);
            // Stays null until the window asks for the lens screen, and becomes null again when
            // that widget is destroyed.
            QPointer<LensScreenWidget> lensScreen;
            MainWindowController window(
                ScreenFactories{[] { return std::make_unique<QWidget>(); },
                                [&]() -> std::unique_ptr<QWidget> {
                                    auto screen = std::make_unique<LensScreenWidget>(
                                        LensScreenController::make(thread, nullptr, {}), applicationTabs());
                                    screen->controller()->setFirmwareVersionText(
                                        LensUpdateOffer::firmwareVersionLabelText("0103"));
                                    lensScreen = screen.get();
                                    return screen;
                                }},
                [] {});
            window.windowDidLoad();
            window.show();
            // Connecting makes the window replace the blank first screen with the lens screen,
            // through the second factory.
            AppDelegate::assignConnected(true);
            // Both conditions are needed: the screen exists before the fade is over, and a picture
            // taken then would show it half faded.
            ASSERT_TRUE(testsupport::pumpUntil([&] { return lensScreen && !window.isFading(); }));
            for (const auto& [tab, tabName] : tabs) {
                SCOPED_TRACE(tabName);
                lensScreen->showSegment(tab);
                // The keyboard on the tab bar: the selected segment shows its focus ring.
                QWidget* segment = lensScreen->findChild<QWidget*>(QString::fromLatin1(segmentNames[raw(tab)]));
                ASSERT_NE(segment, nullptr);
                // The window has to be active first, as a widget in an inactive window does not
                // hold the keyboard's focus.
                window.activateWindow();
                segment->setFocus(Qt::TabFocusReason);
                testsupport::pumpFor(std::chrono::milliseconds(50));
                // For instance "lens-screen-focus-limiter-full-ja" for the limiter tab of the full
                // lens in Japanese.
                const QString name = QStringLiteral("lens-screen-%1-%2-%3")
                                         .arg(QString::fromLatin1(tabName), QString::fromLatin1(lensName),
                                              QString::fromLatin1(suffix));
                ASSERT_TRUE(shots.save(window, name));
                EXPECT_EQ(testsupport::clippedTexts(*lensScreen), QStringList());
            }
            // Once per language: the dialog's picture names carry the language alone, so a second
            // run for the other lens would use the same names. The string_view compares the
            // characters, not the pointers.
            if (std::string_view(lensName) == "full") {
                shootSaveDialog(shots, QString::fromLatin1(suffix), lensScreen);
            }
        }
    }
}

TEST(LensScreenScreenshots, EnglishAndJapaneseUnderXvfb) {
    VARNIX_RUN_SCREENSHOTS_UNDER_XVFB(outputVariable, "screenshots-lens-screen", "LensScreenScreenshotCapture.UnderX11",
                                      run);
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots-lens-screen");
    const auto shots = testsupport::readManifest(folder);
    // Three tabs for two lenses, the save dialog and its question, in two languages.
    EXPECT_EQ(shots.size(), 2u * 8u) << run.output.toStdString();
    testsupport::expectShotsDrawn(folder, shots);
    // The dialog pictures, named "save-dialog-" and "replace-question-", are passed over, since
    // their widths are not the window's.
    for (const auto& [name, shot] : shots) {
        if (name.startsWith(QStringLiteral("lens-screen"))) {
            EXPECT_EQ(shot.width, MainWindowController::windowWidth) << name.toStdString();
        }
    }
}

}  // namespace
}  // namespace varnix
