// The lens screen's widget: each control once, the header, the tab stack, and
// the File and View menus of the main window reaching it.

#include "screens/lens_screen_widget.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <array>
#include <string>
#include <vector>

#include "screens/focus_adjustment_tab.h"
#include "screens/focus_limiter_tab.h"
#include "screens/miscellaneous_tab.h"
#include "lens_screen_test_support.h"
#include "tests/screens/tab_test_fixtures.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "shell/main_queue_binding.h"
#include "shell/main_window_controller.h"
#include "shell/progress_panel.h"
#include "shell/startup_results.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using AS = ApplicationState;
using testsupport::pumpUntil;

// Drives the lens screen as its users do, by clicks, letters, menus, Tab and arrow keys and a
// screen reader's interface, and checks which command, alert, page and focus result. The commands
// for loading, saving and updating are replaced with recorders, and the alerts are answered by a
// recorder as well. The fixtures build on one another: the first makes a lone screen, the second
// places it in a main window behind a blank start-up screen, the third activates that window and
// connects a lens. A recorded command does not bring the thread's state back to lensInfo, so the
// tests set it by hand before the next guarded command.
struct CommandCalls {
    std::vector<std::string> calls;
    // Starts from the shared services and swaps three of them. The closures keep a pointer to this
    // object, so it has to outlive each controller that received them.
    LensScreenController::Services services() {
        LensScreenController::Services h = LensScreenController::sharedServices();
        h.loadFile = [this] { calls.push_back("load"); };
        h.saveFile = [this] { calls.push_back("save"); };
        h.checkFwUpdate = [this] { calls.push_back("update"); };
        return h;
    }
};

class LensScreenWidgetTest : public ::testing::Test {
protected:
    // The state starts at lensInfoReread; a shown screen moves it on to lensInfo, which the tests
    // wait for before they use a guarded command.
    void SetUp() override {
        testsupport::useEnglishTable();
        timing_.emplace(testsupport::fastTiming());
        delegate_.emplace();
        thread_.setAppNewState(AS::lensInfoReread);
    }

    std::unique_ptr<LensScreenWidget> makeScreen(const LensTabFactories& tabs = applicationLensTabs()) {
        auto controller = LensScreenController::make(thread_, nullptr, {});
        // The recorders are in place before the widget exists, so none of its controls can reach
        // the real commands.
        controller->setServices(commands_.services());
        return std::make_unique<LensScreenWidget>(std::move(controller), tabs);
    }

