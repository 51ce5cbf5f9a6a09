// The focus adjustment tab from the keyboard alone: Tab and Backtab through the
// cells' sliders, a cell's field opened from its slider, Escape, and where the
// focus goes when an editing ends. Real key events (QTest) on the focus widget
// of a window that holds the tab between two buttons. Last, the cells as a
// screen reader reads them, through Qt's accessibility interfaces.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "device/lens_adjust_data.h"
#include "screens/focus_adjustment_tab.h"
#include "shell/app_delegate.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/screens/tab_test_fixtures.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

using tabfixtures::distinctValues;
using tabfixtures::fiveByTwoLens;
using tabfixtures::lensWithoutTable;

// Column first, then row, both from zero: {1, 2} is the third row of the second column.
struct CellAt {
    int column;
    int row;
};

// Focus is compared by object name so that a failed expectation prints which widget had it; with
// no focus widget the text is "(none)".
std::string nameOf(const QWidget* widget) {
    return widget != nullptr ? widget->objectName().toStdString() : std::string("(none)");
}

// What a field looks like and takes while it is open.
struct FieldLook {
    bool readOnly;
    bool frame;
    Qt::FocusPolicy focusPolicy;
    QColor base;
    QColor text;
    bool focused;
    bool cellHighlighted;
    // Compares every member, so one expectation covers the whole look of a field.
    bool operator==(const FieldLook&) const = default;
};

// Each test calls open first, then acts through press, type and click, and reads the result from
// the tab's own widgets.
class FocusAdjustmentKeyboardTest : public tabfixtures::TabTest {
protected:
    // May be called again within a test: the assignment to window deletes the earlier window with
    // its children, so pointers and references into the old tab must not be used afterwards.
    void open(const LensBasicInfo& lens, const LensAdjustData& data) {
        tabfixtures::useLens(lens, data);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        before = new QPushButton(QStringLiteral("before"), window.get());
        before->setObjectName(QStringLiteral("before"));
        layout->addWidget(before);
        // Created after the first button and before the second, because Qt's default tab order
        // follows the order of creation. The walk tests rely on that to enter and leave the table.
        tab = new FocusAdjustmentTab(FocusAdjustmentViewController::make(), window.get());
        layout->addWidget(tab);
        after = new QPushButton(QStringLiteral("after"), window.get());
        after->setObjectName(QStringLiteral("after"));
        layout->addWidget(after);
        window->resize(760, 440);
        window->show();
        window->activateWindow();
        // The focus widget is null while no window of the application is active, so keys could not
        // be sent before this holds.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return QApplication::activeWindow() == window.get(); },
                                           std::chrono::milliseconds(1000)));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    // A key as the keyboard sends it: to whichever widget has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Looked up at each press, since the key before may have moved the focus.
        QWidget* target = focused();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    static void type(const char* characters) {
        for (const char* c = characters; *c != '\0'; ++c) {
            // Looked up for each character: when "-7" is typed on a slider, the sign opens the
            // field and moves the focus there, and the 7 must go to the field.
            QWidget* target = focused();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, *c);
        }
    }

    void click(int column, int row) {
        QTest::mouseClick(tab->field(column, row), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    }

    // The colours are read from the Active group by name, so the comparison does not depend on the
    // state the window is in. The highlight is a property of the cell around the field.
    FieldLook lookOf(int column, int row) const {
        const QLineEdit* f = tab->field(column, row);
        return FieldLook{f->isReadOnly(),
                         f->hasFrame(),
                         f->focusPolicy(),
                         f->palette().color(QPalette::Active, QPalette::Base),
                         f->palette().color(QPalette::Active, QPalette::Text),
                         f->hasFocus(),
                         tab->cell(column, row)->property("highlighted").toBool()};
    }

    QLineEdit* field(int column, int row) const { return tab->field(column, row); }
    QSlider* slider(int column, int row) const { return tab->slider(column, row); }
    // Turns the slider's finer steps into the whole offsets the field shows. The division drops
    // any remainder toward zero.
    int sliderUnits(int column, int row) const { return slider(column, row)->value() / FocusAdjustmentTab::sliderScale; }

    // Declared before window because members are destroyed in reverse order, so the window and its
    // tab go first.
    AppDelegate delegate;  // outlives the tab
    // Owns the two buttons and the tab as Qt children; the raw pointers below only refer to them.
    std::unique_ptr<QWidget> window;
    QPushButton* before = nullptr;
    FocusAdjustmentTab* tab = nullptr;
    QPushButton* after = nullptr;
};

