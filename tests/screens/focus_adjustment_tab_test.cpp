/*
 * Drives a FocusAdjustmentTab with synthetic mouse and key events, slider moves and pulses, then
 * checks what its cells show and what reaches LensAdjustData::working(). The lens and the settings
 * are shared state that the tab fills itself from, so the fixture sets them before it builds the
 * tab. From there a value travels in one direction: a click opens a cell's field, ending the
 * editing commits the text to the slider, and a write pulse stores the sliders. A control pulse
 * goes the other way and refills the cells from the shared state. The last test needs no tab and
 * looks only at the translation tables.
 */
#include "screens/focus_adjustment_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTableWidget>
#include <QTranslator>
#include <string>
#include <vector>

#include "device/lens_adjust_data.h"
#include "screens/focus_views.h"
#include "shell/app_delegate.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/screens/tab_test_fixtures.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

using tabfixtures::distinctValues;
using tabfixtures::fiveByTwoLens;

// Loops run over the whole grid, not just the cells the lens uses, so that the switched-off cells
// are checked too.
constexpr int columns = FocusAdjustmentViewController::columnCount;
constexpr int rows = FocusAdjustmentViewController::rowCount;

// Maps a table column to its settings row: 0 is close, 1 is centre, and any other number falls
// through to infinite. The result refers into the caller's data, so it must not outlive it.
LensAdjustData::Row& columnOf(LensAdjustData& data, int column) {
    return column == 0 ? data.focusZoomClose : column == 1 ? data.focusZoomCenter : data.focusZoomInfinite;
}

// Delivers the event directly and synchronously, so its effects can be checked as soon as this
// returns. The point lies just inside the widget's top left corner.
void sendMouse(QWidget* widget, QEvent::Type type) {
    const QPointF at(4.0, 4.0);
    // Qt's buttons argument is the state after the event, hence no button on a release although
    // the left one caused it.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Goes to the given widget whether or not it has the focus. The text stays empty for keys that
// insert nothing, such as Return.
void sendKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Sends one press and release per character, so each passes the field's keystroke rule separately.
// Qt's key codes for Latin letters are the upper-case ones: "a" is sent as Key_A with the text
// "a". Digits and signs are unchanged by toUpper().
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        sendKey(widget, c.toUpper().unicode(), QString(c));
    }
}

// Holds one delegate and one tab per test. A test calls open() before it uses the helpers below,
// because they dereference the tab pointer.
class FocusAdjustmentTabTest : public tabfixtures::TabTest {
protected:
    void open(const LensBasicInfo& lens, const LensAdjustData& data) {
        tabfixtures::useLens(lens, data);
        tab = std::make_unique<FocusAdjustmentTab>();
        tab->resize(760, 360);
        tab->show();
        tab->activateWindow();
        // Window activation is asynchronous, so events are pumped for up to a second. The focus
        // checks depend on the tab's window being the active one.
        testsupport::pumpUntil([&] { return QApplication::activeWindow() == tab.get(); },
                           std::chrono::milliseconds(1000));
    }