    // Looks a control up by its object name. A missing one is reported under that name and
    // returned as null, since the ASSERT macros need a function returning void.
    template <typename T = QPushButton>
    static T* child(QWidget& w, const char* name) {
        T* found = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::optional<platform::ScopedTiming> timing_;
    std::optional<AppDelegate> delegate_;  // after the table: it looks its menu texts up once
    UsbSerialThread thread_;
    CommandCalls commands_;
};

// Works through the controls twice: first each one has its effect, then, after the release, the
// same clicks have to leave all counts as they were.
TEST_F(LensScreenWidgetTest, EachControlReachesItsActionUntilTheActionsAreReleased) {
    auto screen = makeScreen();
    screen->show();
    ASSERT_TRUE(pumpUntil([&] { return thread_.appNewState() == AS::lensInfo; }));
    testsupport::AlertRecorder alerts(thread_, screen->controller());
    // Answers both cautions with their negative button, so that neither applying nor restoring
    // goes on past its question.
    alerts.setNegative(true);
    testsupport::PulseCounter pulses(*delegate_);

    for (const char* name : {"btnApplySettings", "btnRestoreFactory", "btnOpen", "btnSaveAs", "btnUpdate"}) {
        child(*screen, name)->click();
        thread_.setAppNewState(AS::lensInfo);  // the recorded commands stand in for whole ones
    }
    EXPECT_EQ(alerts.ids(),
              (std::vector<DialogId>{DialogId::dialogCustomizeCaution, DialogId::dialogInitializeCaution}));
    EXPECT_EQ(commands_.calls, (std::vector<std::string>{"load", "save", "update"}));
    // Five clicks, five write pulses: the two cancelled cautions had theirs too, so the pulse does
    // not depend on the answer.
    EXPECT_EQ(pulses.writes, 5);

    child(*screen, "tabMiscellaneous")->click();
    EXPECT_EQ(screen->tabStack()->currentIndex(), 2);
    // Changing the page sends a pulse as well, which makes six.
    EXPECT_EQ(pulses.writes, 6);

    // From here on, six more clicks change nothing: two alerts, three commands, six pulses, and
    // page 2 stays although the first segment is clicked.
    screen->controller()->releaseAction();
    for (const char* name : {"btnApplySettings", "btnRestoreFactory", "btnOpen", "btnSaveAs", "btnUpdate",
                             "tabFocusAdjustment"}) {
        child(*screen, name)->click();
    }
    EXPECT_EQ(alerts.ids().size(), 2u);
    EXPECT_EQ(commands_.calls.size(), 3u);
    EXPECT_EQ(screen->tabStack()->currentIndex(), 2);
    EXPECT_EQ(pulses.writes, 6);
}

TEST_F(LensScreenWidgetTest, AltAndAButtonsLetterPressItInBothLanguages) {
    for (QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        ASSERT_TRUE(installLocalization(QLocale(language)));
        // The second language starts afresh: without the clearing its first letter would find two
        // calls from the first one, and the wait for exactly one would run out.
        commands_.calls.clear();
        thread_.setAppNewState(AS::lensInfoReread);
        auto screen = makeScreen();
        screen->show();
        screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        ASSERT_TRUE(pumpUntil([&] { return thread_.appNewState() == AS::lensInfo; }));

        // One letter for each button, none of them a menu's.
        QSet<QString> letters;
        for (const char* key : {"menuFileItem", "menuEditItem", "menuViewItem", "menuHelpItem"}) {
            letters.insert(QKeySequence::mnemonic(localized(key)).toString());
        }
        const char* const buttons[] = {"btnApplySettings", "btnRestoreFactory", "btnOpen", "btnSaveAs",
                                       "btnUpdate", "tabFocusAdjustment", "tabLimiter", "tabMiscellaneous"};
        for (const char* name : buttons) {
            // The empty letter is checked apart, because the count below would take an empty
            // string for one more distinct letter.
            const QKeySequence letter = QKeySequence::mnemonic(child(*screen, name)->text());
            EXPECT_FALSE(letter.isEmpty()) << name;
            letters.insert(letter.toString());
        }
        // The set drops duplicates, so four menus and eight buttons give 12 only if no two share a
        // letter.
        EXPECT_EQ(letters.size(), 4 + static_cast<qsizetype>(std::size(buttons)));

        // A button's letter clicks it a moment later, as a click would look.
        QTest::keyClick(screen.get(), Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(pumpUntil([&] { return commands_.calls.size() == 1; }));
        thread_.setAppNewState(AS::lensInfo);  // the recorded command stands in for the whole one
        // The letters are fixed here, not read from the texts, so O, A and T have to work in
        // Japanese as in English.
        QTest::keyClick(screen.get(), Qt::Key_A, Qt::AltModifier);
        EXPECT_TRUE(pumpUntil([&] { return commands_.calls.size() == 2; }));
        QTest::keyClick(screen.get(), Qt::Key_T, Qt::AltModifier);
        EXPECT_TRUE(pumpUntil([&] { return screen->tabStack()->currentIndex() == 2; }));
        EXPECT_EQ(commands_.calls, (std::vector<std::string>{"load", "save"}));
        EXPECT_EQ(screen->tabStack()->currentIndex(), 2);
    }
    // The installed language outlasts this test, so English is put back for what runs next in the
    // same process.
    testsupport::useEnglishTable();
}

TEST_F(LensScreenWidgetTest, ControlsCarryTheirTextsAndTheHeaderItsCopiesAsPlainText) {
    LensModelsInfo models;
    // Markup in the name shows whether the label takes it literally; a rich text label would turn
    // the tags into bold type.
    models.machineName = "<b>Varnix</b> 50mm\n  x1.4";
    LensModelsInfo::setShared(models);
    LensBasicInfo lens;
    lens.modelName = "VX50";
    LensBasicInfo::setShared(lens);
    // Larger than 200 by 120 in both directions, so the bounds checked below hold only if the
    // header scales the picture down.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    StartupResults::setDownloadedLensImage(picture);
    auto screen = makeScreen();

    // Object name and text key of each control. They differ for four of the buttons, such as
    // btnOpen with btnCustomLoad, so one cannot be derived from the other.
    const std::pair<const char*, const char*> texts[] = {
        {"btnApplySettings", "btnCustomSet"}, {"btnRestoreFactory", "btnFactoryDefault"},
        {"btnOpen", "btnCustomLoad"},         {"btnSaveAs", "btnCustomSave"},
        {"btnUpdate", "btnUpdate"},           {"tabFocusAdjustment", "tabFocusAdjustment"},
        {"tabLimiter", "tabLimiter"},         {"tabMiscellaneous", "tabMiscellaneous"},
    };
    for (const auto& [name, key] : texts) {
        // The first check alone would also pass if both sides were the bare key; the second one
        // makes sure that a real text is shown.
        EXPECT_EQ(child(*screen, name)->text(), localized(key)) << name;
        EXPECT_NE(child(*screen, name)->text(), QString::fromLatin1(key)) << name;
    }
    for (const auto& [name, key] : {std::pair{"lblInfoModel", "infoModel"}, std::pair{"lblInfoMount", "infoMount"},
                                    std::pair{"lblInfoFirmware", "infoFirmware"}}) {
        EXPECT_EQ(child<QLabel>(*screen, name)->text(), localized(key));
        EXPECT_NE(localized(key), QString::fromLatin1(key));
    }
    auto* machine = child<QLabel>(*screen, "txtMachineName");
    EXPECT_EQ(machine->text(), QString::fromStdString(models.machineName));
    EXPECT_EQ(machine->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(*screen, "txtModelName")->text(), QStringLiteral("VX50"));
    // No mount was set above, so this is the name shown for a LensBasicInfo left at its defaults.
    EXPECT_EQ(child<QLabel>(*screen, "txtMountName")->text(), QStringLiteral("Canon"));
    const QPixmap shown = child<QLabel>(*screen, "lensImageView")->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), 200);
    EXPECT_LE(shown.height(), 120);

