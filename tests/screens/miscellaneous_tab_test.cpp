/*
 * Shows a real tab over the shared lens record and working settings, then acts on its widgets as a
 * user would. A test puts lens and settings in place before the tab is made, because the tab reads
 * them when it is shown. From then on two pulses carry data: the control pulse brings settings and
 * lens into the widgets, and the write pulse stores what the widgets say. The tests therefore
 * check the settings both before and after a write pulse. Lens and settings are process-wide
 * state, so each test sets its own.
 */
#include "screens/miscellaneous_tab.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <memory>
#include <string>

#include "device/lens_adjust_data.h"
#include "shell/app_delegate.h"
#include "shell_test_support.h"
#include "tests/screens/tab_test_fixtures.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

// The level is kept apart from the switch so that a case can hold "off" together with level 3.
// Every other field keeps its default, which lets a whole object be compared with a second call's
// result.
LensAdjustData settingsWith(bool fullTimeManualOn, LensAdjustData::Int level, LensAdjustData::Int kxMode) {
    LensAdjustData d;
    d.isFullTimeManualEnable = fullTimeManualOn;
    d.fullTimeManual = level;
    d.kxMode = kxMode;
    return d;
}

class MiscellaneousTabTest : public tabfixtures::TabTest {
protected:
    static constexpr auto showTab = &tabfixtures::showTab<MiscellaneousTab>;

    // The lookups go by object name, and findChild gives a null pointer for a name it does not
    // find. Renaming a widget in the tab therefore makes these tests dereference null instead of
    // failing with a message.
    static QCheckBox* checkbox(const MiscellaneousTab& tab) {
        return tab.findChild<QCheckBox*>(QStringLiteral("chkFulltimeManualFocus"));
    }
    static QSlider* slider(const MiscellaneousTab& tab) {
        return tab.findChild<QSlider*>(QStringLiteral("sliderFulltimeManualFocus"));
    }
    static QWidget* matrix(const MiscellaneousTab& tab) { return tab.findChild<QWidget*>(QStringLiteral("radioKxMode")); }
    static QRadioButton* row(const MiscellaneousTab& tab, int index) {
        return tab.findChild<QRadioButton*>(QStringLiteral("radioKxModeRow%1").arg(index));
    }
    // Gives the first checked row, or -1 if none is. A row index is not a mode value: rows 0, 1
    // and 2 stand for modes 2, 1 and 3.
    static int selectedRow(const MiscellaneousTab& tab) {
        for (int i = 0; i < 3; ++i) {
            if (row(tab, i)->isChecked()) return i;
        }
        return -1;
    }

    // As a fixture member it outlives the tabs, which are locals of the test bodies, so a tab can
    // still take itself off the observer lists when it is destroyed.
    AppDelegate delegate_;
};

TEST_F(MiscellaneousTabTest, FullTimeManualFocusShownAndStored) {
    struct Case {
        const char* name;
        bool lensHasIt;
        LensAdjustData settings;
        bool checked, checkboxEnabled, sliderEnabled;
        int level;
        bool storedOn;  // after a write pulse without user action
        LensAdjustData::Int storedLevel;
    };
    // With the function off, the level from the settings is not shown: level 3 goes in, the slider
    // stands at 2, and 2 is what a write stores. A lens without the function gives the same result
    // even when the settings say on, and also disables the check box.
    for (const Case& c : {
             Case{"onAtLevel3", true, settingsWith(true, 3, 2), true, true, true, 3, true, 3},
             Case{"onAtLevel1", true, settingsWith(true, 1, 2), true, true, true, 1, true, 1},
             Case{"off", true, settingsWith(false, 3, 2), false, true, false, 2, false, 2},
             Case{"lensWithoutIt", false, settingsWith(true, 3, 2), false, false, false, 2, false, 2},
         }) {
        SCOPED_TRACE(c.name);
        LensBasicInfo lens = testsupport::fullLens();
        lens.isFullTimeManualEnable = c.lensHasIt;
        auto tab = showTab(lens, c.settings);
        EXPECT_EQ(checkbox(*tab)->isChecked(), c.checked);
        EXPECT_EQ(checkbox(*tab)->isEnabled(), c.checkboxEnabled);
        EXPECT_EQ(slider(*tab)->isEnabled(), c.sliderEnabled);
        EXPECT_EQ(slider(*tab)->value(), c.level);
        // Nothing was clicked, so this write stores the state as shown. For "lensWithoutIt" that
        // turns a stored true into false.
        AppDelegate::pulseWrite();
        // Level 0 stored for "off" comes back as 2 from the range correction.
        EXPECT_EQ(LensAdjustData::working().get().isFullTimeManualEnable, c.storedOn);
        EXPECT_EQ(LensAdjustData::working().get().fullTimeManual, c.storedLevel);
    }
}

