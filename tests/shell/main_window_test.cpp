/*
 * The tests drive a real main window through AppDelegate's connected flag and check which screen
 * it holds, how tall it becomes, when closing requests termination and which screen gets the menu
 * commands. The fixture's factories number the screens they make, so a serial tells a fresh screen
 * from a kept one. Setting the flag starts a fade at once, but the shown screen changes only when
 * the event loop has run the fade to its end. Tests therefore check the state in between first and
 * then call settle(). Screen 1, the start-up screen, is already in place when a test body begins.
 */
#include "shell/main_window_controller.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <vector>

#include "platform/timing.h"
#include "shell/app_delegate.h"
#include "shell/lens_screen_commands.h"
#include "firmware/ui/update_window_registry.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

using testsupport::pumpUntil;

// A screen that tells which one it is and records the menu commands it gets.
class TestScreen : public QWidget, public LensScreenCommands {
public:
    TestScreen(int serial, bool lens, int height) : serial_(serial), lens_(lens) {
        resize(640, height);  // the width is the window's, the height the screen's own
    }
    int serial() const { return serial_; }
    std::vector<std::string> commands;

    void showSegment(LensTab segment) override { record("segment " + std::to_string(raw(segment))); }
    void btnPushFactory() override { record("factory"); }
    void btnPushLoadFile() override { record("load"); }
    void btnPushSaveFile() override { record("save"); }

private:
    void record(std::string command) {
        if (lens_) {
            commands.push_back(std::move(command));
        }
    }
    int serial_;
    bool lens_;
};

// The start-up screen is no lens screen: it does not take menu commands.
class StartupScreen : public QWidget {
public:
    StartupScreen(int number, int height) : serial(number) { resize(640, height); }
    int serial;
};

class MainWindowTest : public ::testing::Test {
protected:
    static constexpr int startupHeight = 300;
    static constexpr int lensHeight = 520;

    void SetUp() override {
        // Starts from the current timing and shortens only the fade, so the other delays keep
        // their values.
        auto t = platform::timing();
        t.screenFadeDuration = std::chrono::milliseconds(20);
        timing_.emplace(t);
        window_ = std::make_unique<MainWindowController>(
            ScreenFactories{[this]() -> std::unique_ptr<QWidget> {
                                // Both factories share one counter: the start-up screen gets 1, a
                                // first lens screen 2 and a start-up screen after that 3.
                                return std::make_unique<StartupScreen>(++made_, startupHeight);
                            },
                            [this]() -> std::unique_ptr<QWidget> {
                                auto screen = std::make_unique<TestScreen>(++made_, true, lensHeight);
                                // The window takes ownership of the screen, so only a QPointer is
                                // kept here; it turns null when the screen is deleted.
                                lensScreens_.push_back(screen.get());
                                return screen;
                            }},
            [this] {
                ++terminateRequests_;
                // Counted inside the callback, because only this shows that the observation had
                // ended before termination was requested and not some time after.
                observersAtTerminate_ = delegate_.connected.observerCount();
            });
        window_->windowDidLoad();
        window_->move(100, 200);
        window_->show();
        // Waits for the first screen to settle, so that a fade seen in a test body is one the test
        // started itself.
        ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); }));
    }

    // Direct children only, so widgets inside a screen do not count as screens. A newly added or
    // raised child comes last, which is why the fade tests take back() as the new screen.
    QList<QWidget*> screens() const {
        return window_->contentView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Gives -1 for null or a widget of neither type; real serials start at 1 because made_ is
    // incremented before use.
    int serialOf(QWidget* w) const {
        if (auto* lens = dynamic_cast<TestScreen*>(w)) {
            return lens->serial();
        }
        if (auto* start = dynamic_cast<StartupScreen*>(w)) {
            return start->serial;
        }
        return -1;
    }
    // A failed assertion returns only from this helper: the test is marked as failed, but its body
    // goes on.
    void settle() { ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); })); }

    // Members are destroyed in reverse order: the window goes first, while the delegate it
    // observes and the counters its callbacks write to still exist, and the timing override goes
    // last.
    std::optional<platform::ScopedTiming> timing_;
    AppDelegate delegate_;
    int made_ = 0;
    int terminateRequests_ = 0;
    // Starts at a value no test expects, so a terminate callback that never ran cannot pass for
    // zero observers.
    std::size_t observersAtTerminate_ = 99;
    std::vector<QPointer<QWidget>> lensScreens_;
    std::unique_ptr<MainWindowController> window_;
};