    // Sent through the controller, not the widget, so it also covers the way from the controller
    // to its view.
    screen->controller()->setFirmwareVersionText(QStringLiteral("Version 1"));
    EXPECT_EQ(child<QLabel>(*screen, "txtFirmwareVersion")->text(), QStringLiteral("Version 1"));
}

// A screen reader meets the segments as page tabs in a page tab list, the
// selected one selected, each named by its text without the mnemonic.
TEST_F(LensScreenWidgetTest, TheSegmentsAreAScreenReadersPageTabs) {
    const struct {
        QLocale::Language language;
        std::array<const char*, 3> names;
    } cases[] = {
        {QLocale::English, {"Focus Adjustment", "Focus Limiter", "Other Settings"}},
        {QLocale::Japanese, {"フォーカス調整", "フォーカスリミッター", "その他の設定"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        ASSERT_TRUE(installLocalization(QLocale(c.language)));
        auto screen = makeScreen();
        screen->show();
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(child<QWidget>(*screen, "segmentTabControl"));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->role(), QAccessible::PageTabList);
        ASSERT_EQ(bar->childCount(), 3);
        // Gathers every selected segment instead of the first, so that two selected at once, or
        // none, fail the comparison too.
        const auto selectedNames = [&] {
            std::vector<std::string> selected;
            for (int i = 0; i < bar->childCount(); ++i) {
                if (bar->child(i)->state().selected) selected.push_back(bar->child(i)->text(QAccessible::Name).toStdString());
            }
            return selected;
        };
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* tab = bar->child(i);
            SCOPED_TRACE(c.names[static_cast<std::size_t>(i)]);
            EXPECT_EQ(tab->role(), QAccessible::PageTab);
            EXPECT_EQ(tab->text(QAccessible::Name), QString::fromUtf8(c.names[static_cast<std::size_t>(i)]));
            EXPECT_TRUE(tab->state().selectable);
            // The segments are buttons that can be checked, but as page tabs they have to report
            // selection alone; otherwise a screen reader would announce both.
            EXPECT_FALSE(tab->state().checkable);
            EXPECT_FALSE(tab->state().checked);
        }
        EXPECT_EQ(selectedNames(), std::vector<std::string>{c.names[0]});
        // Chosen by the screen reader's press, as by a click: the page follows.
        bar->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(selectedNames(), std::vector<std::string>{c.names[2]});
        EXPECT_EQ(screen->tabStack()->currentIndex(), 2);
        // Then chosen by a mouse click, so that the accessible state is seen to follow a change
        // that did not come through the accessible interface.
        child(*screen, "tabLimiter")->click();
        EXPECT_EQ(selectedNames(), std::vector<std::string>{c.names[1]});
    }
    testsupport::useEnglishTable();
}