    QLineEdit* field(int column, int row) const { return tab->field(column, row); }
    QSlider* slider(int column, int row) const { return tab->slider(column, row); }
    // Integer division drops any fraction of a unit, so this cannot show whether a slider rests on
    // a whole number. The snapping test reads value() itself for that reason.
    int sliderUnits(int column, int row) const { return slider(column, row)->value() / FocusAdjustmentTab::sliderScale; }
    // The name is the label's object name and has to exist in the tab, as the pointer found is
    // used at once.
    QString label(const char* name) const { return tab->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QString zoomLabel(int row) const { return tab->mainTable()->verticalHeaderItem(row)->text(); }

    void click(int column, int row) {
        sendMouse(field(column, row), QEvent::MouseButtonPress);
        sendMouse(field(column, row), QEvent::MouseButtonRelease);
    }
    // Highlights and opens the cell's field, replaces its text and confirms with Return.
    void enter(int column, int row, const QString& text) {
        // Setting the text does not open the field. The click does, and it also records the old
        // text that a rejected entry falls back to.
        click(column, row);
        // The text goes in as a whole instead of key by key, which separates the check at the end
        // of editing from the keystroke rule that type() exercises.
        field(column, row)->setText(text);
        sendKey(field(column, row), Qt::Key_Return);
    }

    AppDelegate delegate;  // outlives the tab
    // Members are destroyed in reverse order, so being declared after the delegate makes the tab
    // go first, while the delegate it observes still exists.
    std::unique_ptr<FocusAdjustmentTab> tab;
};

// ---- Filling and reading back

TEST_F(FocusAdjustmentTabTest, WithoutAFocusTableEveryCellIsOffAtZeroAndAWritePulseStoresZeros) {
    LensBasicInfo lens = testsupport::fullLens();
    lens.isFocusZoomEnable = false;
    lens.focusMaximum = 12;  // the default range is shown whatever the lens says
    lens.focusMinimum = -4;
    // Eight real distances are given so that the empty row labels below can only come from the
    // missing focus table, not from missing distances.
    lens.focusDistance = {24, 35, 50, 70, 105, 135, 200, 300};
    open(lens, distinctValues());

    EXPECT_EQ(label("txtFocusDefault"), QStringLiteral("0"));
    EXPECT_EQ(label("txtFocusMaximum"), QStringLiteral("30"));
    EXPECT_EQ(label("txtFocusMinimum"), QStringLiteral("-30"));
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(zoomLabel(r), QString()) << r;
        for (int c = 0; c < columns; ++c) {
            SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
            EXPECT_EQ(field(c, r)->text(), QStringLiteral("0"));
            EXPECT_FALSE(field(c, r)->isEnabled());
            EXPECT_FALSE(slider(c, r)->isEnabled());
            EXPECT_EQ(sliderUnits(c, r), 0);
            EXPECT_EQ(slider(c, r)->minimum(), -30 * FocusAdjustmentTab::sliderScale);
            EXPECT_EQ(slider(c, r)->maximum(), 30 * FocusAdjustmentTab::sliderScale);
        }
    }

    // The settings still hold the distinct values here, so the zeros read back prove that the
    // pulse overwrote them.
    AppDelegate::pulseWrite();
    const LensAdjustData stored = LensAdjustData::working().get();
    EXPECT_EQ(stored.focusZoomClose, LensAdjustData::Row{});
    EXPECT_EQ(stored.focusZoomCenter, LensAdjustData::Row{});
    EXPECT_EQ(stored.focusZoomInfinite, LensAdjustData::Row{});
}

// The centre is (maximum + minimum) / 2 in integers. For 10 and -5 that is 5 / 2 = 2; for 2 and -5
// it is -3 / 2 = -1, where rounding down would give -2.
TEST_F(FocusAdjustmentTabTest, TheCentreIsTruncatedTowardZeroAndShownInTheUnusedCells) {
    LensBasicInfo lens = testsupport::fullLens();
    // Two distances leave the third column unused, which makes cell (2, 0) the one to show the
    // centre.
    lens.focusCount = 2;
    open(lens, LensAdjustData{});
    struct Case {
        int maximum;
        int minimum;
        const char* centre;
    };
    for (const Case& c : {Case{30, -30, "0"}, Case{10, -5, "2"}, Case{2, -5, "-1"}}) {
        SCOPED_TRACE(c.centre);
        lens.focusMaximum = c.maximum;
        lens.focusMinimum = c.minimum;
        // The tab stays open between the cases: the control pulse alone has to make it read the
        // new range.
        LensBasicInfo::setShared(lens);
        AppDelegate::pulseControl();
        EXPECT_EQ(label("txtFocusDefault"), QString::fromLatin1(c.centre));
        EXPECT_EQ(label("txtFocusMaximum"), QString::number(c.maximum));
        EXPECT_EQ(label("txtFocusMinimum"), QString::number(c.minimum));
        EXPECT_EQ(field(2, 0)->text(), QString::fromLatin1(c.centre));
        EXPECT_EQ(sliderUnits(2, 0), QString::fromLatin1(c.centre).toInt());
    }
}