TEST_F(MainWindowTest, ShowsTheStartupScreenAtLaunch) {
    EXPECT_EQ(window_->objectName(), QStringLiteral("mainWindow"));
    ASSERT_EQ(screens().size(), 1);
    EXPECT_EQ(serialOf(screens().front()), 1);
    EXPECT_EQ(window_->connectViewController(), screens().front());
    EXPECT_EQ(window_->width(), MainWindowController::windowWidth);
    EXPECT_EQ(window_->contentView()->height(), startupHeight);
    EXPECT_EQ(screens().front()->geometry(), window_->contentView()->rect());
    EXPECT_EQ(delegate_.connected.observerCount(), 1u);
}

TEST_F(MainWindowTest, OneSwapLeavesOneFreshScreen) {
    AppDelegate::assignConnected(true);
    settle();
    ASSERT_EQ(screens().size(), 1);
    EXPECT_EQ(serialOf(screens().front()), 2);
    EXPECT_EQ(window_->connectViewController(), screens().front());

    // An unchanged value still swaps in a fresh screen.
    AppDelegate::assignConnected(true);
    settle();
    ASSERT_EQ(screens().size(), 1);
    EXPECT_EQ(serialOf(screens().front()), 3);
}

TEST_F(MainWindowTest, TwoQuickSwapsLeaveOnlyTheNewestScreen) {
    // The two changes follow each other without a turn of the event loop, so the second swap meets
    // the first fade still under way. Lens screen 2 is overtaken by start-up screen 3.
    AppDelegate::assignConnected(true);
    ASSERT_TRUE(window_->isFading());
    AppDelegate::assignConnected(false);
    settle();
    ASSERT_EQ(screens().size(), 1);
    EXPECT_EQ(serialOf(screens().front()), 3);
    EXPECT_EQ(window_->connectViewController(), screens().front());
    EXPECT_EQ(screens().front()->graphicsEffect(), nullptr);
    EXPECT_EQ(window_->contentView()->height(), startupHeight);
    // The lens screen of the first swap is gone from the window.
    ASSERT_EQ(lensScreens_.size(), 1u);
    // The pointer may be null by now; the check below holds both for a deleted screen and for one
    // merely taken out of the window.
    QWidget* firstLens = lensScreens_.front().data();
    EXPECT_FALSE(screens().contains(firstLens));
}

TEST_F(MainWindowTest, ShownScreenIsSetOnlyWhenTheFadeCompletes) {
    QWidget* before = window_->connectViewController();
    AppDelegate::assignConnected(true);
    ASSERT_TRUE(window_->isFading());
    EXPECT_EQ(window_->connectViewController(), before);
    ASSERT_EQ(screens().size(), 2);
    // The new screen starts transparent on top of the old one.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(screens().back()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->opacity(), 1.0);
    settle();
    EXPECT_NE(window_->connectViewController(), before);
    EXPECT_EQ(serialOf(window_->connectViewController()), 2);
}

