/*
 * Runs the update window on the test's own thread, drives it through its controller and reads back
 * its labels, bar, flags and accessibility names. Cross-thread work reaches the controls through
 * the platform main queue, so tests drain or pump that queue before they read a result. An update
 * ends by handing one code to the delegate and destroying the window, and the tests wait for
 * either or both. The tests that need a running update lengthen the start delay, and name a target
 * before the window is shown.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLocale>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <thread>

#include "firmware/ui/update_window.h"
#include "firmware/update_progress.h"
#include "shell/app_delegate.h"
#include "shell/localization.h"
#include "firmware/ui/update_window_registry.h"
#include "platform/dispatch.h"
#include "platform/timing.h"
#include "shell_test_support.h"
#include "tests/support/temp_folder.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;

// Keeps each code in the order it came. Tests compare the whole vector, so a second report fails
// them as surely as a wrong one.
class Opener : public UpdateResultDelegate {
public:
    void updateFinished(FwErrorCode code) override { codes.push_back(code); }
    std::vector<FwErrorCode> codes;
};

class UpdateWindowTest : public ::testing::Test {
protected:
    // Binding makes this thread the one that runs main-queue work, so runPending() and runUntil()
    // here can touch widgets.
    void SetUp() override { platform::mainQueue().bindToCurrentThread(); }
    // The order matters: background work finishes first because it may still post to the main
    // queue, then those posts run while the window exists, then the window goes. If it has already
    // closed, the QPointer is null and the delete does nothing.
    void TearDown() override {
        platform::globalQueue().waitIdle(5s);
        platform::mainQueue().runPending();
        delete window.data();
        removeLocalization();  // the other tests read the keys themselves
    }

    // A window whose server cannot be reached, so nothing leaves this machine.
    UpdateWindow* makeWindow(QWidget* owner = nullptr) {
        auto controller = ViewControllerUpdate::make(
            NetworkInterface::make(ServerAddress{"http", "firmware.invalid", 0}), FileIO(data.path()));
        window = new UpdateWindow(controller, owner);
        controller->setDelegate(opener);
        return window;
    }
    // Returns true once done() holds and false when ten seconds pass first, so callers assert the
    // result and do not go on with a half-finished update.
    bool pumpUntil(const std::function<bool()>& done) {
        return platform::mainQueue().runUntil(
            [&] {
                QCoreApplication::processEvents();
                // Deferred deletes are not delivered by processEvents() when no event loop is
                // running. Without this call a window released through deleteLater() would stay
                // alive and waits on window.isNull() would run out.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            10s);
    }

    testsupport::TempFolder data;
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    // Turns null by itself when the window is destroyed, which is how the tests see that it is
    // gone. The plain pointer from makeWindow() must not be used after that.
    QPointer<UpdateWindow> window;
};

TEST_F(UpdateWindowTest, ControlsFollowTheModelAndTheOutcomeClosesTheWindow) {
    platform::Timing t;
    // Long enough that the checks below run before the outcome closes the window,
    // also on a loaded machine under a sanitizer.
    t.updateStartDelay = 1000ms;
    platform::ScopedTiming timing(t);
    auto* w = makeWindow();
    // The target has to be set before show(): a window shown without one ends with sendFileError,
    // as the next test checks.
    w->controller()->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
    w->show();

    EXPECT_EQ(w->windowTitle(), "updateTitle");  // no table loaded: the key shows
    EXPECT_EQ(w->progressBar()->minimum(), 0);
    EXPECT_EQ(w->progressBar()->maximum(), 100);
    EXPECT_EQ(w->progressBar()->value(), 0);
    EXPECT_EQ(w->txtPercent()->text(), "0%");
    EXPECT_EQ(w->txtState()->text(), "updateStateConnecting");
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w->isModal());

    w->controller()->changeProgress(39.99);
    // The fraction is cut off, not rounded: 39.99 shows 39, so the bar does not reach 40 before
    // decoding starts.
    EXPECT_EQ(w->progressBar()->value(), 39);
    EXPECT_EQ(w->txtPercent()->text(), "39%");
    w->controller()->changeState(FwUpdateState::decodeStart);
    // The state change alone moves the bar, from 39 to 40, with no changeProgress() call.
    EXPECT_EQ(w->progressBar()->value(), 40);
    EXPECT_EQ(w->txtState()->text(), "updateStateDecoding");
    w->controller()->changeState(FwUpdateState::decodeComplete);
    EXPECT_EQ(w->txtPercent()->text(), "50%");
    EXPECT_EQ(w->txtState()->text(), "updateStateDecoding") << "a state without text keeps the one shown";

    // From another thread the controls change only once the main queue ran.
    std::thread([&] { w->controller()->changeProgress(72.5); }).join();
    EXPECT_EQ(w->txtPercent()->text(), "50%");
    platform::mainQueue().runPending();
    // 72.5 becomes 72, by the same cut as 39.99 above.
    EXPECT_EQ(w->txtPercent()->text(), "72%");

    // The user cannot close the window while the update runs.
    w->close();
    EXPECT_TRUE(w->isVisible());

    // Waits for both signs of the end, so the test does not depend on whether the code or the
    // destruction comes first.
    ASSERT_TRUE(pumpUntil([&] { return !opener->codes.empty() && window.isNull(); }));
    EXPECT_EQ(opener->codes, std::vector<FwErrorCode>{FwErrorCode::networkError});
}

TEST_F(UpdateWindowTest, WindowWithoutTargetClosesWithSendFileError) {
    auto* w = makeWindow();
    w->show();
    // The result is not delivered from inside show(); it arrives only when the queues are pumped.
    EXPECT_TRUE(opener->codes.empty());
    ASSERT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_EQ(opener->codes, std::vector<FwErrorCode>{FwErrorCode::sendFileError});
}

TEST_F(UpdateWindowTest, OpensOverTheMainWindowStaysOnTopAndIsNotModal) {
    QWidget mainWindow;
    mainWindow.setGeometry(40, 30, 800, 560);
    mainWindow.show();
    auto* w = makeWindow(&mainWindow);
    w->show();
    // The helper returns a list of faults, so a failure prints what is wrong with the placement
    // and not just false.
    EXPECT_EQ(testsupport::placementFaults(*w, mainWindow), QStringList());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A QWidget with a parent is embedded in it unless it carries a window flag, so this shows
    // that the owner did not swallow the update window.
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    ASSERT_TRUE(pumpUntil([&] { return window.isNull(); }));  // no target: it closes at once
}

TEST_F(UpdateWindowTest, MarksAnUpdateOpenUntilTheWindowIsGone) {
    EXPECT_FALSE(UpdateWindowRegistry::isAnyOpen());
    auto* w = makeWindow();
    // The mark is set by construction, before show(), so there is no gap in which the update
    // exists unnoticed.
    EXPECT_TRUE(UpdateWindowRegistry::isAnyOpen()) << "the main window must refuse to close now";
    w->show();
    ASSERT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_FALSE(UpdateWindowRegistry::isAnyOpen());
}

TEST_F(UpdateWindowTest, ARefusedQuitBringsTheUpdateWindowToTheFront) {
    platform::Timing t;
    t.updateStartDelay = 1000ms;  // the update stays in progress while this test runs
    platform::ScopedTiming timing(t);
    AppDelegate delegate;
    QWidget mainWindow;
    mainWindow.show();
    auto* w = makeWindow();
    w->controller()->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
    w->show();
    // The main window is made active first; otherwise the update window, shown last, could already
    // be in front and the final check would prove nothing.
    mainWindow.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &mainWindow; }));

    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window.data(); }))
        << "the user must see why quitting was refused";
}

// A screen reader meets a dialog named by its title, whose progress bar is named by
// the state line above it and follows it.
TEST_F(UpdateWindowTest, AScreenReaderMeetsANamedDialogWhoseProgressSaysWhatProgresses) {
    platform::Timing t;
    t.updateStartDelay = 1000ms;  // the update stays in progress while this test runs
    platform::ScopedTiming timing(t);
    const struct {
        QLocale::Language language;
        const char* title;
        const char* connecting;
    } cases[] = {
        {QLocale::English, "Firmware Update", "Connecting to the server…"},
        {QLocale::Japanese, "ファームウェアアップデート", "サーバーに接続しています…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each round installs its language before it builds the window, so the window's first
        // texts can already come from that table.
        ASSERT_TRUE(installLocalization(QLocale(c.language)));
        auto* w = makeWindow();
        w->controller()->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
        w->show();
        ASSERT_TRUE(pumpUntil([&] { return w->isVisible(); }));

        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->role(), QAccessible::Dialog);
        EXPECT_EQ(dialog->text(QAccessible::Name), QString::fromUtf8(c.title));

        QAccessibleInterface* progress = QAccessible::queryAccessibleInterface(w->progressBar());
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->role(), QAccessible::ProgressBar);
        // The bar hangs directly under the dialog in the accessibility tree, with no container
        // between them.
        EXPECT_EQ(progress->parent()->object(), w);
        EXPECT_EQ(progress->text(QAccessible::Name), QString::fromUtf8(c.connecting));
        w->controller()->changeState(FwUpdateState::sendStart);
        w->controller()->changeProgress(63);
        // The interface was fetched before the state changed, so a match shows that the name
        // follows the label and is not a copy from when the window was built.
        EXPECT_EQ(progress->text(QAccessible::Name), w->txtState()->text());
        EXPECT_EQ(progress->text(QAccessible::Name), localized("updateStateSending"));
        ASSERT_NE(progress->valueInterface(), nullptr);
        EXPECT_EQ(progress->valueInterface()->currentValue().toInt(), 63);
        delete window.data();  // the window refuses to close mid-update
    }
}

TEST_F(UpdateWindowTest, EveryStateTextShowsWholeInBothLanguages) {
    platform::Timing t;
    t.updateStartDelay = 1000ms;  // the update stays in progress while this test runs
    platform::ScopedTiming timing(t);
    for (const auto language : {QLocale::English, QLocale::Japanese}) {
        ASSERT_TRUE(installLocalization(QLocale(language)));
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        auto* w = makeWindow();
        w->controller()->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
        w->show();
        ASSERT_TRUE(pumpUntil([&] { return w->isVisible(); }));
        // Taken after the window is visible, when its layout has settled; this is the size every
        // state must keep.
        const QSize shownSize = w->size();
        QLabel* label = w->txtState();
        EXPECT_TRUE(label->wordWrap());
        // Walks the states by their numeric values, both ends included. States without a text key
        // are skipped because they leave the label as it was.
        for (int state = static_cast<int>(FwUpdateState::connecting);
             state <= static_cast<int>(FwUpdateState::sendComplete); ++state) {
            const auto key = stateTextKey(static_cast<FwUpdateState>(state));
            if (!key) {
                continue;
            }
            SCOPED_TRACE(std::string(*key));
            w->controller()->changeState(static_cast<FwUpdateState>(state));
            // The condition holds at once, but pumpUntil() handles events before it asks, so one
            // pass lets the layout take in the new text before it is measured.
            pumpUntil([] { return true; });
            // A key missing from the table shows as the key itself, so equal strings would mean an
            // untranslated state.
            ASSERT_NE(label->text().toStdString(), std::string(*key)) << "the table holds the state text";
            // Compares the height the wrapped text needs at the present width with the height the
            // label has: a text that wraps to three lines in a label two lines high fails.
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "lines cut off";
            // With word wrap on, the least width comes from the longest piece that cannot be
            // broken.
            EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "a word cut off";
            EXPECT_EQ(w->size(), shownSize) << "the window keeps its size from state to state";
        }
        delete window.data();  // the window refuses to close mid-update
    }
}

}  // namespace
}  // namespace varnix