// ---- Moving through the table

TEST_F(FocusAdjustmentKeyboardTest, TabAndBacktabWalkTheEnabledSlidersInReadingOrderAndLeaveTheTable) {
    struct Case {
        const char* name;
        LensBasicInfo lens;
        std::vector<CellAt> walk;
    };
    // Row by row, both columns in each: (0,0), (1,0), (0,1) and so on to (1,4), ten cells in all.
    // The third column and the last three rows are not used by this lens and must be skipped.
    std::vector<CellAt> fiveByTwo;
    for (int row = 0; row < 5; ++row) {
        fiveByTwo.push_back({0, row});
        fiveByTwo.push_back({1, row});
    }
    const Case cases[] = {{"five by two", fiveByTwoLens(), fiveByTwo}, {"no table", lensWithoutTable(), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.lens, distinctValues());
        before->setFocus(Qt::OtherFocusReason);
        for (const CellAt& cell : c.walk) {
            press(Qt::Key_Tab);
            EXPECT_EQ(nameOf(focused()), nameOf(slider(cell.column, cell.row)));
        }
        // One Tab more than there are cells. Without a table the walk is empty, so this first Tab
        // must go straight from one button to the other.
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), after) << nameOf(focused());

        // The same cells from the end, starting at the button after the table. Shift is sent along
        // because Qt reports Shift+Tab as the Backtab key with that modifier.
        for (auto cell = c.walk.rbegin(); cell != c.walk.rend(); ++cell) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(nameOf(focused()), nameOf(slider(cell->column, cell->row)));
        }
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), before) << nameOf(focused());
        // Walking past the table opened nothing.
        for (int column = 0; column < FocusAdjustmentViewController::columnCount; ++column) {
            // Runs over the full grid, so cells the lens does not use are checked as well.
            for (int row = 0; row < FocusAdjustmentViewController::rowCount; ++row) {
                EXPECT_TRUE(field(column, row)->isReadOnly()) << column << "," << row;
            }
        }
    }
}

// The cases share one table and run in order, each on a cell of its own. Offsets from -10 to 20
// are accepted, and an entry outside that range gives way to the text the field had before.
TEST_F(FocusAdjustmentKeyboardTest, EndingAnEditingWithTabOrReturnChecksItAndGoesOnFromTheCell) {
    open(fiveByTwoLens(), distinctValues());
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        CellAt cell;
        const char* typed;
        const char* shown;
        CellAt focusAfter;  // column -1: the button after the table
    };
    // Tab from (1,1) goes on to (0,2), the start of the next row, and Backtab from (0,2) comes
    // back to (1,1). 99 is above 20, so (0,3) shows its 4 again, yet the focus still moves on.
    // Return keeps the focus on the cell's own slider, and "+6" loses its sign. (1,4) is the last
    // cell in use, so Tab leaves the table.
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, {1, 1}, "12", "12", {0, 2}},
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, {0, 2}, "-9", "-9", {1, 1}},
        {"Tab, out of range", Qt::Key_Tab, Qt::NoModifier, {0, 3}, "99", "4", {1, 3}},
        {"Return", Qt::Key_Return, Qt::NoModifier, {1, 3}, "+6", "6", {1, 3}},
        {"Tab in the last cell", Qt::Key_Tab, Qt::NoModifier, {1, 4}, "3", "3", {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [column, row] = c.cell;
        click(column, row);
        ASSERT_TRUE(field(column, row)->hasFocus());
        // Makes the typed characters the whole text, whatever the click had selected.
        field(column, row)->clear();
        type(c.typed);
        press(c.key, c.modifiers);
        EXPECT_TRUE(field(column, row)->isReadOnly());
        EXPECT_EQ(field(column, row)->text(), QString::fromLatin1(c.shown));
        // The slider must agree with the text that was kept, not with the one typed: after "99"
        // both stand at 4.
        EXPECT_EQ(sliderUnits(column, row), QString::fromLatin1(c.shown).toInt());
        // The cast gives both branches a common type, as QPushButton* and QSlider* do not convert
        // to each other.
        const QWidget* expected =
            c.focusAfter.column < 0 ? static_cast<QWidget*>(after) : slider(c.focusAfter.column, c.focusAfter.row);
        EXPECT_EQ(nameOf(focused()), nameOf(expected));
    }
}

