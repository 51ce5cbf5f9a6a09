/*
 * The tests cover the modal progress panel: how its size follows from the message, which texts an
 * id selects and how a stop ends a run. runModal() blocks, so a test first registers a callback
 * with whenModalShows(), which looks at the open panel and then calls stopModal(). A stop may come
 * from another thread and is queued for the main thread, so it can arrive before, during or after
 * a run. One that arrives early is kept and ends the next run, once.
 */
#include "shell/progress_panel.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <thread>

#include "shell/main_queue_binding.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

using Size = ViewControllerDialog::ViewSize;

// The count is in units and not in code units, as a unit may consist of several; a count of 0
// gives an empty string.
QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

TEST(ProgressPanelSize, WidthFollowsTheGraphemeCount) {
    struct Case {
        QString message;
        Size size;
    };
    // The cases sit on both sides of each limit: 14 characters still give a width of 260, 15 to 24
    // give 365, and 25 give 470. The height is 60 without a line break and 80 with one, even if
    // nothing follows the break.
    const Case cases[] = {
        {repeated(QStringLiteral("a"), 14), {260, 60}},
        {repeated(QStringLiteral("a"), 15), {365, 60}},
        {repeated(QStringLiteral("a"), 24), {365, 60}},
        {repeated(QStringLiteral("a"), 25), {470, 60}},
        {repeated(QStringLiteral("書"), 14), {260, 60}},
        {repeated(QStringLiteral("書"), 25), {470, 60}},
        {QString(), {260, 60}},
        // A letter with a combining accent is one character: 14 of them are 28 code units.
        {repeated(QStringLiteral("e\u0301"), 14), {260, 60}},
        {repeated(QStringLiteral("e\u0301"), 15), {365, 60}},
        // A flag is two code points and one character.
        {repeated(QStringLiteral("\U0001F1EF\U0001F1F5"), 14), {260, 60}},
        // Several lines: the longest decides the width, the height is 80.
        {repeated(QStringLiteral("a"), 30) + "\n" + repeated(QStringLiteral("b"), 3), {470, 80}},
        {QStringLiteral("short\nlines"), {260, 80}},
        {repeated(QStringLiteral("a"), 20) + "\n", {365, 80}},
        {QStringLiteral("\n"), {260, 80}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewControllerDialog::sizeForMessage(c.message), c.size) << c.message.toStdString();
    }
    // Three code units but two characters, as the accent belongs to the letter before it.
    EXPECT_EQ(ViewControllerDialog::graphemeCount(QStringLiteral("e\u0301a")), 2);
}

TEST(ProgressPanelIds, RawValuesAndKeys) {
    EXPECT_EQ(dialogViewIdRawValue(DialogViewId::dialogSetAdjustData), "dialogSetAdjustData");
    EXPECT_EQ(dialogViewIdRawValue(DialogViewId::dialogLensInitialize), "dialogLensInitialize");
    EXPECT_EQ(dialogViewIdRawValue(DialogViewId::dialogCheckUpdate), "dialogCheckUpdate");
    // The text keys of this id do not follow its name, so they cannot be derived from the raw
    // value.
    EXPECT_STREQ(dialogViewKeys(DialogViewId::dialogLensInitialize).titleKey, "dialogSetDefaultDataTitle");
    EXPECT_STREQ(dialogViewKeys(DialogViewId::dialogLensInitialize).messageKey, "dialogSetDefaultDataMessage");
    EXPECT_STREQ(dialogViewKeys(DialogViewId::dialogSetAdjustData).titleKey, "dialogSetAdjustDataTitle");
    EXPECT_STREQ(dialogViewKeys(DialogViewId::dialogCheckUpdate).messageKey, "dialogCheckUpdateMessage");
}

class ProgressPanelTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::useEnglishTable(); }

    // Shows the panel modally and records what it showed; `whileShown` closes it.
    struct Shown {
        QString title;
        QString message;
        QSize view;
        QSize window;
    };
    // Reads everything while the panel is open and then stops it, so the caller gets values that
    // no longer depend on the panel. The callback must be registered before runModal(), which
    // returns only after the stop.
    Shown showOnce(ProgressPanel& panel) {
        Shown shown;
        testsupport::whenModalShows([&](QWidget*) {
            shown.title = panel.window().windowTitle();
            shown.message = panel.view().txtMessage()->text();
            shown.view = panel.view().size();
            shown.window = panel.window().size();
            panel.stopModal();
        });
        panel.runModal();
        return shown;
    }

    // As a member it is in place before a test makes its panel and stays until that panel is gone.
    ScopedMainQueueOnQt mainQueueOnQt_;
};

TEST_F(ProgressPanelTest, WithoutAnIdShowsTheDefaultTexts) {
    ProgressPanel panel;
    const Shown shown = showOnce(panel);
    // The English table is installed, yet the texts are Japanese: without an id they do not come
    // from the table.
    EXPECT_EQ(shown.title, QStringLiteral("処理中"));
    EXPECT_EQ(shown.message, QStringLiteral("処理をしています。"));
    EXPECT_EQ(shown.view, QSize(260, 60));
    EXPECT_FALSE(panel.window().isVisible());
    EXPECT_FALSE(panel.isRunning());
}