TEST_F(LensScreenWidgetTest, TheStackHoldsTheGivenPagesInSegmentOrder) {
    // Filled with null, so a factory that is not called leaves an entry that matches no page of
    // the stack.
    std::array<QWidget*, 3> made{};
    LensTabFactories tabs;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        // The index is captured by value, as the loop variable is gone when the screen calls the
        // factory; the array is captured by reference to bring the pointers out.
        tabs[i] = [&made, i] {
            auto page = std::make_unique<QWidget>();
            made[i] = page.get();
            return page;
        };
    }
    auto screen = makeScreen(tabs);
    ASSERT_EQ(screen->tabStack()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Compares addresses: the stack has to hold the very page the factory made, at the
        // segment's index, and not a wrapper around it.
        EXPECT_EQ(screen->tabStack()->widget(i), made[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(screen->tabStack()->currentIndex(), 0);

    // Without tabs of its own the screen holds the three setting tabs, in segment order.
    auto application = makeScreen();
    EXPECT_NE(qobject_cast<FocusAdjustmentTab*>(application->tabStack()->widget(0)), nullptr);
    EXPECT_NE(qobject_cast<FocusLimiterTab*>(application->tabStack()->widget(1)), nullptr);
    EXPECT_NE(qobject_cast<MiscellaneousTab*>(application->tabStack()->widget(2)), nullptr);
}

// ---- Menus of the main window

class LensScreenMenuTest : public LensScreenWidgetTest {
protected:
    // After the base has set up table, delegate and thread, opens the window on a blank start-up
    // screen. The lens screen is made by the second factory, when a connection calls for it.
    void SetUp() override {
        LensScreenWidgetTest::SetUp();
        window_ = std::make_unique<MainWindowController>(
            ScreenFactories{[] { return std::make_unique<QWidget>(); },
                            [this]() -> std::unique_ptr<QWidget> { return makeScreen(); }},
            [] {});
        window_->windowDidLoad();
        window_->show();
        ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); }));
    }

    // Finds a menu by its title and an item by its localized text, and triggers the action without
    // opening the menu. True means that the item was found, not that it did something.
    bool trigger(const QString& title, const char* itemKey) const {
        for (QAction* menu : window_->menuBar()->actions()) {
            if (menu->menu() == nullptr || menu->text() != title) continue;
            for (QAction* item : menu->menu()->actions()) {
                if (item->text() == localized(itemKey)) {
                    item->trigger();
                    return true;
                }
            }
        }
        return false;
    }
    // Focus Limiter comes first and the third page last, so page 2 at the end shows that the View
    // items took effect in order. The three File items lie in between.
    void triggerEveryItem() const {
        const QString file = localized("menuFileItem");
        const QString view = localized("menuViewItem");
        EXPECT_TRUE(trigger(view, "menuFocusLimit"));
        EXPECT_TRUE(trigger(file, "menuFactory"));
        EXPECT_TRUE(trigger(file, "menuOpen"));
        EXPECT_TRUE(trigger(file, "menuSaveAs"));
        EXPECT_TRUE(trigger(view, "menuCustom"));
    }

    // Declared in the derived fixture, so it is destroyed before the base's thread, delegate and
    // recorded commands, which its lens screen refers to.
    std::unique_ptr<MainWindowController> window_;
};