// ---- Opening a cell from its slider

TEST_F(FocusAdjustmentKeyboardTest, ReturnEnterOrF2OnASliderOpensItsFieldAsAClickDoes) {
    open(fiveByTwoLens(), distinctValues());
    // The look of a field opened by a click.
    click(0, 0);
    // Taken while the field is open, since Escape closes it; this is the pattern for the fields
    // opened by key below.
    const FieldLook clicked = lookOf(0, 0);
    ASSERT_FALSE(clicked.readOnly);
    EXPECT_EQ(field(0, 0)->selectedText(), QStringLiteral("1"));
    press(Qt::Key_Escape);

    // Stays valid to the end of the test because open is not called again.
    const FocusAdjustmentViewController& controller = tab->controller();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2}) {
        SCOPED_TRACE(key);
        slider(1, 2)->setFocus(Qt::TabFocusReason);
        press(key);
        // Another cell than the clicked one, so the two looks must match in everything but place:
        // frame, colours, focus policy, focus and highlight.
        EXPECT_EQ(lookOf(1, 2), clicked);
        EXPECT_EQ(field(1, 2)->selectedText(), QStringLiteral("-3"));  // typing replaces the old text
        EXPECT_EQ(controller.oldText(1, 2), "-3");
        // A field opened by key must leave no click under way and no cell selected, which is what
        // false and the two -1 say. The old text is kept all the same, as Escape and a refused
        // entry need it.
        EXPECT_FALSE(controller.isClicking());
        EXPECT_EQ(controller.selectColumn(), -1);
        EXPECT_EQ(controller.selectRow(), -1);
        press(Qt::Key_Escape);
    }

    // The end-of-editing check of a click: out of range comes back, in range stays.
    press(Qt::Key_F2);
    // The Escape that ended the loop left the focus on this cell's slider, so F2 opens the same
    // field. 25 is above 20, so -3 returns; after Return the slider has the focus again for the
    // second F2.
    type("25");
    press(Qt::Key_Return);
    EXPECT_EQ(field(1, 2)->text(), QStringLiteral("-3"));
    press(Qt::Key_F2);
    type("-8");
    press(Qt::Key_Return);
    EXPECT_EQ(field(1, 2)->text(), QStringLiteral("-8"));
    AppDelegate::pulseWrite();
    // Read after the write pulse. The second column's values are in focusZoomCenter, indexed by
    // row, so cell (1,2) is element 2.
    EXPECT_EQ(LensAdjustData::working().get().focusZoomCenter[2], -8);
}