TEST_F(FocusAdjustmentTabTest, OnlyTheLensesZoomPositionsAndDistancesAreEnabledAndLabelled) {
    const LensBasicInfo lens = fiveByTwoLens();
    LensAdjustData data = distinctValues();
    open(lens, data);

    const char* zoomTexts[] = {"24mm", "35mm", "50mm", "70mm", "105mm", "", "", ""};
    for (int r = 0; r < rows; ++r) {
        EXPECT_EQ(zoomLabel(r), QString::fromLatin1(zoomTexts[r])) << r;
        for (int c = 0; c < columns; ++c) {
            SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
            const bool used = r < 5 && c < 2;
            // Unused cells show the centre of this lens's range, (20 + -10) / 2 = 5, whatever the
            // settings hold for them.
            const auto expected = used ? columnOf(data, c)[static_cast<std::size_t>(r)] : 5;
            EXPECT_EQ(field(c, r)->isEnabled(), used);
            EXPECT_EQ(slider(c, r)->isEnabled(), used);
            EXPECT_EQ(field(c, r)->text(), QString::number(expected));
            EXPECT_EQ(sliderUnits(c, r), expected);
            EXPECT_EQ(slider(c, r)->minimum(), -10 * FocusAdjustmentTab::sliderScale);
            EXPECT_EQ(slider(c, r)->maximum(), 20 * FocusAdjustmentTab::sliderScale);
        }
    }

    AppDelegate::pulseWrite();
    const LensAdjustData stored = LensAdjustData::working().get();
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const bool used = r < 5 && c < 2;
            // Unused cells are stored as 0 although they show 5. The cast is only there because
            // columnOf() takes a non-const reference; the object is const, so nothing may be
            // written through it.
            EXPECT_EQ(columnOf(const_cast<LensAdjustData&>(stored), c)[static_cast<std::size_t>(r)],
                      used ? columnOf(data, c)[static_cast<std::size_t>(r)] : 0)
                << c << "," << r;
        }
    }
    // The other settings are not the tab's.
    EXPECT_EQ(stored.kxMode, data.kxMode);
    EXPECT_EQ(stored.focusLimitFirstFar, data.focusLimitFirstFar);
}

TEST_F(FocusAdjustmentTabTest, AWritePulseDropsTypingNotYetCommittedAndStoresTheSlider) {
    open(fiveByTwoLens(), distinctValues());
    click(0, 1);
    ASSERT_FALSE(field(0, 1)->isReadOnly());
    // The field showed "2" when it was opened, yet the result is "17" and not "217": the first
    // keystroke replaces the old text.
    type(field(0, 1), QStringLiteral("17"));
    ASSERT_EQ(field(0, 1)->text(), QStringLiteral("17"));

    AppDelegate::pulseWrite();
    // The slider never saw the 17, so the stored value is still the 2 it was filled with.
    EXPECT_EQ(LensAdjustData::working().get().focusZoomClose[1], 2);
    EXPECT_EQ(field(0, 1)->text(), QStringLiteral("2"));
    EXPECT_TRUE(field(0, 1)->isReadOnly());
}

// The comparison is by number, not by text: "+5" equals the slider's 5 and stays as written, while
// "7" does not and is put back to "5".
TEST_F(FocusAdjustmentTabTest, AWritePulseResetsOnlyAFieldThatDisagreesWithItsSlider) {
    LensAdjustData data;
    data.focusZoomClose[0] = 5;
    data.focusZoomClose[1] = 5;
    open(fiveByTwoLens(), data);
    // Both shown, never committed into the sliders.
    field(0, 0)->setText(QStringLiteral("+5"));
    field(0, 1)->setText(QStringLiteral("7"));
    ASSERT_EQ(sliderUnits(0, 1), 5);

    AppDelegate::pulseWrite();
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("+5"));
    EXPECT_EQ(field(0, 1)->text(), QStringLiteral("5"));
    EXPECT_EQ(LensAdjustData::working().get().focusZoomClose[1], 5);
}