TEST_F(MiscellaneousTabTest, TheCheckboxSwitchesTheSliderWithoutMovingIt) {
    auto tab = showTab(testsupport::fullLens(), settingsWith(true, 3, 2));
    checkbox(*tab)->click();
    EXPECT_FALSE(slider(*tab)->isEnabled());
    // Its captions look as unavailable as the slider.
    for (const char* caption : {"labelFullTimeManualValue", "labelFullTimeManual1", "labelFullTimeManual3"}) {
        EXPECT_FALSE(tab->findChild<QWidget*>(QString::fromLatin1(caption))->isEnabled()) << caption;
    }
    // Unchecking leaves the slider at 3, yet the write below stores level 2: the position of a
    // disabled slider is not what gets stored.
    EXPECT_EQ(slider(*tab)->value(), 3);
    EXPECT_TRUE(LensAdjustData::working().get().isFullTimeManualEnable);  // not before a write
    AppDelegate::pulseWrite();
    EXPECT_FALSE(LensAdjustData::working().get().isFullTimeManualEnable);
    EXPECT_EQ(LensAdjustData::working().get().fullTimeManual, 2);

    // Off in the settings: checking the box enables the slider at 2; a new level is stored.
    AppDelegate::pulseControl();
    EXPECT_EQ(slider(*tab)->value(), 2);
    checkbox(*tab)->click();
    EXPECT_TRUE(slider(*tab)->isEnabled());
    EXPECT_EQ(slider(*tab)->value(), 2);
    slider(*tab)->setValue(1);
    AppDelegate::pulseWrite();
    EXPECT_TRUE(LensAdjustData::working().get().isFullTimeManualEnable);
    EXPECT_EQ(LensAdjustData::working().get().fullTimeManual, 1);
}

TEST_F(MiscellaneousTabTest, KxModeRowsAndValues) {
    struct Case {
        LensAdjustData::Int kxMode;
        int row;
    };
    // Modes 1, 2 and 3 select rows 1, 0 and 2. Values outside that range, here 0 and 7, fall back
    // to row 0, the row of mode 2.
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{3, 2}, Case{0, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.kxMode);
        auto tab = showTab(testsupport::fullLens(), settingsWith(true, 2, c.kxMode));
        EXPECT_TRUE(matrix(*tab)->isEnabled());
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(row(*tab, i)->isEnabled()) << i;
        }
        EXPECT_EQ(selectedRow(*tab), c.row);
    }
    auto tab = showTab(testsupport::fullLens(), settingsWith(true, 2, 2));
    // The way back from row to mode. The first click hits the row that is already chosen and must
    // leave mode 2 as it is.
    for (const auto& [clicked, stored] : {std::pair{0, 2}, std::pair{1, 1}, std::pair{2, 3}}) {
        row(*tab, clicked)->click();
        AppDelegate::pulseWrite();
        EXPECT_EQ(LensAdjustData::working().get().kxMode, stored) << clicked;
    }
}

TEST_F(MiscellaneousTabTest, ALensWithoutModeThreeTurnsItIntoTwoAtOnce) {
    LensBasicInfo lens = testsupport::fullLens();
    lens.kxAdjType = 1;
    auto tab = showTab(lens, settingsWith(true, 2, 3));
    EXPECT_TRUE(matrix(*tab)->isEnabled());
    EXPECT_FALSE(row(*tab, 2)->isEnabled());
    EXPECT_TRUE(row(*tab, 1)->isEnabled());
    EXPECT_EQ(selectedRow(*tab), 0);
    EXPECT_EQ(LensAdjustData::working().get().kxMode, 2);  // before any write pulse

    // A lens that offers mode 3 again (another lens record) enables the row on the next refresh.
    lens.kxAdjType = 0;
    // The new record has to be shared before the pulse, since the pulse is what makes the tab look
    // at the lens again.
    LensBasicInfo::setShared(lens);
    AppDelegate::pulseControl();
    EXPECT_TRUE(row(*tab, 2)->isEnabled());
}

TEST_F(MiscellaneousTabTest, ALensWithoutKxModeShowsRowZeroDisabledAndStoresTwo) {
    LensBasicInfo lens = testsupport::fullLens();
    lens.isKxModeEnable = false;
    // This type alone would turn mode 3 into 2 at once, as in the test before. Setting it here
    // shows that the correction does not run when the lens has no KX mode.
    lens.kxAdjType = 1;
    auto tab = showTab(lens, settingsWith(true, 2, 3));
    EXPECT_FALSE(matrix(*tab)->isEnabled());
    EXPECT_FALSE(row(*tab, 0)->isEnabled());
    EXPECT_FALSE(tab->findChild<QWidget*>(QStringLiteral("labelKxModeDescription"))->isEnabled());
    EXPECT_EQ(selectedRow(*tab), 0);
    EXPECT_EQ(LensAdjustData::working().get().kxMode, 3);  // only a lens with KX mode changes it
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get().kxMode, 2);
}