TEST_F(FocusAdjustmentKeyboardTest, ADigitOrSignOnASliderOpensItsFieldAndStartsTheText) {
    open(fiveByTwoLens(), distinctValues());
    struct Case {
        const char* typed;
        const char* whileEditing;
        const char* shown;  // after Return
    };
    // In this order: a lone sign is refused at the end and the field's first text comes back.
    const Case cases[] = {{"-", "-", "2"}, {"-7", "-7", "-7"}, {"+5", "+5", "5"}, {"15", "15", "15"}};
    // Each case starts from the value the one before left: 2 stays 2 after the lone sign, then
    // becomes -7, 5 and 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        slider(0, 1)->setFocus(Qt::TabFocusReason);
        // Read before typing, so the check below proves that the old text was kept before the
        // first character replaced it.
        const QString opened = field(0, 1)->text();
        // The first character reaches the slider and the rest the field. It must appear exactly
        // once: "15" has to give 15, with the 1 neither lost nor doubled.
        type(c.typed);
        EXPECT_FALSE(field(0, 1)->isReadOnly());
        EXPECT_TRUE(field(0, 1)->hasFocus());
        EXPECT_EQ(field(0, 1)->text(), QString::fromLatin1(c.whileEditing));
        EXPECT_EQ(tab->controller().oldText(0, 1), opened.toStdString());
        press(Qt::Key_Return);
        EXPECT_EQ(field(0, 1)->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(sliderUnits(0, 1), QString::fromLatin1(c.shown).toInt());
        // Return hands the focus back to the slider, from which the next entry can start.
        EXPECT_EQ(focused(), slider(0, 1));
    }
}

// The counterpart to the digits and signs: keys that are no number text must neither open the
// field nor move the focus.
TEST_F(FocusAdjustmentKeyboardTest, OtherKeysOnASliderLeaveItsFieldClosed) {
    open(fiveByTwoLens(), distinctValues());
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int sliderAfter;  // the slider's own keys still move it
    };
    // The order matters for the last two: Right takes the slider from 2 to 3, and Left brings it
    // back to 2. Control+5 is a digit key, but with Control held it must not start an entry.
    const Case cases[] = {
        {"letter", Qt::Key_A, Qt::NoModifier, 2},        {"space", Qt::Key_Space, Qt::NoModifier, 2},
        {"Control+5", Qt::Key_5, Qt::ControlModifier, 2}, {"Escape", Qt::Key_Escape, Qt::NoModifier, 2},
        {"Right", Qt::Key_Right, Qt::NoModifier, 3},       {"Left", Qt::Key_Left, Qt::NoModifier, 2},
    };
    // Set once for all cases; as no key may move the focus, each later press lands on the same
    // slider.
    slider(0, 1)->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.key, c.modifiers);
        EXPECT_TRUE(field(0, 1)->isReadOnly());
        EXPECT_EQ(focused(), slider(0, 1));
        EXPECT_EQ(sliderUnits(0, 1), c.sliderAfter);
        // A closed field still follows its slider, so after Right it must read 3.
        EXPECT_EQ(field(0, 1)->text(), QString::number(c.sliderAfter));
    }
}

// ---- Escape

TEST_F(FocusAdjustmentKeyboardTest, EscapePutsBackTheTextOfTheHighlightAndEndsTheEditing) {
    open(fiveByTwoLens(), distinctValues());
    struct Case {
        const char* name;
        bool byKeyboard;
    };
    for (const Case& c : {Case{"opened by a click", false}, Case{"opened from the slider", true}}) {
        SCOPED_TRACE(c.name);
        // The two ways in differ in what has been typed: from the slider the 1 both opens the
        // field and starts its text, while the click only opens it with -4 selected.
        if (c.byKeyboard) {
            slider(1, 3)->setFocus(Qt::TabFocusReason);
            type("1");
        } else {
            click(1, 3);
        }
        type("2");  // after a click, typing replaces the selected text
        // Makes sure there is typing to drop: 12 from the slider, 2 after the click.
        ASSERT_EQ(field(1, 3)->text(), c.byKeyboard ? QStringLiteral("12") : QStringLiteral("2"));
        press(Qt::Key_Escape);
        // Both 12 and 2 are in range, so the check at the end of an editing would have kept them;
        // -4 can only come back because Escape dropped the typing.
        EXPECT_EQ(field(1, 3)->text(), QStringLiteral("-4"));
        EXPECT_TRUE(field(1, 3)->isReadOnly());
        EXPECT_EQ(sliderUnits(1, 3), -4);
        EXPECT_EQ(focused(), slider(1, 3));

        // The next click elsewhere keeps nothing of the dropped typing.
        click(0, 0);
        // Closes the field at (0,0), so the next round starts with no editing open.
        press(Qt::Key_Escape);
        EXPECT_EQ(field(1, 3)->text(), QStringLiteral("-4"));
    }
    AppDelegate::pulseWrite();
    // The working settings must hold the first value too, so the dropped typing has not reached
    // them by way of the write pulse.
    EXPECT_EQ(LensAdjustData::working().get().focusZoomCenter[3], -4);
}