TEST_F(FocusAdjustmentTabTest, AStoredValueOutsideTheLensesRangeIsCorrectedToTheCentre) {
    LensBasicInfo lens = fiveByTwoLens();
    open(lens, LensAdjustData{});
    // The lens's range narrows after the tab was filled (e.g. a firmware update).
    enter(0, 0, QStringLiteral("-8"));
    lens.focusMinimum = 0;
    // No control pulse follows, so the cell still holds -8 when the write pulse comes. The range
    // check therefore has to use the shared lens as it is at that moment.
    LensBasicInfo::setShared(lens);
    AppDelegate::pulseWrite();
    // -8 lies below the new minimum of 0, so the new centre is stored: (20 + 0) / 2 = 10. The old
    // range's centre would have been 5.
    EXPECT_EQ(LensAdjustData::working().get().focusZoomClose[0], 10);
}

// ---- Pulses and registration

TEST_F(FocusAdjustmentTabTest, PulsesReachTheTabOnlyWhileItIsShownAndWithTheValueTrue) {
    open(fiveByTwoLens(), distinctValues());
    EXPECT_EQ(delegate.write.observerCount(), 1u);
    EXPECT_EQ(delegate.control.observerCount(), 1u);

    LensAdjustData changed = distinctValues();
    changed.focusZoomClose[0] = 9;
    LensAdjustData::working().set(changed);
    // Setting the value to false must not refill the cells: the settings already hold 9, but the
    // field keeps its 1 until a real pulse.
    delegate.control.set(false);
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("1"));
    AppDelegate::pulseControl();
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("9"));

    tab->hide();
    EXPECT_EQ(delegate.write.observerCount(), 0u);
    EXPECT_EQ(delegate.control.observerCount(), 0u);
    changed.focusZoomClose[0] = 3;
    LensAdjustData::working().set(changed);
    AppDelegate::pulseControl();
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("9"));
    // Moves the hidden tab's slider away from the stored 2, so a write pulse that still reached
    // the tab would show up as a 4.
    slider(0, 1)->setValue(4 * FocusAdjustmentTab::sliderScale);
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get().focusZoomClose[1], 2);

    // Appearing again fills from the settings and observes once.
    tab->show();
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(delegate.write.observerCount(), 1u);
    EXPECT_EQ(delegate.control.observerCount(), 1u);
    // Registering has to be repeatable: a second observer entry would make one pulse run the tab's
    // handling twice.
    tab->controller().viewWillAppear();  // a second appearance without a disappearance
    EXPECT_EQ(delegate.write.observerCount(), 1u);
    EXPECT_EQ(delegate.control.observerCount(), 1u);
}

TEST_F(FocusAdjustmentTabTest, DestructionLeavesNoObserverBehind) {
    open(fiveByTwoLens(), distinctValues());
    // There is no hide() beforehand, so the destruction itself has to take the observers off the
    // delegate.
    tab.reset();  // destroyed while shown
    EXPECT_EQ(delegate.write.observerCount(), 0u);
    EXPECT_EQ(delegate.control.observerCount(), 0u);
    // The pulses reach nothing: a live tab would store its sliders' values.
    LensAdjustData::working().set(LensAdjustData{});
    AppDelegate::pulseControl();
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get(), LensAdjustData{});
}