TEST_F(MainWindowTest, HeightChangeKeepsTheTopEdgeAndWidth) {
    const QRect start = window_->geometry();
    // The part of the window outside the content view, which a swap must leave alone. If it were
    // 24, the window would grow from 324 to 544.
    const int around = window_->height() - window_->contentView()->height();
    AppDelegate::assignConnected(true);
    // During the fade both screens keep their sizes, pinned to the top left.
    ASSERT_EQ(screens().size(), 2);
    EXPECT_EQ(screens().front()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(screens().front()->height(), startupHeight);
    EXPECT_EQ(screens().back()->geometry(), QRect(0, 0, window_->contentView()->width(), lensHeight));
    settle();
    const QRect grown = window_->geometry();
    EXPECT_EQ(grown.top(), start.top());
    EXPECT_EQ(grown.left(), start.left());
    EXPECT_EQ(grown.width(), start.width());
    EXPECT_EQ(grown.height(), around + lensHeight);
    // After the fade the screen fills the content view and follows its size.
    EXPECT_EQ(screens().front()->geometry(), window_->contentView()->rect());
    window_->resize(window_->width(), window_->height() + 40);
    EXPECT_EQ(screens().front()->height(), lensHeight + 40);
}

TEST_F(MainWindowTest, ClosingRequestsTerminateExactlyOnceAfterTheObservationEnds) {
    window_->close();
    EXPECT_EQ(terminateRequests_, 1);
    EXPECT_EQ(observersAtTerminate_, 0u);
    EXPECT_FALSE(window_->isVisible());
    // Shown again so that the second close acts on a visible window; the count must still stay at
    // one.
    window_->show();
    window_->close();
    EXPECT_EQ(terminateRequests_, 1);
    // No longer observing: a change of the flag swaps nothing.
    QWidget* shown = window_->connectViewController();
    AppDelegate::assignConnected(true);
    EXPECT_FALSE(window_->isFading());
    EXPECT_EQ(window_->connectViewController(), shown);
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileAnUpdateWindowIsOpen) {
    {
        int broughtToFront = 0;
        // The mark stands for an open update window until the end of this block, and its callback
        // runs when the close is refused.
        UpdateWindowRegistry::OpenMark updating([&] { ++broughtToFront; });
        window_->close();
        EXPECT_TRUE(window_->isVisible());
        EXPECT_EQ(broughtToFront, 1) << "the update window shows the user why";
        EXPECT_EQ(terminateRequests_, 0);
        // A refused close must leave the window working, so it still observes the flag.
        EXPECT_EQ(delegate_.connected.observerCount(), 1u);
    }
    window_->close();
    EXPECT_EQ(terminateRequests_, 1);
}

TEST_F(MainWindowTest, NotificationsWithAnotherContextAreIgnored) {
    int other = 0;
    // The value true would start a swap if it were accepted; the address of a local variable
    // serves as the foreign context.
    window_->observeConnected(true, &other);
    EXPECT_FALSE(window_->isFading());
    EXPECT_EQ(screens().size(), 1);
}

TEST_F(MainWindowTest, MenuCommandsReachOnlyTheLensScreen) {
    // The start-up screen is shown: every command does nothing.
    window_->showFocusAdjustment();
    window_->restoreToFactorySettings();
    window_->openLensAdjustFile();
    window_->saveLensAdjustFile();

    AppDelegate::assignConnected(true);
    // During the fade the lens screen is not the shown one yet.
    window_->showMiscellaneous();
    settle();
    auto* lens = dynamic_cast<TestScreen*>(window_->connectViewController());
    ASSERT_NE(lens, nullptr);
    // Neither the commands sent before the swap nor the one sent during the fade were saved up for
    // the new screen.
    EXPECT_TRUE(lens->commands.empty());
    window_->showFocusAdjustment();
    window_->showFocusLimiter();
    window_->showMiscellaneous();
    window_->restoreToFactorySettings();
    window_->openLensAdjustFile();
    window_->saveLensAdjustFile();
    EXPECT_EQ(lens->commands, (std::vector<std::string>{"segment 0", "segment 1", "segment 2", "factory", "load",
                                                         "save"}));
}

TEST(MainWindowWithoutScreens, ASwapWithoutAScreenChangesNothing) {
    AppDelegate delegate;
    int terminate = 0;
    // One factory yields no screen and the other is not set at all; the window must cope with
    // both.
    MainWindowController window(ScreenFactories{[] { return std::unique_ptr<QWidget>(); }, nullptr},
                                [&] { ++terminate; });
    window.windowDidLoad();
    EXPECT_EQ(window.connectViewController(), nullptr);
    EXPECT_FALSE(window.isFading());
    AppDelegate::assignConnected(true);
    EXPECT_FALSE(window.isFading());
    EXPECT_TRUE(window.contentView()->findChildren<QWidget*>().isEmpty());
}

}  // namespace
}  // namespace varnix