TEST_F(LensScreenMenuTest, FileAndViewItemsDoNothingOnTheStartupScreenAndPassTheGuardOnTheLensScreen) {
    testsupport::PulseCounter pulses(*delegate_);
    // There is no lens screen yet, so the recorder gets an empty pointer; it still answers and
    // records the alerts.
    testsupport::AlertRecorder alerts(thread_, {});
    alerts.setNegative(true);
    triggerEveryItem();
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_TRUE(commands_.calls.empty());
    EXPECT_EQ(pulses.writes, 0);

    AppDelegate::assignConnected(true);
    // The fade's end alone is not enough: the File items are refused until the state has reached
    // lensInfo.
    ASSERT_TRUE(pumpUntil([this] { return !window_->isFading() && thread_.appNewState() == AS::lensInfo; }));
    auto* lens = dynamic_cast<LensScreenWidget*>(window_->connectViewController());
    ASSERT_NE(lens, nullptr);

    // The guard refuses the File items; the View items have no guard.
    thread_.setAppNewState(AS::lensInfoReread);
    triggerEveryItem();
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_TRUE(commands_.calls.empty());
    // One pulse for each of the two View items, and none for the three refused File items.
    EXPECT_EQ(pulses.writes, 2);
    EXPECT_EQ(lens->tabStack()->currentIndex(), 2);
    EXPECT_TRUE(child(*lens, "tabMiscellaneous")->isChecked());

    thread_.setAppNewState(AS::lensInfo);
    EXPECT_TRUE(trigger(localized("menuViewItem"), "menuFocusLimit"));
    EXPECT_EQ(lens->tabStack()->currentIndex(), 1);
    EXPECT_TRUE(child(*lens, "tabLimiter")->isChecked());
    EXPECT_TRUE(trigger(localized("menuFileItem"), "menuFactory"));
    EXPECT_EQ(thread_.appNewState(), AS::lensInfo);  // Cancel: the return rule
    EXPECT_TRUE(trigger(localized("menuFileItem"), "menuOpen"));
    // Stands in for the end of the recorded load, without which the guard would refuse Save As.
    thread_.setAppNewState(AS::lensInfo);
    EXPECT_TRUE(trigger(localized("menuFileItem"), "menuSaveAs"));
    EXPECT_EQ(alerts.ids(), std::vector<DialogId>{DialogId::dialogInitializeCaution});
    EXPECT_EQ(commands_.calls, (std::vector<std::string>{"load", "save"}));
    // Four accepted items on top of the former two: Focus Limiter, the cancelled factory reset,
    // Open and Save As.
    EXPECT_EQ(pulses.writes, 6);
}

TEST_F(LensScreenMenuTest, AboutDoesNothingWhileTheProgressPanelRuns) {
    ScopedMainQueueOnQt mainQueueOnQt;
    ProgressPanel panel;
    QString aboutShown;
    QTimer watch;  // should the About window open anyway, it is closed so that the test ends
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The progress panel is itself a modal window and has to stay open, so only another one
        // counts as the About window.
        if (modal != nullptr && modal != &panel.window() && modal->isVisible()) {
            aboutShown = modal->objectName();
            modal->close();
        }
    });
    watch.start();
    // Arranged beforehand, because runModal does not return until the panel is stopped; the
    // callback triggers About while the panel runs, then stops it.
    testsupport::whenModalShows([&](QWidget*) {
        EXPECT_TRUE(trigger(localized("menuHelpItem"), "menuHelpItemAbout"));
        panel.stopModal();
    });
    panel.setDialogId(DialogViewId::dialogSetAdjustData);
    panel.runModal();
    EXPECT_TRUE(aboutShown.isEmpty()) << aboutShown.toStdString();
}