TEST_F(MiscellaneousTabTest, TheKxModeRowsAreOneTabStopOnTheChosenRowAndUpAndDownChoose) {
    LensBasicInfo lens = testsupport::fullLens();
    // Mode 1 selects the middle row, so a Tab stop that simply landed on the first or last row
    // would be noticed.
    auto tab = showTab(lens, settingsWith(true, 2, 1));
    tab->activateWindow();
    // A widget has keyboard focus only in an active window; without this wait the focus checks
    // could fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    // The key goes to whichever widget has the focus at that moment, so each press continues from
    // where the last one led.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const auto focusedRow = [&] {
        for (int i = 0; i < 3; ++i) {
            if (row(*tab, i)->hasFocus()) return i;
        }
        return -1;
    };
    slider(*tab)->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedRow(), 1);
    press(Qt::Key_Tab);
    EXPECT_TRUE(checkbox(*tab)->hasFocus());  // one stop for the three rows, then round again
    // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so both are sent.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedRow(), 1);

    struct Step {
        Qt::Key key;
        int row;  // chosen and focused after the key
        LensAdjustData::Int stored;
    };
    // From row 1, Down goes to row 2 and a second Down stays there; Up then goes to 1 and 0, and a
    // last Up stays at 0. The choice stops at the ends and does not wrap round.
    for (const Step& step : {Step{Qt::Key_Down, 2, 3}, Step{Qt::Key_Down, 2, 3}, Step{Qt::Key_Up, 1, 1},
                             Step{Qt::Key_Up, 0, 2}, Step{Qt::Key_Up, 0, 2}}) {
        SCOPED_TRACE(step.row);
        press(step.key);
        EXPECT_EQ(selectedRow(*tab), step.row);
        EXPECT_EQ(focusedRow(), step.row);
        AppDelegate::pulseWrite();
        EXPECT_EQ(LensAdjustData::working().get().kxMode, step.stored);
    }

    // Settings loaded while the focus is elsewhere move the Tab stop with the choice.
    checkbox(*tab)->setFocus(Qt::OtherFocusReason);
    LensAdjustData::working().set(settingsWith(true, 2, 3));
    AppDelegate::pulseControl();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedRow(), 2);
    // A lens without mode 3: the disabled row is skipped, the choice moves to mode 2.
    lens.kxAdjType = 1;
    LensBasicInfo::setShared(lens);
    AppDelegate::pulseControl();
    EXPECT_EQ(selectedRow(*tab), 0);
    checkbox(*tab)->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedRow(), 0);
    // The first Down goes from row 0 to row 1; the second has only the disabled row 2 ahead and
    // stays.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(selectedRow(*tab), 1);
    EXPECT_EQ(focusedRow(), 1);

    // A screen reader hears them as radio buttons.
    QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(row(*tab, 1));
    EXPECT_EQ(chosen->role(), QAccessible::RadioButton);
    EXPECT_TRUE(chosen->state().checked);
    EXPECT_EQ(chosen->text(QAccessible::Name), localized("kxMode1"));
}

TEST_F(MiscellaneousTabTest, OnlyTheShownTabHearsThePulses) {
    auto tab = showTab(testsupport::fullLens(), settingsWith(true, 3, 1));
    EXPECT_EQ(delegate_.write.observerCount(), 1u);
    EXPECT_EQ(delegate_.control.observerCount(), 1u);
    // Showing the tab a second time must not leave an extra registration behind, so the counts
    // have to return to zero after the last hide.
    tab->hide();
    tab->show();
    tab->hide();
    EXPECT_EQ(delegate_.write.observerCount(), 0u);
    EXPECT_EQ(delegate_.control.observerCount(), 0u);

    // The click changes the hidden tab's own row only. The settings set next differ from the
    // widgets in switch and row, so a pulse that still reached the tab would show in one of the
    // two checks below.
    row(*tab, 2)->click();
    LensAdjustData::working().set(settingsWith(false, 2, 1));
    AppDelegate::pulseWrite();
    AppDelegate::pulseControl();
    EXPECT_EQ(LensAdjustData::working().get(), settingsWith(false, 2, 1));
    EXPECT_TRUE(checkbox(*tab)->isChecked());

    // Showing is enough to read the settings, with no control pulse: the box goes off and row 1
    // replaces the row 2 clicked while hidden.
    tab->show();
    EXPECT_FALSE(checkbox(*tab)->isChecked());
    EXPECT_EQ(selectedRow(*tab), 1);
    EXPECT_EQ(delegate_.write.observerCount(), 1u);

    tab.reset();  // destroyed while shown
    EXPECT_EQ(delegate_.write.observerCount(), 0u);
    EXPECT_EQ(delegate_.control.observerCount(), 0u);
    // The pulses reach nothing: a live tab would store its check box and row.
    LensAdjustData::working().set(settingsWith(true, 3, 1));
    AppDelegate::pulseControl();
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), settingsWith(true, 3, 1));
}

}  // namespace
}  // namespace varnix
