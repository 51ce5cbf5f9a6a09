/*
 * Drives the real main window through its menu bar with key presses and triggered actions, then
 * checks what comes out at the other end. The fixture builds a delegate and a window for each
 * test, with the start-up screen showing. Commands for the lens screen end up as words in a
 * recording widget, web addresses in a list, and alerts in a responder, so no browser or user is
 * needed. Tests that need the lens screen must first switch to it by reporting a connection.
 * Language matters throughout: the table has to be installed before the delegate and window are
 * built.
 */
#include "shell/menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <string>
#include <vector>

#include "firmware/ui/update_window_registry.h"
#include "platform/timing.h"
#include "shell/alert_dialog.h"
#include "shell/alert_presenter.h"
#include "shell/app_delegate.h"
#include "shell/lens_screen_commands.h"
#include "shell/main_window_controller.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

using testsupport::pumpUntil;

// Both a widget, so that the window can show it, and a receiver of the menu commands. It writes
// one word per call in the order of arrival, so a test can compare the whole sequence and also
// notice a command sent twice.
class RecordingLensScreen : public QWidget, public LensScreenCommands {
public:
    RecordingLensScreen() { resize(640, 400); }
    std::vector<std::string> commands;
    // The number is the raw tab value, which counts from 0: Ctrl+1 is recorded as "segment 0" and
    // Ctrl+3 as "segment 2".
    void showSegment(LensTab segment) override { commands.push_back("segment " + std::to_string(raw(segment))); }
    void btnPushFactory() override { commands.push_back("factory"); }
    void btnPushLoadFile() override { commands.push_back("load"); }
    void btnPushSaveFile() override { commands.push_back("save"); }
};

// One line of a menu: its text's key and its shortcut; an empty key is a separator.
struct Item {
    const char* key;
    // An empty string demands that the item has no shortcut, while nullptr skips the check. For a
    // separator it is not read.
    const char* shortcut;
};
struct Menu {
    const char* titleKey;
    std::vector<Item> items;
};

// The order is part of the expectation: position in this table is matched with position on the bar
// and in each menu. The other tests use the same positions as plain numbers, so moving an entry
// means changing those too.
const std::vector<Menu>& expectedMenus() {
    static const std::vector<Menu> menus = {
        {"menuFileItem",
         {{"menuOpen", "Ctrl+O"}, {"menuSaveAs", "Ctrl+Shift+S"}, {"menuFactory", ""}, {"", ""},
          {"menuAppItemQuit", "Ctrl+Q"}}},
        {"menuEditItem",
         {{"menuEditUndo", "Ctrl+Z"}, {"menuEditRedo", nullptr}, {"", ""}, {"menuEditCut", "Ctrl+X"},
          {"menuEditCopy", "Ctrl+C"}, {"menuEditPaste", "Ctrl+V"}, {"", ""}, {"menuEditSelectAll", "Ctrl+A"}}},
        {"menuViewItem", {{"menuFocusAdjustment", "Ctrl+1"}, {"menuFocusLimit", "Ctrl+2"}, {"menuCustom", "Ctrl+3"}}},
        {"menuHelpItem",
         {{"menuHelpItemManual", "F1"}, {"menuHelpItemDownloadSite", ""}, {"menuHelpItemUserInformation", ""},
          {"", ""}, {"menuHelpItemAbout", ""}}},
    };
    return menus;
}

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useEnglishTable();
        makeWindow();
    }
    void TearDown() override {
        // The window goes before the delegate, the reverse of the order in which they are made.
        // The language table outlives a test, and some tests finish in Japanese, so English is put
        // back for the next one.
        window_.reset();
        delegate_.reset();
        testsupport::useEnglishTable();
    }

    // The delegate reads its texts when it is made: after the table.
    void makeWindow() {
        window_.reset();
        delegate_.reset();
        auto t = platform::timing();
        // Only the fade is shortened; the other timings are copied as they are. Each screen change
        // has to be waited out, so this sets the pace of the tests.
        t.screenFadeDuration = std::chrono::milliseconds(10);
        timing_.emplace(t);
        delegate_.emplace();
        // Returning true reports the address as opened. The lambda writes into the fixture, and
        // the list is not emptied when the window is rebuilt.
        delegate_->setUrlOpener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
        // The first factory makes the start-up screen, the second the lens screen that records
        // commands.
        window_ = std::make_unique<MainWindowController>(
            ScreenFactories{[] { return testsupport::blankScreens().initial(); },
                            [] { return std::make_unique<RecordingLensScreen>(); }},
            [] {});
        window_->windowDidLoad();
        window_->show();
        window_->activateWindow();
        // Key presses need an active window for shortcuts and focus to work, and the fade must be
        // over before a test acts on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); }));
    }

    // Counts from 0: File, Edit, View, Help. Past the last title the result is null. The pointer
    // belongs to the current window and must be fetched again after a rebuild.
    QMenu* menuAt(int index) const {
        const QList<QAction*> titles = window_->menuBar()->actions();
        return index < titles.size() ? titles[index]->menu() : nullptr;
    }
    // A title can be highlighted while its menu is closed, as after Escape, so the active title
    // alone does not count as open.
    QMenu* openMenu() const {
        QAction* active = window_->menuBar()->activeAction();
        return active != nullptr && active->menu() != nullptr && active->menu()->isVisible() ? active->menu()
                                                                                             : nullptr;
    }
    // Keys as the user types them, into the window that has the focus.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // An open menu takes the keyboard, so it comes first: after Alt+H, the letter M must reach
        // the Help popup and not the widget that had the focus before. The window itself is the
        // last resort when nothing has the focus.
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr) target = QApplication::focusWidget();
        if (target == nullptr) target = window_.get();
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    // Reports a connection, waits for the fade and returns the screen now held by the window. The
    // cast gives null if that is not the recording screen, so callers assert on the result before
    // using it.
    RecordingLensScreen* showLensScreen() {
        AppDelegate::assignConnected(true);
        pumpUntil([this] { return !window_->isFading(); });
        return dynamic_cast<RecordingLensScreen*>(window_->connectViewController());
    }

    std::optional<platform::ScopedTiming> timing_;
    std::optional<AppDelegate> delegate_;
    std::vector<QUrl> opened_;
    std::unique_ptr<MainWindowController> window_;
};