// ---- A screen reader's view of the cells

TEST_F(FocusAdjustmentKeyboardTest, EachCellsSliderAndFieldAreNamedByRowAndColumnWithTheCellsValue) {
    struct Case {
        QLocale::Language language;
        const char* middle24;  // column 1, row 0
        const char* close105;  // column 0, row 4
        const char* closeOfARowTheLensLacks;
    };
    const Case cases[] = {
        {QLocale::English, "24mm, Middle", "105mm, Close", "Close"},
        {QLocale::Japanese, "24mm、中間", "105mm、近距離", "近距離"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        // Installed before open, so the tab is built with this language's texts.
        ASSERT_TRUE(installLocalization(QLocale(c.language)));
        open(fiveByTwoLens(), distinctValues());
        // The first two cells belong to rows with a focal length, so their names join it to the
        // column. Row 6 lies beyond the lens's five rows and has no focal length, which leaves the
        // column's text alone.
        const std::pair<CellAt, const char*> names[] = {
            {{1, 0}, c.middle24}, {{0, 4}, c.close105}, {{0, 6}, c.closeOfARowTheLensLacks}};
        for (const auto& [cell, name] : names) {
            SCOPED_TRACE(name);
            // Asked for anew in each round, because open has replaced the widgets. The slider and
            // the field of one cell must give the same name and differ only in role.
            QAccessibleInterface* s = QAccessible::queryAccessibleInterface(slider(cell.column, cell.row));
            QAccessibleInterface* f = QAccessible::queryAccessibleInterface(field(cell.column, cell.row));
            ASSERT_NE(s, nullptr);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(s->role(), QAccessible::Slider);
            EXPECT_EQ(s->text(QAccessible::Name), QString::fromUtf8(name));
            EXPECT_EQ(f->role(), QAccessible::EditableText);
            EXPECT_EQ(f->text(QAccessible::Name), QString::fromUtf8(name));
        }

        // The value in whole offsets, as the field shows it, not in the slider's tenths.
        QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(slider(1, 0));
        QAccessibleValueInterface* value = cell->valueInterface();
        ASSERT_NE(value, nullptr);
        // Cell (1,0) starts at -1. The limits and the step are in whole offsets as well, so a
        // screen reader hears -10 to 20 in steps of 1.
        EXPECT_EQ(value->currentValue().toInt(), -1);
        EXPECT_EQ(value->minimumValue().toInt(), -10);
        EXPECT_EQ(value->maximumValue().toInt(), 20);
        EXPECT_EQ(value->minimumStepSize().toInt(), 1);
        EXPECT_EQ(cell->text(QAccessible::Value), QStringLiteral("-1"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field(1, 0))->text(QAccessible::Value), QStringLiteral("-1"));

        // A key on the slider, then a value set by the screen reader: each as a drag would.
        slider(1, 0)->setFocus(Qt::TabFocusReason);
        // One key step is one whole offset, from -1 to 0.
        press(Qt::Key_Right);
        EXPECT_EQ(value->currentValue().toInt(), 0);
        // Given in offsets, not in the slider's own units: 7 must put the slider at 7 times
        // sliderScale, and the field must follow.
        value->setCurrentValue(7);
        EXPECT_EQ(sliderUnits(1, 0), 7);
        EXPECT_EQ(field(1, 0)->text(), QStringLiteral("7"));
        EXPECT_EQ(cell->text(QAccessible::Value), QStringLiteral("7"));
    }
    // The installed language is shared by the whole program, so English is put back for the tests
    // that follow.
    testsupport::useEnglishTable();
}

// Read through the table, as a screen reader's table review does: each cell in
// use says its row, its column and its value, kept current; a cell the lens does
// not use is neither enabled nor focusable.
TEST_F(FocusAdjustmentKeyboardTest, ReadThroughTheTableEachCellInUseSaysItsNameAndValue) {
    struct Case {
        QLocale::Language language;
        const char* middle24;       // column 1, row 0: -1
        const char* close105;       // column 0, row 4: 5
        const char* middle24After;  // after a key on its slider
        const char* middle;         // column 1's header
    };
    const Case cases[] = {
        {QLocale::English, "24mm, Middle, -1", "105mm, Close, 5", "24mm, Middle, 0", "Middle"},
        {QLocale::Japanese, "24mm、中間、-1", "105mm、近距離、5", "24mm、中間、0", "中間"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString());
        ASSERT_TRUE(installLocalization(QLocale(c.language)));
        open(fiveByTwoLens(), distinctValues());
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(tab->mainTable());
        ASSERT_NE(table, nullptr);
        QAccessibleTableInterface* cells = table->tableInterface();
        ASSERT_NE(cells, nullptr);
        // The table keeps its full size of eight rows and three columns, although this lens uses
        // five by two.
        ASSERT_EQ(cells->rowCount(), 8);
        ASSERT_EQ(cells->columnCount(), 3);
        // Qt's call takes the row first; this wrapper keeps the column-first order used elsewhere
        // in these tests.
        const auto cellAt = [&](int column, int row) { return cells->cellAt(row, column); };
        EXPECT_EQ(cellAt(1, 0)->text(QAccessible::Name), QString::fromUtf8(c.middle24));
        EXPECT_EQ(cellAt(0, 4)->text(QAccessible::Name), QString::fromUtf8(c.close105));
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 3; ++column) {
                SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
                // Rows 0 to 4 of columns 0 and 1. The other cells must still exist and have a
                // name, but be disabled and out of reach of the focus.
                const bool inUse = row < 5 && column < 2;
                QAccessibleInterface* cell = cellAt(column, row);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->role(), QAccessible::Cell);
                EXPECT_EQ(cell->state().disabled, !inUse);
                EXPECT_EQ(cell->state().focusable, inUse);
                EXPECT_FALSE(cell->text(QAccessible::Name).isEmpty());
            }
        }
        // The number and the slider are the cell's, the cell is the table's: read from
        // the focus upward, or from the table down, a screen reader meets the same tree.
        QAccessibleInterface* focusedSlider = QAccessible::queryAccessibleInterface(slider(1, 0));
        ASSERT_NE(focusedSlider->parent(), nullptr);
        EXPECT_EQ(focusedSlider->parent()->object(), tab->cell(1, 0));
        EXPECT_EQ(focusedSlider->parent()->parent()->object(), tab->mainTable());
        // The slider is the cell's second child.
        EXPECT_EQ(cellAt(1, 0)->indexOfChild(focusedSlider), 1);
        // Children are counted row by row, three to a row, with no places taken by headers: cell
        // (1,0) is child 1, and cell (0,4) is child 12.
        EXPECT_EQ(table->indexOfChild(cellAt(1, 0)), 0 * 3 + 1);
        EXPECT_EQ(table->child(4 * 3 + 0), cellAt(0, 4));
        EXPECT_EQ(cells->columnDescription(1), QString::fromUtf8(c.middle));
        EXPECT_EQ(cellAt(0, 4)->tableCellInterface()->rowIndex(), 4);

        slider(1, 0)->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Right);
        // The name is read again after the key, and its last part must have gone from -1 to 0, so
        // it cannot be a text fixed when the tab was built.
        EXPECT_EQ(cellAt(1, 0)->text(QAccessible::Name), QString::fromUtf8(c.middle24After));
    }
    testsupport::useEnglishTable();
}

}  // namespace
}  // namespace varnix