// ---- The keyboard's way through the screen, by real key events in the main window

class LensScreenKeyboardTest : public LensScreenMenuTest {
protected:
    // Key events reach a focused control only in an active window, so each test waits for the
    // activation first.
    void SetUp() override {
        LensScreenMenuTest::SetUp();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // The lens screen of a connected lens, as the start-up screen hands it over.
    LensScreenWidget* connect(const LensBasicInfo& lens) {
        // The lens has to be in place before the connection, as that is what builds the screen
        // from it. The result is null if the window shows something else, which the tests check.
        tabfixtures::useLens(lens, tabfixtures::distinctValues());
        AppDelegate::assignConnected(true);
        EXPECT_TRUE(pumpUntil([this] { return !window_->isFading() && thread_.appNewState() == AS::lensInfo; }));
        return dynamic_cast<LensScreenWidget*>(window_->connectViewController());
    }

    static std::string focusName() {
        const QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName().toStdString() : std::string("(none)");
    }
    // A key as the keyboard sends it: to the open menu, else to the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // An open menu takes the keyboard before the focused control does; the window itself is
        // the last resort when nothing has the focus.
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr) target = QApplication::focusWidget();
        if (target == nullptr) target = window_.get();
        QTest::keyClick(target, key, modifiers);
        // Lets posted events run, so that focus and page have settled before the caller looks at
        // them.
        QCoreApplication::processEvents();
    }
    // Tab (or Backtab) until the focus comes back: the names on the way.
    std::vector<std::string> cycle(bool forward) const {
        // The start's name closes the list after a full round. The limit of 60 steps, well above
        // the 16 stops of the longest expected round, ends the loop if the focus does not come
        // back.
        const std::string start = focusName();
        std::vector<std::string> visited;
        for (int step = 0; step < 60; ++step) {
            forward ? press(Qt::Key_Tab) : press(Qt::Key_Backtab, Qt::ShiftModifier);
            visited.push_back(focusName());
            if (visited.back() == start) break;
        }
        return visited;
    }
    static std::string checkedSegment(LensScreenWidget& lens) {
        for (const char* name : {"tabFocusAdjustment", "tabLimiter", "tabMiscellaneous"}) {
            if (child(lens, name)->isChecked()) return name;
        }
        return "(none)";
    }
    // The mnemonic is a sequence such as Alt+L; its first entry without the modifier is the key L.
    // The text has to contain a mnemonic, or there is no first entry to read.
    static Qt::Key letterOf(const QString& text) {
        return static_cast<Qt::Key>(QKeySequence::mnemonic(text)[0].key());
    }
};

TEST_F(LensScreenKeyboardTest, TheFocusStartsOnThePagesFirstControlWhenTheScreenAppears) {
    struct Case {
        const char* name;
        LensBasicInfo lens;
        const char* focus;
    };
    const Case cases[] = {{"with a table", tabfixtures::fiveByTwoLens(), "slider_0_0"},
                          {"no table: nothing on the page takes the keyboard", tabfixtures::lensWithoutTable(),
                           "tabFocusAdjustment"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Disconnecting leads back to the start-up screen, so that each case sees the lens screen
        // appear anew.
        AppDelegate::assignConnected(false);
        ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); }));
        // Set back so that the wait in connect() ends on the new screen's move to lensInfo, not on
        // the state left by the case before.
        thread_.setAppNewState(AS::lensInfoReread);
        ASSERT_NE(connect(c.lens), nullptr);
        EXPECT_EQ(focusName(), c.focus);
    }
}