TEST_F(FocusAdjustmentTabTest, TheIndicatorShowsTheStartUpScreensPictureIfThereIsOne) {
    open(fiveByTwoLens(), LensAdjustData{});
    EXPECT_FALSE(tab->focusIndicator()->hasFocusIndicatorImage());

    QImage picture(392, 45, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; filling it gives the later comparison a defined
    // content.
    picture.fill(Qt::red);
    StartupResults::setDownloadedFocusAdjustmentImage(picture);
    // The first tab was built before the picture existed, so a new one is needed. It is never
    // shown, which means the picture has to be taken up during construction.
    tab = std::make_unique<FocusAdjustmentTab>();
    EXPECT_EQ(tab->focusIndicator()->focusIndicatorImage(), picture);
}

// ---- Cell editing

TEST_F(FocusAdjustmentTabTest, APressHighlightsOnlyAnEnabledCellAndTheReleaseOpensItsField) {
    open(fiveByTwoLens(), distinctValues());
    const FocusAdjustmentViewController& controller = tab->controller();

    sendMouse(field(1, 3), QEvent::MouseButtonPress);
    EXPECT_TRUE(controller.isClicking());
    EXPECT_EQ(controller.selectColumn(), 1);
    EXPECT_EQ(controller.selectRow(), 3);
    EXPECT_TRUE(tab->cell(1, 3)->property("highlighted").toBool());
    // The old text is recorded at the press, before the field opens, so it is there for whatever
    // the editing ends with.
    EXPECT_EQ(controller.oldText(1, 3), "-4");
    EXPECT_TRUE(field(1, 3)->isReadOnly());
    sendMouse(field(1, 3), QEvent::MouseButtonRelease);
    EXPECT_FALSE(controller.isClicking());
    EXPECT_FALSE(tab->cell(1, 3)->property("highlighted").toBool());
    EXPECT_FALSE(field(1, 3)->isReadOnly());
    EXPECT_TRUE(field(1, 3)->hasFocus());
    // The selection lasts only from press to release; -1 means no cell, even though the field is
    // now open for editing.
    EXPECT_EQ(controller.selectColumn(), -1);
    EXPECT_EQ(controller.selectRow(), -1);
    sendKey(field(1, 3), Qt::Key_Return);
    EXPECT_TRUE(field(1, 3)->isReadOnly());

    // Row 6 is beyond the lens's five zoom positions and column 2 beyond its two distances, so
    // each pair tests one of the two limits.
    for (const auto& [column, row] : {std::pair{1, 6}, std::pair{2, 0}}) {
        SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
        sendMouse(field(column, row), QEvent::MouseButtonPress);
        EXPECT_EQ(controller.selectColumn(), -1);
        EXPECT_FALSE(tab->cell(column, row)->property("highlighted").toBool());
        sendMouse(field(column, row), QEvent::MouseButtonRelease);
        EXPECT_FALSE(controller.isClicking());
        EXPECT_TRUE(field(column, row)->isReadOnly());
    }
    // A press on the cell around the number counts as well.
    sendMouse(tab->cell(0, 4), QEvent::MouseButtonPress);
    EXPECT_EQ(controller.selectRow(), 4);
    sendMouse(tab->cell(0, 4), QEvent::MouseButtonRelease);
    EXPECT_FALSE(field(0, 4)->isReadOnly());
}

// A sign is accepted only as the first character, and letters and spaces never are: "-1a 2-+"
// leaves "-12". Of the 20 digits typed last, the field takes 19.
TEST_F(FocusAdjustmentTabTest, KeystrokesTheRuleRefusesLeaveTheFieldUnchanged) {
    open(fiveByTwoLens(), LensAdjustData{});
    click(0, 0);
    field(0, 0)->clear();
    type(field(0, 0), QStringLiteral("-1a 2-+"));
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("-12"));
    field(0, 0)->clear();
    type(field(0, 0), QStringLiteral(" +7x"));
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("+7"));
    field(0, 0)->clear();
    type(field(0, 0), QStringLiteral("12345678901234567890"));
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("1234567890123456789"));
}