TEST_F(MenuBarTest, FileEditViewAndHelpWithMnemonicsInBothLanguages) {
    for (QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        ASSERT_TRUE(installLocalization(QLocale(language)));
        makeWindow();
        const QList<QAction*> titles = window_->menuBar()->actions();
        ASSERT_EQ(titles.size(), static_cast<qsizetype>(expectedMenus().size()));
        QSet<QString> titleMnemonics;
        for (std::size_t m = 0; m < expectedMenus().size(); ++m) {
            const Menu& expected = expectedMenus()[m];
            SCOPED_TRACE(expected.titleKey);
            const QString title = titles[static_cast<int>(m)]->text();
            EXPECT_EQ(title, localized(expected.titleKey));
            // If a text were missing and both sides fell back to the bare key, the comparison
            // above would still pass; this one would not.
            EXPECT_NE(title, QString::fromLatin1(expected.titleKey));
            // The mnemonic is the letter after the ampersand, so "ファイル(&F)" gives Alt+F; without
            // an ampersand it is empty. Equal letters collapse in the set, so a clash shows as a
            // set smaller than the number of titles.
            const QKeySequence titleMnemonic = QKeySequence::mnemonic(title);
            EXPECT_FALSE(titleMnemonic.isEmpty());
            titleMnemonics.insert(titleMnemonic.toString());
            EXPECT_TRUE(titles[static_cast<int>(m)]->isEnabled());

            const QList<QAction*> items = titles[static_cast<int>(m)]->menu()->actions();
            // Must stop the test on a mismatch, because the loop below uses the same index for
            // both lists.
            ASSERT_EQ(items.size(), static_cast<qsizetype>(expected.items.size()));
            QSet<QString> itemMnemonics;
            int named = 0;
            for (int i = 0; i < items.size(); ++i) {
                const Item& item = expected.items[static_cast<std::size_t>(i)];
                SCOPED_TRACE(i);
                if (*item.key == '\0') {
                    EXPECT_TRUE(items[i]->isSeparator());
                    continue;
                }
                // Separators have no letter and are left out of the count: File has five entries
                // but needs four different letters.
                ++named;
                EXPECT_EQ(items[i]->text(), localized(item.key));
                EXPECT_NE(items[i]->text(), QString::fromLatin1(item.key));
                EXPECT_TRUE(items[i]->isEnabled());
                const QKeySequence mnemonic = QKeySequence::mnemonic(items[i]->text());
                EXPECT_FALSE(mnemonic.isEmpty());
                itemMnemonics.insert(mnemonic.toString());
                if (item.shortcut != nullptr) {  // Redo's keys are the platform's own
                    // The portable form spells keys as "Ctrl+O" whatever the language or platform,
                    // so one table serves both rounds.
                    EXPECT_EQ(items[i]->shortcut().toString(QKeySequence::PortableText),
                              QString::fromLatin1(item.shortcut));
                }
            }
            EXPECT_EQ(itemMnemonics.size(), named) << "two items of one menu share a letter";
        }
        EXPECT_EQ(titleMnemonics.size(), titles.size()) << "two menus share a letter";
        // The View menu names the third tab as the tab itself does.
        EXPECT_EQ(localized("menuCustom"), localized("tabMiscellaneous"));
        EXPECT_EQ(localized("menuFocusAdjustment"), localized("tabFocusAdjustment"));
        EXPECT_EQ(localized("menuFocusLimit"), localized("tabLimiter"));
    }
    // The loop ends with Japanese installed. A literal text proves that the table really changed,
    // which comparisons through the lookup alone cannot show.
    EXPECT_EQ(localized("menuFileItem"), QStringLiteral("ファイル(&F)"));
}