TEST_F(LensScreenKeyboardTest, EachPagesTabCycleGoesHeaderTabBarPageButtons) {
    LensScreenWidget* lens = connect(tabfixtures::fiveByTwoLens());
    ASSERT_NE(lens, nullptr);
    std::vector<std::string> table;
    // The names give the column first, but Tab goes along the rows: slider_0_0, slider_1_0,
    // slider_0_1 and so on, ten in all.
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 2; ++column) {
            table.push_back("slider_" + std::to_string(column) + "_" + std::to_string(row));
        }
    }
    struct Case {
        Qt::Key key;  // with Control
        const char* segment;
        std::vector<std::string> page;
    };
    // The first page comes last because the screen opens on it: each shortcut then has to change
    // the page, and Ctrl+1 is not passed by a page that was there anyway.
    const Case cases[] = {
        {Qt::Key_2, "tabLimiter",
         {"radioFocusLimit1Range", "sliderFocusLimit1Near", "sliderFocusLimit1Far", "radioFocusLimit2Range",
          "sliderFocusLimit2Near", "sliderFocusLimit2Far"}},
        {Qt::Key_3, "tabMiscellaneous", {"chkFulltimeManualFocus", "sliderFulltimeManualFocus", "radioKxModeRow0"}},
        {Qt::Key_1, "tabFocusAdjustment", table},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        press(c.key, Qt::ControlModifier);
        ASSERT_EQ(checkedSegment(*lens), c.segment);
        // Every round starts at the header's button, the last stop before the tab bar, so the
        // expected list begins with the segment and ends with this button.
        child(*lens, "btnUpdate")->setFocus(Qt::OtherFocusReason);
        std::vector<std::string> expected{c.segment};
        expected.insert(expected.end(), c.page.begin(), c.page.end());
        for (const char* button : {"btnOpen", "btnSaveAs", "btnRestoreFactory", "btnApplySettings", "btnUpdate"}) {
            expected.push_back(button);
        }
        EXPECT_EQ(cycle(true), expected);
        // The same round reversed: its last entry, the start, is left out and put at the end
        // again. From segment, page, btnOpen, btnUpdate it makes btnOpen, page, segment,
        // btnUpdate.
        std::vector<std::string> backwards(expected.rbegin() + 1, expected.rend());
        backwards.push_back("btnUpdate");
        EXPECT_EQ(cycle(false), backwards);
    }
}