TEST_F(FocusAdjustmentTabTest, EndingTheEditingKeepsAnIntegerInTheLensesRangeAndElseTheOldText) {
    LensBasicInfo lens = fiveByTwoLens();
    lens.focusMaximum = 30;
    lens.focusMinimum = -30;
    LensAdjustData data;
    data.focusZoomClose[2] = 4;
    open(lens, data);
    struct Case {
        const char* typed;
        const char* kept;
        int slider;
    };
    // The cases run in order on the same cell, so each kept text becomes the next one's old text.
    // The first four fall back to the stored 4; "-31" falls back to the -30 accepted just before
    // it. Both ends of the range are themselves valid.
    const Case cases[] = {
        {"", "4", 4},       {"-", "4", 4},     {"+", "4", 4},     {"31", "4", 4},
        {"30", "30", 30},   {"-30", "-30", -30}, {"-31", "-30", -30},
        {"9223372036854775808", "-30", -30},  // 19 digits beyond the 64-bit range
        {"+12", "12", 12},  // shown as the number it became
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        enter(0, 2, QString::fromLatin1(c.typed));
        EXPECT_EQ(field(0, 2)->text(), QString::fromLatin1(c.kept));
        EXPECT_EQ(sliderUnits(0, 2), c.slider);
        EXPECT_TRUE(field(0, 2)->isReadOnly());
    }
}

TEST_F(FocusAdjustmentTabTest, ATypedAndConfirmedValueIsWhatTheNextWritePulseStores) {
    open(fiveByTwoLens(), distinctValues());
    click(1, 4);
    field(1, 4)->clear();
    type(field(1, 4), QStringLiteral("-7"));
    // Key_Enter is the keypad's key, distinct from the Key_Return used by enter(); both have to
    // commit.
    sendKey(field(1, 4), Qt::Key_Enter);
    EXPECT_EQ(sliderUnits(1, 4), -7);

    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get().focusZoomCenter[4], -7);
    EXPECT_EQ(field(1, 4)->text(), QStringLiteral("-7"));
}

TEST_F(FocusAdjustmentTabTest, TabAndBacktabEndTheEditingLikeReturn) {
    // The table would take the key for its own (invisible) navigation and leave
    // the typing uncommitted, for the next write pulse to drop.
    open(fiveByTwoLens(), distinctValues());
    struct Case {
        int key;
        const char* typed;
        const char* kept;
        int slider;
    };
    // Each case starts from the value the last one left. 99 is above the maximum of 20, so the
    // third keeps the -9, which is also what the write pulse stores at the end.
    for (const Case& c : {Case{Qt::Key_Tab, "12", "12", 12}, Case{Qt::Key_Backtab, "-9", "-9", -9},
                          Case{Qt::Key_Tab, "99", "-9", -9}}) {
        SCOPED_TRACE(c.typed);
        click(0, 2);
        ASSERT_FALSE(field(0, 2)->isReadOnly());
        field(0, 2)->clear();
        type(field(0, 2), QString::fromLatin1(c.typed));
        sendKey(field(0, 2), c.key);
        EXPECT_TRUE(field(0, 2)->isReadOnly());
        EXPECT_EQ(field(0, 2)->text(), QString::fromLatin1(c.kept));
        EXPECT_EQ(sliderUnits(0, 2), c.slider);
    }
    AppDelegate::pulseWrite();
    EXPECT_EQ(LensAdjustData::working().get().focusZoomClose[2], -9);
}

TEST_F(FocusAdjustmentTabTest, EachFieldIsCheckedWithItsOwnOldTextWhenItsEditingEnds) {
    open(fiveByTwoLens(), distinctValues());
    // Typing in one field, then opening another: the first ends its editing as
    // the focus leaves it, with its own text and slider.
    click(0, 0);
    field(0, 0)->setText(QStringLiteral("12"));
    // No Return is sent to the first field: the focus moving to the newly opened one is what
    // commits its 12.
    click(0, 3);
    EXPECT_TRUE(field(0, 0)->isReadOnly());
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("12"));
    EXPECT_EQ(sliderUnits(0, 0), 12);
    ASSERT_FALSE(field(0, 3)->isReadOnly());

    field(0, 3)->setText(QStringLiteral("99"));
    sendKey(field(0, 3), Qt::Key_Return);
    // 99 is out of range, so this field returns to its own old 4 and not to the 12 just committed
    // in the other cell.
    EXPECT_EQ(field(0, 3)->text(), QStringLiteral("4"));
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("12"));

    // A rejected text in the first one gets the first one's text back, even
    // though another cell was highlighted since.
    click(0, 0);
    // A lone sign is no integer. The text to come back is the committed 12, not the 1 the cell was
    // first filled with.
    field(0, 0)->setText(QStringLiteral("-"));
    click(0, 3);
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("12"));
    EXPECT_EQ(sliderUnits(0, 0), 12);
    EXPECT_FALSE(field(0, 3)->isReadOnly());
}