TEST_F(MenuBarTest, AltAndTheLetterOpenTheMenuAndTheLetterPicksTheItem) {
    for (QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        SCOPED_TRACE(QLocale::languageToString(language).toStdString());
        ASSERT_TRUE(installLocalization(QLocale(language)));
        makeWindow();
        // Without this the second round would still hold the address from the first.
        opened_.clear();
        type(Qt::Key_H, Qt::AltModifier);
        ASSERT_TRUE(pumpUntil([this] { return openMenu() == menuAt(3); }));
        type(Qt::Key_M);  // User Manual
        ASSERT_TRUE(pumpUntil([this] { return openMenu() == nullptr; }));
        // The address is looked up in the current table, so each language is held to its own
        // manual.
        EXPECT_EQ(opened_, std::vector<QUrl>{QUrl(localized("manualUrl"))});
    }
}

TEST_F(MenuBarTest, F10OpensTheFirstMenuWithItsFirstItemHighlightedAsAltFDoesAndEscapeClosesIt) {
    RecordingLensScreen* lens = showLensScreen();
    ASSERT_NE(lens, nullptr);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{"F10", Qt::Key_F10, Qt::NoModifier}, Case{"Alt+F", Qt::Key_F, Qt::AltModifier}}) {
        SCOPED_TRACE(c.name);
        type(c.key, c.modifiers);
        ASSERT_TRUE(pumpUntil([this] { return openMenu() != nullptr; }));
        EXPECT_EQ(openMenu(), menuAt(0));
        // The highlight matters for the keyboard path below, where a single Down must land on the
        // second item.
        EXPECT_EQ(openMenu()->activeAction(), menuAt(0)->actions().at(0));  // Open…
        type(Qt::Key_Escape);
        EXPECT_TRUE(pumpUntil([this] { return openMenu() == nullptr; }));
        if (QApplication::focusWidget() == window_->menuBar()) {
            type(Qt::Key_Escape);  // the titles keep the keyboard after Alt+F until a second Escape
        }
    }
    // From the keyboard alone: F10, Down, Return is Save As.
    type(Qt::Key_F10);
    ASSERT_TRUE(pumpUntil([this] { return openMenu() == menuAt(0); }));
    // Moves from Open to Save As. The record then holds just "save", which also shows that opening
    // and escaping the menus sent nothing.
    type(Qt::Key_Down);
    type(Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([this] { return openMenu() == nullptr; }));
    EXPECT_EQ(lens->commands, std::vector<std::string>{"save"});
}

TEST_F(MenuBarTest, ShortcutsReachTheLensScreenAndTheHelp) {
    RecordingLensScreen* lens = showLensScreen();
    ASSERT_NE(lens, nullptr);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    type(Qt::Key_O, Qt::ControlModifier);
    type(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Pressed as 2, 3, 1 so that the expected 1, 2, 0 can only come from each key reaching its own
    // tab.
    type(Qt::Key_2, Qt::ControlModifier);
    type(Qt::Key_3, Qt::ControlModifier);
    type(Qt::Key_1, Qt::ControlModifier);
    type(Qt::Key_F1);
    EXPECT_EQ(lens->commands, (std::vector<std::string>{"load", "save", "segment 1", "segment 2", "segment 0"}));
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl(localized("manualUrl"))});
    // Restore Factory Settings has no shortcut: by the File menu's letters.
    type(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(pumpUntil([this] { return openMenu() == menuAt(0); }));
    type(Qt::Key_R);
    EXPECT_EQ(lens->commands.back(), "factory");
}