TEST_F(LensScreenKeyboardTest, TheTabStopIsTheSelectedSegmentHoweverItWasSelected) {
    LensScreenWidget* lens = connect(tabfixtures::fiveByTwoLens());
    ASSERT_NE(lens, nullptr);
    // Opens the View menu by its letter, which already marks the first item; one step down is then
    // Focus Limiter, two are Other Settings.
    const auto viewItem = [this](int downs) {
        press(letterOf(localized("menuViewItem")), Qt::AltModifier);
        for (int i = 0; i < downs; ++i) press(Qt::Key_Down);
        press(Qt::Key_Return);
    };
    const auto segmentLetter = [this](const char* key) { press(letterOf(localized(key)), Qt::AltModifier); };
    struct Case {
        const char* name;
        std::function<void()> choose;
        const char* segment;
        int page;
    };
    // The order matters, as each case starts on the segment the one before left. Right goes from
    // the limiter to the third, a second Right stays there, and two Lefts lead back to the first,
    // where a third one stays: the arrows do not wrap around.
    const Case cases[] = {
        {"Ctrl+2", [&] { press(Qt::Key_2, Qt::ControlModifier); }, "tabLimiter", 1},
        {"Ctrl+3", [&] { press(Qt::Key_3, Qt::ControlModifier); }, "tabMiscellaneous", 2},
        {"Ctrl+1", [&] { press(Qt::Key_1, Qt::ControlModifier); }, "tabFocusAdjustment", 0},
        {"View menu, Focus Limiter", [&] { viewItem(1); }, "tabLimiter", 1},
        {"View menu, Other Settings", [&] { viewItem(2); }, "tabMiscellaneous", 2},
        {"Alt+D", [&] { segmentLetter("tabFocusAdjustment"); }, "tabFocusAdjustment", 0},
        {"Alt+L", [&] { segmentLetter("tabLimiter"); }, "tabLimiter", 1},
        {"Right", [&] { press(Qt::Key_Right); }, "tabMiscellaneous", 2},
        {"Right at the end", [&] { press(Qt::Key_Right); }, "tabMiscellaneous", 2},
        {"Left", [&] { press(Qt::Key_Left); }, "tabLimiter", 1},
        {"Left", [&] { press(Qt::Key_Left); }, "tabFocusAdjustment", 0},
        {"Left at the start", [&] { press(Qt::Key_Left); }, "tabFocusAdjustment", 0},
    };
    // From the tab bar: the focus is on the segment that was selected before.
    child(*lens, "btnUpdate")->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), "tabFocusAdjustment");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        // A segment's letter clicks it a moment later, as a click would look.
        pumpUntil([&] { return checkedSegment(*lens) == c.segment && lens->tabStack()->currentIndex() == c.page; });
        // The result of the wait is not used: if it runs out, these checks tell whether the
        // segment or the page is wrong.
        EXPECT_EQ(checkedSegment(*lens), c.segment);
        EXPECT_EQ(lens->tabStack()->currentIndex(), c.page);
        EXPECT_EQ(focusName(), c.segment);  // the focus followed the choice
        // Back to the header and in again: the Tab stop is the selected segment,
        // and Space there keeps the page.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusName(), "btnUpdate");
        press(Qt::Key_Tab);
        EXPECT_EQ(focusName(), c.segment);
        // Space clicks a segment that is already checked, which must not uncheck it.
        press(Qt::Key_Space);
        EXPECT_EQ(checkedSegment(*lens), c.segment);
        EXPECT_EQ(lens->tabStack()->currentIndex(), c.page);
    }

    // Chosen while the focus is on the page: it moves to the new page's first control.
    press(Qt::Key_Tab);
    // The last case ended on the first page, so its first slider is the next stop after the
    // segment.
    ASSERT_EQ(focusName(), "slider_0_0");
    press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(focusName(), "chkFulltimeManualFocus");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "tabMiscellaneous");
}

TEST_F(LensScreenKeyboardTest, TheFocusedSegmentIsDrawnWithARingThatStandsOutFromItsHighlight) {
    LensScreenWidget* lens = connect(tabfixtures::fiveByTwoLens());
    ASSERT_NE(lens, nullptr);
    // The colour just inside the segment's left edge, half-way down.
    const auto edge = [](QWidget* segment) {
        // Draws the segment alone into an image. One pixel in from the left and half-way down lies
        // on the ring if there is one, and clear of the text in the middle.
        const QImage image = segment->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        // Adds up the differences of the three channels, from 0 for equal colours to 765 between
        // black and white. Below 30 counts as the highlight itself, above 200 as clearly another
        // colour.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const char* name : {"tabFocusAdjustment", "tabLimiter", "tabMiscellaneous"}) {
        SCOPED_TRACE(name);
        QPushButton* segment = child(*lens, name);
        // Selects the segment, which gives it the highlight and makes it the Tab stop that the key
        // press below arrives at.
        segment->click();
        const QColor highlight = segment->palette().color(QPalette::Highlight);
        // Moves the focus off the tab bar, so that the first measurement is taken without the
        // ring.
        child(*lens, "btnUpdate")->setFocus(Qt::OtherFocusReason);
        const QRect place = segment->geometry();
        EXPECT_LT(distance(edge(segment), highlight), 30);
        press(Qt::Key_Tab);
        ASSERT_EQ(focusName(), name);
        EXPECT_GT(distance(edge(segment), highlight), 200);
        EXPECT_EQ(segment->geometry(), place);  // the ring takes no room
    }
}

}  // namespace
}  // namespace varnix
