#pragma once

#include <string>

class QImage;

namespace varnix {

// What the focus adjustment tab's controller reads and writes of its controls.
// A cell is addressed by column (0 close, 1 middle, 2 infinity) and row (zoom
// position 0..7); each holds a number field and a slider in whole units.
// Main thread only. After the widget is gone, writes are dropped and reads
// answer empty text, false and 0.
class FocusAdjustmentView {
public:
    virtual ~FocusAdjustmentView() = default;

    virtual void setFocusIndicatorImage(const QImage& image) = 0;
    virtual void scrollToTop() = 0;
    virtual void setRangeLabels(const std::string& maximum, const std::string& minimum,
                                const std::string& centre) = 0;
    virtual void setZoomLabel(int row, const std::string& text) = 0;

    // A disabled field shows its text greyed and takes no input.
    virtual void setField(int column, int row, const std::string& text, bool enabled) = 0;
    virtual void setFieldText(int column, int row, const std::string& text) = 0;
    virtual std::string fieldText(int column, int row) const = 0;
    virtual bool isFieldEnabled(int column, int row) const = 0;
    // Editing: the field takes typing and the keyboard focus; otherwise it is a
    // read-only number. A field that ends its editing with the focus hands it
    // to the cell's slider, where the keyboard goes on from.
    virtual void setFieldEditing(int column, int row, bool editing) = 0;

    // Setting a slider never reports back as a move.
    virtual void setSlider(int column, int row, int minimum, int maximum, int value, bool enabled) = 0;
    virtual void setSliderValue(int column, int row, int value) = 0;
    virtual int sliderValue(int column, int row) const = 0;
    virtual bool isSliderEnabled(int column, int row) const = 0;

    // The highlight of a pressed cell: selection colours behind and on its number.
    virtual void setCellHighlighted(int column, int row, bool highlighted) = 0;

    // Detaches the table's and the cells' actions from the controller.
    virtual void releaseAction() = 0;
};

}  // namespace varnix
