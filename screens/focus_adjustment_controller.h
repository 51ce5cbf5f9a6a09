// A class without widgets: the focus adjustment tab's controller.
#pragma once

#include <QImage>
#include <Qt>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/lens_adjust_data.h"
#include "device/device_info.h"
#include "platform/observable_bool.h"
#include "screens/focus_adjustment_view.h"
#include "screens/tab_life_cycle.h"

namespace varnix {

// The focus adjustment tab: the lens's 8 x 3 focus offset table (rows are zoom
// positions, columns the close, middle and infinity distances), filled from the
// working settings when the tab appears and on a control pulse, and copied back
// on a write pulse, where a cell's slider is the source of the stored value.
// A press highlights an enabled cell, the release makes its number editable;
// from the keyboard, a key on the cell's slider does the same. A typed value is
// checked against the lens's range when editing ends and, when accepted, moves
// the slider too; Escape ends the editing with the text from before it.
//
// Main thread only: the view's events and the flags' notifications (the flags
// are assigned on the main thread only) arrive there.
class FocusAdjustmentViewController {
    struct Token {};

public:
    enum class ColumnNumber : int { close = 0, middle = 1, infinite = 2 };
    static constexpr int rowCount = zoomCountMax;
    static constexpr int columnCount = focusCountMax;
    // Cells and labels when the lens has no focus adjustment table.
    static constexpr int defaultValue = 0;
    static constexpr double defaultMaximumValue = 30.0;
    static constexpr double defaultMinimumValue = -30.0;

    // What the tab reads and observes.
    struct Services {
        TabFlags flags;                                // none: the tab hears no pulse
        SharedLensAdjustData* settings = nullptr;      // the settings the tab edits
        std::function<LensBasicInfo()> lens;           // the connected lens's record
        std::function<QImage()> focusAdjustmentImage;  // null image: no picture
    };

    // With the application delegate's flags, LensAdjustData::working(),
    // LensBasicInfo::shared() and the start-up screen's focus adjustment picture.
    static std::unique_ptr<FocusAdjustmentViewController> make();
    static std::unique_ptr<FocusAdjustmentViewController> make(Services services);

    FocusAdjustmentViewController(Token, Services services);
    // Detaches the controls' actions once the view had loaded,
    // and removes the flag observations a missing disappearance left behind.
    ~FocusAdjustmentViewController();
    FocusAdjustmentViewController(const FocusAdjustmentViewController&) = delete;
    FocusAdjustmentViewController& operator=(const FocusAdjustmentViewController&) = delete;

    void setView(std::shared_ptr<FocusAdjustmentView> view);

    // Texts for the layout (looked up at creation); the controller reads only the zoom unit.
    const std::string& zoomUnitText() const { return zoomUnitText_; }
    const std::string& focusUnit1Text() const { return focusUnit1Text_; }
    const std::string& focusUnit2Text() const { return focusUnit2Text_; }
    const std::string& focusUnit3Text() const { return focusUnit3Text_; }

    // ---- Life cycle, from the widget
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();
    bool isObserving() const { return lifeCycle_.isObserving(); }

    // ---- Flag notifications ("write" or "control")
    void observeValueForKeyPath(const std::string& keyPath, bool newValue, platform::ObservableBool::Context context);

    // ---- Copies between the controls and the settings
    void setControlFromAdjustData(const LensAdjustData& data);
    // Copies the sliders into `data`, puts each enabled field back in line with
    // its stored value, then corrects `data` to the lens's ranges.
    void setAdjustDataFromControl(LensAdjustData& data);
    bool isCellEnabled(int column, int row) const;

    // ---- Cell editing
    // The table's question before it selects a row on a press (design name): starts
    // the press handling and always answers false, so no row is ever selected.
    // -1 for a press that hit no cell.
    bool tableViewShouldSelectRow(int clickedColumn, int clickedRow);
    void selectCellAtColumn(int clickedColumn, int clickedRow);
    void drawSelectCell(bool highlight);
    // The table's click action (design name): the press has ended.
    void releaseClick();
    // The field at (column, row) ends its editing with `editorText` (design
    // name): a text that is no integer in the lens's range gets the field's
    // text from before the editing back; an accepted one moves the slider.
    // Always true. Ignored for a field that is not being edited.
    bool controlTextShouldEndEditing(int column, int row, const std::string& editorText);
    void controlTextDidEndEditing(int column, int row);
    // A slider moved to `value` (design name): snapped to the nearest whole number,
    // halves away from zero, and written into the cell's field.
    void changeValue(int column, int row, double value);

    // ---- Keys, as the widget receives them (`key` a Qt::Key, `text` its UTF-8 text)
    // On the slider of (column, row), which has the keyboard focus: Return, Enter
    // or F2 opens the cell's field as a press and release on the cell do; a digit
    // or a sign opens it too and becomes its text. Keys held with Control, Alt
    // or Meta are left to shortcuts. True when the key was used.
    bool sliderKeyPress(int column, int row, int key, Qt::KeyboardModifiers modifiers, const std::string& text);
    // In the field of (column, row) while it is being edited: Escape puts back
    // the text it had when it was highlighted and ends the editing (true: used
    // up). Tab and Backtab end the editing as Return does and are passed on
    // (false), so that the focus moves on from the cell.
    bool fieldKeyPress(int column, int row, int key, const std::string& editorText);

    // ---- Selection state, for the widget and the tests
    bool isClicking() const { return isClicking_; }
    int selectColumn() const { return selectColumn_; }
    int selectRow() const { return selectRow_; }
    bool isFieldEditing(int column, int row) const;
    const std::string& oldText(int column, int row) const;

private:
    struct Cell {
        int column;
        int row;
        bool operator==(const Cell&) const = default;
    };
    static bool inTable(int column, int row);
    void abortEditing(const Cell& cell);

    Services services_;
    std::shared_ptr<FocusAdjustmentView> view_;

    const std::string zoomUnitText_;
    const std::string focusUnit1Text_;
    const std::string focusUnit2Text_;
    const std::string focusUnit3Text_;

    TabLifeCycle lifeCycle_;  // hears write and control while the tab is shown

    bool isClicking_ = false;
    int selectColumn_ = -1;
    int selectRow_ = -1;
    std::optional<Cell> selectCell_;  // the highlighted cell
    std::optional<Cell> selectText_;  // the field of the last highlight
    // Per field: its text when it was last highlighted, and whether it takes typing.
    std::array<std::array<std::string, rowCount>, columnCount> oldText_;
    std::array<std::array<bool, rowCount>, columnCount> editing_{};
};

}  // namespace varnix