TEST_F(FocusAdjustmentTabTest, ASliderSnapsToWholeNumbersAndWritesItsCell) {
    LensBasicInfo lens = fiveByTwoLens();
    lens.focusMaximum = 30;
    lens.focusMinimum = -30;
    open(lens, distinctValues());
    struct Case {
        int tenths;
        int whole;
    };
    // Slider positions are tenths of a unit, rounded to the nearest whole with halves going away
    // from zero: 125 is 12.5 and becomes 13, -125 becomes -13, and 74 drops to 7.
    for (const Case& c : {Case{74, 7}, Case{125, 13}, Case{-125, -13}, Case{-74, -7}, Case{300, 30}}) {
        SCOPED_TRACE(c.tenths);
        slider(1, 2)->setValue(c.tenths);
        EXPECT_EQ(slider(1, 2)->value(), c.whole * FocusAdjustmentTab::sliderScale);
        EXPECT_EQ(field(1, 2)->text(), QString::number(c.whole));
    }

    // A field being edited elsewhere loses its uncommitted typing.
    click(0, 0);
    field(0, 0)->setText(QStringLiteral("22"));
    // 22 would be valid in this lens's range of -30 to 30, so its loss comes from the slider move
    // dropping open edits, not from the range check.
    slider(1, 2)->setValue(50);
    EXPECT_EQ(field(0, 0)->text(), QStringLiteral("1"));
    EXPECT_TRUE(field(0, 0)->isReadOnly());
    EXPECT_EQ(sliderUnits(0, 0), 1);
    EXPECT_EQ(field(1, 2)->text(), QStringLiteral("5"));
}

TEST_F(FocusAdjustmentTabTest, NoRowIsEverSelected) {
    open(fiveByTwoLens(), distinctValues());
    QTableWidget* table = tab->mainTable();
    EXPECT_EQ(table->objectName(), QStringLiteral("mainTable"));
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    click(1, 1);
    // Cell (2, 7) is unused by this lens, so clicks on both an enabled and a disabled cell are
    // covered.
    click(2, 7);
    sendMouse(table->viewport(), QEvent::MouseButtonPress);
    sendMouse(table->viewport(), QEvent::MouseButtonRelease);
    // Clicks are not the only way to select: the call from code must have no effect either, which
    // NoSelection ensures.
    table->selectRow(3);
    EXPECT_TRUE(table->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(tab->controller().isClicking());
}

TEST(FocusAdjustmentTables, BothLanguagesHoldEveryKeyOfTheTab) {
    const char* keys[] = {"zoomUnit",          "focusUnit1",        "focusUnit2",       "focusUnit3",
                          "focusMaximumTitle", "focusMinimumTitle", "focusDefaultTitle", "focusCellAccessibleName"};
    for (const char* language : {"en", "ja"}) {
        // A fresh translator for each language keeps a key found in one table from hiding its
        // absence in the other.
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/focus_adjustment_%1.qm").arg(QString::fromLatin1(language))));
        for (const char* key : keys) {
            // QTranslator returns an empty string for a key its table lacks, so a missing entry
            // fails here with its language and name.
            EXPECT_FALSE(table.translate(nullptr, key).isEmpty()) << language << ": " << key;
        }
    }
}

}  // namespace
}  // namespace varnix
