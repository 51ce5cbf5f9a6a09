#include "shell/menu_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "platform/timing.h"
#include "shell/alert_dialog.h"
#include "shell/app_delegate.h"
#include "shell/lens_screen_commands.h"
#include "shell/main_window_controller.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

using testsupport::pumpUntil;

class RecordingLensScreen : public QWidget, public LensScreenCommands {
public:
    RecordingLensScreen() { resize(640, 400); }
    std::vector<std::string> commands;
    void showSegment(LensTab segment) override { commands.push_back("segment " + std::to_string(raw(segment))); }
    void btnPushFactory() override { commands.push_back("factory"); }
    void btnPushLoadFile() override { commands.push_back("load"); }
    void btnPushSaveFile() override { commands.push_back("save"); }
};

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useEnglishTable();
        auto t = platform::timing();
        t.screenFadeDuration = std::chrono::milliseconds(10);
        timing_.emplace(t);
        delegate_.emplace();
        delegate_->setUrlOpener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
        window_ = std::make_unique<MainWindowController>(
            ScreenFactories{[] { return std::make_unique<QWidget>(); },
                            [] { return std::make_unique<RecordingLensScreen>(); }},
            [] {});
        window_->windowDidLoad();
        window_->show();
        ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); }));
    }

    QMenu* menu(const QString& title) const {
        for (QAction* action : window_->menuBar()->actions()) {
            if (action->menu() != nullptr && action->text() == title) {
                return action->menu();
            }
        }
        return nullptr;
    }
    // Triggers the item titled `item` of the menu titled `title`; false when there is none.
    bool trigger(const QString& title, const QString& item) const {
        QMenu* m = menu(title);
        if (m == nullptr) {
            return false;
        }
        for (QAction* action : m->actions()) {
            if (action->text() == item) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    std::optional<platform::ScopedTiming> timing_;
    std::optional<AppDelegate> delegate_;
    std::vector<QUrl> opened_;
    std::unique_ptr<MainWindowController> window_;
};

TEST_F(MenuBarTest, MenusCarryTheDelegatesTitles) {
    QStringList titles;
    for (QAction* action : window_->menuBar()->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{QApplication::applicationName(), localized("menuFileItem"),
                                   localized("menuEditItem"), localized("menuFormatItem"),
                                   localized("menuViewItem"), localized("menuWindowItem"),
                                   localized("menuHelpItem")}));
    EXPECT_NE(localized("menuWindowItem"), QStringLiteral("menuWindowItem"));
}

TEST_F(MenuBarTest, HelpItemsOpenTheAddressesAndShowTheUserInformation) {
    std::vector<DialogId> alerts;
    ScopedAlertResponder responder([&](const AlertDialog& alert) -> std::optional<int> {
        alerts.push_back(*alert.dialogId());
        return 0;
    });
    const QString help = localized("menuHelpItem");
    ASSERT_TRUE(trigger(help, localized("menuHelpItemDownloadSite")));
    ASSERT_TRUE(trigger(help, localized("menuHelpItemManual")));
    ASSERT_TRUE(trigger(help, localized("menuHelpItemUserInformation")));
    EXPECT_EQ(opened_, (std::vector<QUrl>{QUrl(localized("downloadUrl")), QUrl(localized("manualUrl"))}));
    EXPECT_EQ(alerts, std::vector<DialogId>{DialogId::dialogUserInformation});
}

TEST_F(MenuBarTest, AboutItemRunsTheAboutWindowModally) {
    QString shown;
    testsupport::whenModalShows([&](QWidget* modal) {
        shown = modal->objectName();
        modal->close();
    });
    ASSERT_TRUE(trigger(localized("menuHelpItem"), localized("menuHelpItemAbout")));
    EXPECT_EQ(shown, QStringLiteral("aboutWindow"));
}

TEST_F(MenuBarTest, FileAndViewItemsReachOnlyTheLensScreen) {
    const QString file = localized("menuFileItem");
    const QString view = localized("menuViewItem");
    // The start-up screen is shown: nothing to reach, nothing happens.
    ASSERT_TRUE(trigger(file, localized("menuFactory")));
    ASSERT_TRUE(trigger(view, localized("menuCustom")));

    AppDelegate::assignConnected(true);
    ASSERT_TRUE(pumpUntil([this] { return !window_->isFading(); }));
    auto* lens = dynamic_cast<RecordingLensScreen*>(window_->connectViewController());
    ASSERT_NE(lens, nullptr);
    EXPECT_TRUE(lens->commands.empty());
    ASSERT_TRUE(trigger(view, localized("menuFocusAdjustment")));
    ASSERT_TRUE(trigger(view, localized("menuFocusLimit")));
    ASSERT_TRUE(trigger(view, localized("menuCustom")));
    ASSERT_TRUE(trigger(file, localized("menuFactory")));
    ASSERT_TRUE(trigger(file, localized("menuOpen")));
    ASSERT_TRUE(trigger(file, localized("menuSaveAs")));
    EXPECT_EQ(lens->commands,
              (std::vector<std::string>{"segment 0", "segment 1", "segment 2", "factory", "load", "save"}));
}

TEST_F(MenuBarTest, QuitItemClosesTheMainWindow) {
    QAction* quit = nullptr;
    for (QAction* action : menu(QApplication::applicationName())->actions()) {
        if (action->text() == localized("menuAppItemQuit")) {
            quit = action;
        }
    }
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_FALSE(window_->isVisible());
}

}  // namespace
}  // namespace varnix
