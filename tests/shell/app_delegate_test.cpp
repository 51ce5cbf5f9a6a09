/*
 * Checks what the application delegate does to the world around it: flag notifications, menu
 * texts, opened addresses, and windows closed or run modally. The static pulse and assign calls
 * act on whichever delegate AppDelegate::shared() returns, so the tests control exactly when one
 * exists. A call made on the main thread takes effect before it returns, while one made on a
 * worker thread waits in the main queue until the test pumps it. FlagRecorder observes a flag and
 * keeps both the values and the threads they arrived on.
 */
#include "shell/app_delegate.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <atomic>
#include <thread>
#include <vector>

#include "shell/main_queue_binding.h"
#include "shell/progress_panel.h"
#include "firmware/ui/update_window_registry.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

using testsupport::pumpUntil;

class AppDelegateTest : public ::testing::Test {
protected:
    // The texts and addresses are compared with the English table, so it has to be in place before
    // a test body runs.
    void SetUp() override { testsupport::useEnglishTable(); }
    // Gives background work up to five seconds to end, so that it does not run on into the next
    // test. The result is ignored: a timeout here does not fail the test.
    void TearDown() override { platform::globalQueue().waitIdle(std::chrono::seconds(5)); }
};

// Records what an observer with its own context hears, and on which thread.
struct FlagRecorder {
    // Only the address of this member matters: it is the token by which the recorder knows its own
    // notifications. The value is not read.
    int myContext = 0;
    std::vector<bool> values;
    std::vector<std::thread::id> threads;
    platform::ObservableBool::Registration registration = 0;

    // The observer captures this, so a recorder must stay where it is once attached and be alive
    // whenever the flag is assigned.
    void attach(platform::ObservableBool& flag) {
        registration = flag.addObserver(&myContext, [this](bool v, platform::ObservableBool::Context c) {
            // Notifications that carry another context are dropped, so values holds only what was
            // meant for this registration.
            if (c != &myContext) {
                return;
            }
            values.push_back(v);
            threads.push_back(std::this_thread::get_id());
        });
    }
};

TEST_F(AppDelegateTest, FlagsStartFalseAndNotifyOnEveryAssignment) {
    AppDelegate delegate;
    EXPECT_EQ(AppDelegate::shared(), &delegate);
    EXPECT_FALSE(delegate.connected.get());
    EXPECT_FALSE(delegate.write.get());
    EXPECT_FALSE(delegate.control.get());

    FlagRecorder recorder;
    recorder.attach(delegate.connected);
    // The flag is already false, so the first two assignments change nothing and must still be
    // heard. An observer told only of changes would have recorded a single true instead of four
    // values.
    AppDelegate::assignConnected(false);
    AppDelegate::assignConnected(false);
    AppDelegate::assignConnected(true);
    AppDelegate::assignConnected(true);
    EXPECT_EQ(recorder.values, (std::vector<bool>{false, false, true, true}));
}

TEST_F(AppDelegateTest, PulseOnTheMainThreadHasFinishedWhenItReturns) {
    AppDelegate delegate;
    FlagRecorder write;
    FlagRecorder control;
    write.attach(delegate.write);
    control.attach(delegate.control);
    AppDelegate::pulseWrite();
    // Nothing pumps the main queue before this check, so both the rise and the fall must have
    // happened inside pulseWrite.
    EXPECT_EQ(write.values, (std::vector<bool>{true, false}));
    // The two flags are independent: a write pulse must leave the control observer without a
    // single call.
    EXPECT_TRUE(control.values.empty());
    AppDelegate::pulseControl();
    EXPECT_EQ(control.values, (std::vector<bool>{true, false}));
    EXPECT_FALSE(delegate.write.get());
    EXPECT_FALSE(delegate.control.get());
}