TEST_F(ProgressPanelTest, EachShowingSizesFromTheDefaultFrames) {
    ProgressPanel panel;
    // The height of the window beyond its view, taken from the default frames; it must be the same
    // at each showing.
    const int around = panel.view().windowDefaultFrame().height() - panel.view().selfDefaultFrame().height();
    // The first id comes back at the end. If a size were worked out from the previous showing
    // instead of the defaults, the third would differ from the first.
    const DialogViewId ids[] = {DialogViewId::dialogCheckUpdate, DialogViewId::dialogSetAdjustData,
                                DialogViewId::dialogCheckUpdate};
    for (DialogViewId id : ids) {
        panel.setDialogId(id);
        const Shown shown = showOnce(panel);
        const DialogViewKeys keys = dialogViewKeys(id);
        EXPECT_EQ(shown.title, localized(keys.titleKey));
        EXPECT_EQ(shown.message, localized(keys.messageKey));
        const Size expected = ViewControllerDialog::sizeForMessage(localized(keys.messageKey));
        EXPECT_EQ(shown.view, QSize(expected.width, expected.height));
        EXPECT_EQ(shown.window, QSize(expected.width, around + expected.height));
    }
    EXPECT_EQ(panel.view().dialogId(), DialogViewId::dialogCheckUpdate);
}

TEST_F(ProgressPanelTest, ClosedFromAnotherThreadWhileRunning) {
    ProgressPanel panel;
    panel.setDialogId(DialogViewId::dialogSetAdjustData);
    bool wasRunning = false;
    testsupport::whenModalShows([&](QWidget* modal) {
        wasRunning = panel.isRunning() && modal == &panel.window();
        // The main thread waits in join() here, so stopModal() must only queue the stop; if it
        // waited for the main thread, both would hang.
        std::thread([&panel] { panel.stopModal(); }).join();
    });
    panel.runModal();
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(panel.window().isVisible());
}

TEST_F(ProgressPanelTest, AStopBeforeTheRunEndsTheRunAtOnce) {
    ProgressPanel panel;
    std::thread([&panel] { panel.stopModal(); }).join();
    testsupport::pumpFor(std::chrono::milliseconds(20));  // the stop reaches the main thread first
    bool shown = false;
    // The first run shows nothing and so leaves this callback waiting; it fires in the second run
    // and ends it.
    testsupport::whenModalShows([&](QWidget*) {
        shown = true;
        panel.stopModal();
    });
    panel.runModal();
    EXPECT_FALSE(shown);
    // The stop was used up: the next showing runs until its own stop.
    panel.runModal();
    EXPECT_TRUE(shown);
}

TEST_F(ProgressPanelTest, AStopQueuedJustBeforeTheRunStillEndsIt) {
    ProgressPanel panel;
    std::thread([&panel] { panel.stopModal(); }).join();
    // No callback is set up here, so the queued stop alone ends the run; if it got lost, the test
    // would hang.
    panel.runModal();  // the queued stop arrives inside the run
    EXPECT_FALSE(panel.window().isVisible());
}

TEST_F(ProgressPanelTest, TheUserCannotDismissThePanel) {
    ProgressPanel panel;
    bool visibleAfterEscape = false;
    testsupport::whenModalShows([&](QWidget* modal) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the dialog, so the result does not depend on which widget has the
        // focus. A plain QDialog would close on this key.
        QCoreApplication::sendEvent(modal, &escape);
        visibleAfterEscape = modal->isVisible() && panel.isRunning();
        panel.stopModal();
    });
    panel.runModal();
    EXPECT_TRUE(visibleAfterEscape);
}

TEST_F(ProgressPanelTest, OpensOverTheWindowItBelongsToWithoutAnyButton) {
    // Declared before the panel, so that it exists when the panel is made and outlives it.
    testsupport::ScopedDialogOwner owner;
    ProgressPanel panel;
    for (DialogViewId id : {DialogViewId::dialogCheckUpdate, DialogViewId::dialogSetAdjustData}) {
        panel.setDialogId(id);
        // The first entry makes the test fail if the callback never runs.
        QStringList faults{QStringLiteral("not shown")};
        testsupport::whenModalShows([&](QWidget* modal) {
            faults = testsupport::placementFaults(*modal, owner.window);
            panel.stopModal();
        });
        panel.runModal();
        EXPECT_EQ(faults, QStringList()) << dialogViewIdRawValue(id);
    }
    EXPECT_TRUE(testsupport::hasDialogFrame(panel.window()));
    EXPECT_FALSE(panel.window().windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // A fixed size: nothing to maximise.
    EXPECT_EQ(panel.window().minimumSize(), panel.window().maximumSize());
}

TEST_F(ProgressPanelTest, APanelWhoseParentWentFirstIsLeftToTheParent) {
    auto parent = std::make_unique<QWidget>();
    // The panel object lives on after its window, so its destructor must not delete the window a
    // second time.
    ProgressPanel panel(parent.get());
    EXPECT_EQ(panel.window().parentWidget(), parent.get());
    parent.reset();  // deletes the panel's window with it
    panel.stopModal();
    testsupport::pumpFor(std::chrono::milliseconds(20));  // the queued stop finds no window
}

TEST_F(ProgressPanelTest, AStopAfterThePanelIsGoneDoesNothing) {
    auto panel = std::make_unique<ProgressPanel>();
    // No event loop runs between this stop and the reset, so the stop is still queued when its
    // panel is destroyed.
    panel->stopModal();
    panel.reset();
    // The gone panel's stop, still queued, must not end the next panel's run
    // (a stop before the run would end it at once).
    ProgressPanel next;
    bool runningUntilItsOwnStop = false;
    testsupport::whenModalShows([&](QWidget* modal) {
        testsupport::pumpFor(std::chrono::milliseconds(20));  // the queued stop runs meanwhile
        // Read after the wait: had the old stop reached this panel, it would no longer be running.
        runningUntilItsOwnStop = modal->isVisible() && next.isRunning();
        next.stopModal();
    });
    next.runModal();
    EXPECT_TRUE(runningUntilItsOwnStop);
    EXPECT_FALSE(next.window().isVisible());
}

}  // namespace
}  // namespace varnix
