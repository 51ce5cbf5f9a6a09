/*
 * Fills a table of sliders and number fields from the lens adjustment settings, copies the sliders
 * back into them, and runs the editing of a cell's number. A press goes through
 * tableViewShouldSelectRow() to drawSelectCell(), which highlights the cell and keeps its text;
 * releaseClick() then opens the field. Editing ends with controlTextShouldEndEditing(), which
 * checks the text, followed by controlTextDidEndEditing(), which closes the field. Both look at
 * editing_ first, so a late or repeated call changes nothing. setView() must come before
 * viewDidLoad(), which writes through view_.
 */
#include "screens/focus_adjustment_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/integer_text.h"
#include "screens/only_integer_formatter.h"
#include "shell/localization.h"
#include "shell/startup_results.h"

namespace varnix {
namespace {

std::string text(const char* key) { return localized(key).toStdString(); }

// The settings' array of a column: close, middle (centre) or infinity.
template <typename Data>
auto& columnValues(Data& data, int column) {
    // The infinity column leaves the switch for the return below it, so a number outside the enum
    // ends there too and every path returns a reference. With const data the reference is const as
    // well.
    switch (static_cast<FocusAdjustmentViewController::ColumnNumber>(column)) {
        case FocusAdjustmentViewController::ColumnNumber::close:
            return data.focusZoomClose;
        case FocusAdjustmentViewController::ColumnNumber::middle:
            return data.focusZoomCenter;
        case FocusAdjustmentViewController::ColumnNumber::infinite:
            break;
    }
    return data.focusZoomInfinite;
}

// The centre of the lens's range, the quotient truncated toward zero.
std::int64_t centreOf(const LensBasicInfo& lens) {
    // Summed in 64 bits, so two large limits cannot overflow. A range of -25 to 20 gives -5 / 2 =
    // -2, not -3.
    return (static_cast<std::int64_t>(lens.focusMaximum) + lens.focusMinimum) / 2;
}

// Table values are handled in 64 bits while a slider takes an int; a value beyond int stops at the
// nearest limit instead of wrapping.
int toSliderValue(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

std::unique_ptr<FocusAdjustmentViewController> FocusAdjustmentViewController::make() {
    return make(Services{TabFlags::ofAppDelegate(), &LensAdjustData::working(), [] { return LensBasicInfo::shared(); },
                         [] { return StartupResults::downloadedFocusAdjustmentImage(); }});
}

std::unique_ptr<FocusAdjustmentViewController> FocusAdjustmentViewController::make(Services services) {
    return std::make_unique<FocusAdjustmentViewController>(Token{}, std::move(services));
}

// services_ must be initialised before lifeCycle_, which takes the flags and the settings from the
// member because the parameter has been moved from by then.
FocusAdjustmentViewController::FocusAdjustmentViewController(Token, Services services)
    : services_(std::move(services)),
      zoomUnitText_(text("zoomUnit")),
      focusUnit1Text_(text("focusUnit1")),
      focusUnit2Text_(text("focusUnit2")),
      focusUnit3Text_(text("focusUnit3")),
      lifeCycle_(services_.flags, TabLifeCycle::editingSteps(services_.settings, *this)) {
    // An empty std::function throws when called. A missing lens source is replaced by one that
    // answers a default record, so the methods below call it without a check.
    if (!services_.lens) {
        services_.lens = [] { return LensBasicInfo{}; };
    }
    // Until its first highlight a cell reports "0" as its old text, the same text as defaultValue.
    for (auto& column : oldText_) {
        column.fill("0");
    }
}

FocusAdjustmentViewController::~FocusAdjustmentViewController() {
    // The observation ends with the controller: a flag never calls a freed one.
    lifeCycle_.viewWillUnload(view_);
}

void FocusAdjustmentViewController::setView(std::shared_ptr<FocusAdjustmentView> view) { view_ = std::move(view); }

// ---- Life cycle

void FocusAdjustmentViewController::viewDidLoad() {
    // The picture source may be unset. A null picture leaves the view's indicator as it is.
    const QImage picture = services_.focusAdjustmentImage ? services_.focusAdjustmentImage() : QImage();
    if (!picture.isNull()) {
        view_->setFocusIndicatorImage(picture);
    }
    lifeCycle_.viewDidLoad();
    view_->scrollToTop();
}

void FocusAdjustmentViewController::viewWillAppear() { lifeCycle_.viewWillAppear(); }

void FocusAdjustmentViewController::viewWillDisappear() { lifeCycle_.viewWillDisappear(); }

void FocusAdjustmentViewController::observeValueForKeyPath(const std::string& keyPath, bool newValue,
                                                           platform::ObservableBool::Context context) {
    lifeCycle_.observeValue(keyPath, newValue, context);
}

// ---- Copies

bool FocusAdjustmentViewController::inTable(int column, int row) {
    return column >= 0 && column < columnCount && row >= 0 && row < rowCount;
}

// The lens is asked on each call, so the current record decides, not the one the table was filled
// from. With focusCount 3 and zoomCount 5, cell (2, 4) is enabled and (2, 5) is not.
bool FocusAdjustmentViewController::isCellEnabled(int column, int row) const {
    if (column == -1 || row == -1) {
        return false;
    }
    const LensBasicInfo lens = services_.lens();
    return lens.isFocusZoomEnable && column < lens.focusCount && row < lens.zoomCount;
}

void FocusAdjustmentViewController::setControlFromAdjustData(const LensAdjustData& data) {
    const LensBasicInfo lens = services_.lens();
    const bool zoomTable = lens.isFocusZoomEnable;
    const std::int64_t mid = centreOf(lens);
    if (zoomTable) {
        view_->setRangeLabels(std::to_string(lens.focusMaximum), std::to_string(lens.focusMinimum),
                              std::to_string(mid));
    } else {
        view_->setRangeLabels(std::to_string(static_cast<int>(defaultMaximumValue)),
                              std::to_string(static_cast<int>(defaultMinimumValue)), std::to_string(defaultValue));
    }
    for (int row = 0; row < rowCount; ++row) {
        view_->setZoomLabel(row, zoomTable && row < lens.zoomCount
                                     ? std::to_string(lens.focusDistance[static_cast<std::size_t>(row)]) + zoomUnitText_
                                     : std::string());
        for (int column = 0; column < columnCount; ++column) {
            // Without a zoom table each cell shows 0 on a disabled slider from -30 to 30, and data
            // is not read.
            if (!zoomTable) {
                view_->setField(column, row, std::to_string(defaultValue), false);
                view_->setSlider(column, row, static_cast<int>(defaultMinimumValue),
                                 static_cast<int>(defaultMaximumValue), defaultValue, false);
                continue;
            }
            // Cells past the lens's counts are disabled and show the centre of the range. With
            // zoomCount 5 and limits of -20 and 30, the rows from 5 on show 5, whatever data holds
            // there.
            const bool unused = row >= lens.zoomCount || column >= lens.focusCount;
            const std::int64_t value = unused ? mid : columnValues(data, column)[static_cast<std::size_t>(row)];
            view_->setField(column, row, std::to_string(value), !unused);
            view_->setSlider(column, row, lens.focusMinimum, lens.focusMaximum, toSliderValue(value), !unused);
        }
    }
}

void FocusAdjustmentViewController::setAdjustDataFromControl(LensAdjustData& data) {
    for (int row = 0; row < rowCount; ++row) {
        for (int column = 0; column < columnCount; ++column) {
            auto& element = columnValues(data, column)[static_cast<std::size_t>(row)];
            // A disabled slider shows the centre or the default, not a setting, so its cell is
            // stored as 0.
            element = view_->isSliderEnabled(column, row) ? view_->sliderValue(column, row) : 0;
            // Typing not yet committed is dropped; the field then shows what was stored.
            abortEditing(Cell{column, row});
            if (view_->isFieldEnabled(column, row)) {
                // Read after abortEditing(), which may just have put an older text back. A field
                // that shows "5" beside a slider at 7 is rewritten to "7".
                const auto shown = platform::integerFromText(view_->fieldText(column, row));
                if (!shown || *shown != element) {
                    view_->setFieldText(column, row, std::to_string(element));
                }
            }
        }
    }
    // Runs once the whole table is copied; what it corrects goes into data and is not written to
    // the fields here.
    data.correctLensAdjustValueRange(services_.lens());
}

// ---- Cell editing

bool FocusAdjustmentViewController::tableViewShouldSelectRow(int clickedColumn, int clickedRow) {
    // A second press before the release is ignored, so the cell pressed first stays selected. A
    // press on a cell that is not enabled still clears the old highlight but selects nothing.
    if (!isClicking_) {
        isClicking_ = true;
        drawSelectCell(false);
        selectCellAtColumn(clickedColumn, clickedRow);
    }
    return false;
}

void FocusAdjustmentViewController::selectCellAtColumn(int clickedColumn, int clickedRow) {
    if (!isCellEnabled(clickedColumn, clickedRow)) {
        return;
    }
    selectCell_ = Cell{clickedColumn, clickedRow};
    selectColumn_ = clickedColumn;
    selectRow_ = clickedRow;
    drawSelectCell(true);
}

void FocusAdjustmentViewController::drawSelectCell(bool highlight) {
    if (highlight) {
        if (!selectCell_) {
            return;
        }
        const auto [column, row] = *selectCell_;
        view_->setCellHighlighted(column, row, true);
        selectText_ = selectCell_;
        // A field already being edited keeps the text it had before, not a half-typed one.
        if (!editing_[column][row]) {
            oldText_[column][row] = view_->fieldText(column, row);
        }
        return;
    }
    // selectText_ outlives selectCell_, which the release empties, so the cell highlighted last
    // can still be found here. When both name the same cell it is cleared once.
    if (selectCell_) {
        view_->setCellHighlighted(selectCell_->column, selectCell_->row, false);
    }
    if (selectText_ && selectText_ != selectCell_) {
        view_->setCellHighlighted(selectText_->column, selectText_->row, false);
    }
}

void FocusAdjustmentViewController::releaseClick() {
    isClicking_ = false;
    drawSelectCell(false);
    // While these are -1, as on a release without a press, no field opens.
    if (!isCellEnabled(selectColumn_, selectRow_)) {
        return;
    }
    if (selectText_) {
        // Set before the view is told: opening the field moves the focus, and the events this
        // raises ask isFieldEditing().
        editing_[selectText_->column][selectText_->row] = true;
        view_->setFieldEditing(selectText_->column, selectText_->row, true);
    }
    selectCell_.reset();
    selectColumn_ = -1;
    selectRow_ = -1;
}

bool FocusAdjustmentViewController::controlTextShouldEndEditing(int column, int row, const std::string& editorText) {
    if (!isFieldEditing(column, row)) {
        return true;
    }
    const LensBasicInfo lens = services_.lens();
    const auto value = platform::integerFromText(editorText);
    // Both limits are accepted. With a range of -20 to 20 and an old text of "3", "20" is taken,
    // while "25" brings "3" back and leaves the slider alone.
    if (!value || *value < lens.focusMinimum || *value > lens.focusMaximum) {
        view_->setFieldText(column, row, oldText_[column][row]);
        return true;
    }
    // The accepted value is the cell's value from now on: the slider is what a
    // write pulse stores, and the field shows the number as the slider writes it
    // ("+5" becomes "5").
    view_->setSliderValue(column, row, toSliderValue(*value));
    view_->setFieldText(column, row, std::to_string(*value));
    return true;
}

void FocusAdjustmentViewController::controlTextDidEndEditing(int column, int row) {
    if (!isFieldEditing(column, row)) {
        return;
    }
    // Cleared before the view closes the field. Closing can move the focus and report the end a
    // second time; that call then finds no editing and returns.
    editing_[column][row] = false;
    view_->setFieldEditing(column, row, false);
}

void FocusAdjustmentViewController::abortEditing(const Cell& cell) {
    if (!isFieldEditing(cell.column, cell.row)) {
        return;
    }
    editing_[cell.column][cell.row] = false;
    // Only the text has to be put back: the slider does not follow the typing, so it still has the
    // cell's value.
    view_->setFieldText(cell.column, cell.row, oldText_[cell.column][cell.row]);
    view_->setFieldEditing(cell.column, cell.row, false);
}

void FocusAdjustmentViewController::changeValue(int column, int row, double value) {
    if (!inTable(column, row)) {
        return;
    }
    // Open fields are closed first, this cell's included. Closing puts the old text back, so done
    // later it would overwrite the new number.
    for (int c = 0; c < columnCount; ++c) {
        for (int r = 0; r < rowCount; ++r) {
            abortEditing(Cell{c, r});
        }
    }
    drawSelectCell(false);
    // NaN and the infinities have no int value: they end the editing but write nothing.
    if (!std::isfinite(value)) {
        return;
    }
    // std::round takes halves away from zero; clamped before the conversion.
    const double limit = std::numeric_limits<int>::max();
    // 2.4 becomes 2, 2.5 becomes 3 and -2.5 becomes -3.
    const int whole = static_cast<int>(std::clamp(std::round(value), -limit, limit));
    // Written back so that the slider rests on the whole number the field shows. The view must not
    // report this as a new change, or the call would come round again.
    view_->setSliderValue(column, row, whole);
    view_->setFieldText(column, row, std::to_string(whole));
}

bool FocusAdjustmentViewController::sliderKeyPress(int column, int row, int key, Qt::KeyboardModifiers modifiers,
                                                   const std::string& text) {
    // Shift is let through, since many keyboards need it for "+".
    if (!inTable(column, row) || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    const bool opens = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2;
    // One digit or sign: exactly the single characters the keystroke rule lets through.
    const bool starts = text.size() == 1 && OnlyIntegerFormatter::isPartialStringValid(text);
    if (!opens && !starts) {
        return false;
    }
    if (isClicking_) {
        return true;  // a press is held: its release decides what opens
    }
    // The same road as a press and release on the cell: the highlight takes the
    // field's text as the one to come back to, the release opens the field.
    tableViewShouldSelectRow(column, row);
    releaseClick();
    // A cell that is not enabled has not opened, and its text stays. The character is set after
    // the opening, so it replaces the number shown, while oldText_ keeps that number for Escape.
    if (starts && isFieldEditing(column, row)) {
        view_->setFieldText(column, row, text);
    }
    return true;
}

bool FocusAdjustmentViewController::fieldKeyPress(int column, int row, int key, const std::string& editorText) {
    if (!isFieldEditing(column, row)) {
        return false;
    }
    switch (key) {
        case Qt::Key_Escape:
            abortEditing(Cell{column, row});
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The result is not needed: a refused text has already been replaced by the old one,
            // so the field closes either way.
            controlTextShouldEndEditing(column, row, editorText);
            controlTextDidEndEditing(column, row);
            return false;
        default:
            return false;
    }
}

bool FocusAdjustmentViewController::isFieldEditing(int column, int row) const {
    // False outside the table, so a method that asks this first can index the arrays without a
    // check of its own.
    return inTable(column, row) && editing_[column][row];
}

const std::string& FocusAdjustmentViewController::oldText(int column, int row) const {
    // Static because the caller gets a reference, which must outlive the call.
    static const std::string none;
    return inTable(column, row) ? oldText_[column][row] : none;
}

}  // namespace varnix