TEST_F(MenuBarTest, HelpItemsOpenTheAddressesAndShowTheUserInformation) {
    std::vector<DialogId> alerts;
    // Answers the alert in place of a user, so that triggering the item returns, and notes which
    // alert it was.
    ScopedAlertResponder responder([&](const AlertDialog& alert) -> std::optional<int> {
        alerts.push_back(*alert.dialogId());
        return 0;
    });
    QMenu* help = menuAt(3);
    ASSERT_NE(help, nullptr);
    // Triggered out of menu order, so that swapped addresses would show up in the list.
    help->actions().at(1)->trigger();  // Download Site
    help->actions().at(0)->trigger();  // User Manual
    help->actions().at(2)->trigger();  // Information for Users
    EXPECT_EQ(opened_, (std::vector<QUrl>{QUrl(localized("downloadUrl")), QUrl(localized("manualUrl"))}));
    EXPECT_EQ(alerts, std::vector<DialogId>{DialogId::dialogUserInformation});
}

TEST_F(MenuBarTest, AboutOpensOverTheMainWindowAndNotWhileAnotherModalIsOpen) {
    QString shown;
    // Starts with an entry so that the check for an empty list fails if the callback never runs.
    QStringList faults{QStringLiteral("not shown")};
    bool dialogFrame = false;
    int abouts = 0;
    // Registered before About is triggered, since that call does not return until the dialog is
    // closed. The checks therefore run inside the callback, which closes the dialog at its end.
    testsupport::whenModalShows([&](QWidget* modal) {
        shown = modal->objectName();
        faults = testsupport::placementFaults(*modal, *window_);
        dialogFrame = testsupport::hasDialogFrame(*modal);
        // About again while it is open: refused, returns at once.
        menuAt(3)->actions().last()->trigger();
        // Counts visible About windows after the second trigger; a refused one leaves the count at
        // 1.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            abouts += window->objectName() == QStringLiteral("aboutWindow") && window->isVisible() ? 1 : 0;
        }
        modal->close();
    });
    menuAt(3)->actions().last()->trigger();
    EXPECT_EQ(shown, QStringLiteral("aboutWindow"));
    EXPECT_EQ(faults, QStringList());
    EXPECT_TRUE(dialogFrame);
    EXPECT_EQ(abouts, 1);
}

TEST_F(MenuBarTest, FileAndViewItemsReachOnlyTheLensScreen) {
    // The start-up screen is shown: nothing to reach, nothing happens.
    menuAt(0)->actions().at(2)->trigger();
    menuAt(2)->actions().at(2)->trigger();
    type(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);

    RecordingLensScreen* lens = showLensScreen();
    ASSERT_NE(lens, nullptr);
    // Shows that the three earlier attempts were dropped, not kept and delivered once the lens
    // screen appeared.
    EXPECT_TRUE(lens->commands.empty());
    for (int i = 0; i < 3; ++i) {
        menuAt(2)->actions().at(i)->trigger();
    }
    menuAt(0)->actions().at(2)->trigger();
    menuAt(0)->actions().at(0)->trigger();
    menuAt(0)->actions().at(1)->trigger();
    EXPECT_EQ(lens->commands,
              (std::vector<std::string>{"segment 0", "segment 1", "segment 2", "factory", "load", "save"}));
}

TEST_F(MenuBarTest, CtrlQQuitsUnlessAnUpdateRuns) {
    {
        // The mark stands for a running update until the end of this block, so the same key is
        // refused here and obeyed after it.
        UpdateWindowRegistry::OpenMark update;
        type(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(window_->isVisible());
    }
    type(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(MenuBarTest, TheMainWindowIsTheDialogsParentWhileItLives) {
    EXPECT_EQ(dialogParentWindow(), window_.get());
    // The delegate is still alive here, so the null below comes from the window's end alone.
    window_.reset();
    EXPECT_EQ(dialogParentWindow(), nullptr);
}

}  // namespace
}  // namespace varnix