TEST_F(AppDelegateTest, PulseFromAWorkerThreadRunsLaterOnTheMainThread) {
    AppDelegate delegate;
    FlagRecorder write;
    FlagRecorder connected;
    write.attach(delegate.write);
    connected.attach(delegate.connected);
    std::thread worker([] {
        AppDelegate::pulseWrite();
        AppDelegate::assignConnected(true);
    });
    // The main thread is blocked here, so this join also shows that the worker's calls do not wait
    // for the main queue. If they did, neither thread could go on.
    worker.join();
    // The hop has not reached the main thread: nothing was assigned yet.
    ASSERT_TRUE(platform::globalQueue().waitIdle(std::chrono::seconds(5)));
    EXPECT_TRUE(write.values.empty());
    EXPECT_TRUE(connected.values.empty());
    EXPECT_FALSE(delegate.connected.get());

    // The connected flag is assigned after the pulse, so waiting for it is enough: by then both
    // values of the write pulse have been recorded, in the order the worker asked for them.
    EXPECT_TRUE(pumpUntil([&] { return !connected.values.empty(); }));
    EXPECT_EQ(write.values, (std::vector<bool>{true, false}));
    EXPECT_EQ(connected.values, std::vector<bool>{true});
    for (const auto& id : write.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(AppDelegateTest, WithoutADelegatePulsesDoNothing) {
    // Holds only if a delegate destroyed by an earlier test has withdrawn itself from shared().
    ASSERT_EQ(AppDelegate::shared(), nullptr);
    AppDelegate::pulseWrite();
    AppDelegate::assignConnected(true);
    std::thread([] { AppDelegate::pulseControl(); }).join();
    EXPECT_TRUE(platform::globalQueue().waitIdle(std::chrono::seconds(5)));
    // Zero means that the calls were dropped before anything was queued, even the one from the
    // worker thread. The next test differs: there a delegate exists at the time of the call, and
    // one block is queued.
    EXPECT_EQ(platform::mainQueue().runPending(), 0u);
}

TEST_F(AppDelegateTest, AWorkerPulseWhoseDelegateIsGoneByThenDoesNothing) {
    // An optional lets the test destroy the delegate at a chosen moment, between the queuing of
    // the pulse and its run.
    std::optional<AppDelegate> delegate;
    delegate.emplace();
    std::thread([] { AppDelegate::pulseWrite(); }).join();
    ASSERT_TRUE(platform::globalQueue().waitIdle(std::chrono::seconds(5)));
    // The block is already queued at this point, so it must look for the delegate when it runs and
    // not keep the pointer it saw earlier.
    delegate.reset();
    EXPECT_EQ(platform::mainQueue().runPending(), 1u);  // ran, found no delegate
}

TEST_F(AppDelegateTest, MenuTextsComeFromTheirKeys) {
    AppDelegate delegate;
    const std::pair<const QString*, const char*> texts[] = {
        {&delegate.menuFileItemText, "menuFileItem"},
        {&delegate.menuSaveAsText, "menuSaveAs"},
        {&delegate.menuAppItemQuitText, "menuAppItemQuit"},
        {&delegate.menuFocusLimitText, "menuFocusLimit"},
        {&delegate.menuHelpItemUserInformationText, "menuHelpItemUserInformation"},
        {&delegate.downloadUrlText, "downloadUrl"},
        {&delegate.manualUrlText, "manualUrl"},
    };
    for (const auto& [text, key] : texts) {
        EXPECT_EQ(*text, localized(key)) << key;
        // A key without an entry comes back from localized() unchanged, so the comparison above
        // would pass even with the entry absent. This one catches that case.
        EXPECT_NE(*text, QString::fromUtf8(key)) << key << " is missing from the English table";
    }
}

TEST_F(AppDelegateTest, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://www.varnix.example/manual/", true},
        {"http://www.varnix.example/download", true},
        {"HTTPS://www.varnix.example/", true},
        {"ftp://www.varnix.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
        {"manualUrl", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(AppDelegate::helpAddress(QString::fromUtf8(text)).has_value(), valid) << text;
    }

    AppDelegate delegate;
    std::vector<QUrl> opened;
    // Replaces the real opener, so no browser starts and the addresses can be compared. Returning
    // true reports each one as opened.
    delegate.setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    delegate.openHelpFile();
    delegate.openDownloadURL();
    // Stops the test before the indexing below if an address was refused or opened twice.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(localized("manualUrl")));
    EXPECT_EQ(opened[1], QUrl(localized("downloadUrl")));
}

TEST_F(AppDelegateTest, QuitClosesEveryWindowAndCancelsTheTermination) {
    AppDelegate delegate;
    // With this setting on, closing the last of the two windows below could make Qt quit by
    // itself, past the delegate's own decision.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    QMainWindow first;
    QMainWindow second;
    first.show();
    second.show();
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_FALSE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
}

TEST_F(AppDelegateTest, QuitIsRefusedWhileAnUpdateWindowIsOpen) {
    AppDelegate delegate;
    QMainWindow window;
    window.show();
    {
        int broughtToFront = 0;
        // The mark counts as an open update window for as long as it lives. Its callback stands
        // for bringing that window to the front.
        UpdateWindowRegistry::OpenMark updating([&] { ++broughtToFront; });
        EXPECT_TRUE(UpdateWindowRegistry::isAnyOpen());
        EXPECT_FALSE(delegate.applicationShouldTerminate());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(broughtToFront, 1) << "the update window shows the user why";
    }
    EXPECT_FALSE(UpdateWindowRegistry::isAnyOpen());
    // The return value is false for a refused quit and for an accepted one, so only the window's
    // visibility tells them apart: still shown above, closed here.
    EXPECT_FALSE(delegate.applicationShouldTerminate());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AppDelegateTest, AboutDoesNothingWhileAModalWindowIsOpen) {
    ScopedMainQueueOnQt mainQueueOnQt;
    AppDelegate delegate;
    ProgressPanel panel;
    bool aboutAppeared = false;
    // Has to be set up before runModal, which blocks until the callback has ended the panel's
    // modal run.
    testsupport::whenModalShows([&](QWidget*) {
        delegate.aboutApplication();  // returns at once: the panel is modal
        for (QWidget* w : QApplication::topLevelWidgets()) {
            aboutAppeared = aboutAppeared || w->objectName() == QStringLiteral("aboutWindow");
        }
        // Without this the modal run below would not end.
        panel.stopModal();
    });
    panel.runModal();
    EXPECT_FALSE(aboutAppeared);
}

TEST_F(AppDelegateTest, AboutRunsModallyUntilItsWindowCloses) {
    AppDelegate delegate;
    QString shownName;
    // Closing the window from inside its modal run is what lets aboutApplication return. The name
    // is copied first, while the window is certain to exist.
    testsupport::whenModalShows([&](QWidget* modal) {
        shownName = modal->objectName();
        modal->close();
    });
    delegate.aboutApplication();
    EXPECT_EQ(shownName, QStringLiteral("aboutWindow"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace varnix
