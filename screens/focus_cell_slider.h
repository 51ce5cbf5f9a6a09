// FocusCellSlider: the slider of a focus adjustment cell, a widget.
#pragma once

#include <QSlider>

namespace varnix {

// The slider of one cell of the focus adjustment table. It moves in fractions
// of an offset (scale steps to one) so that a drag can land between whole
// numbers; a screen reader is told its value, range and step in whole offsets,
// as the cell's field shows them, and a value set from the screen reader moves
// it as a drag would.
class FocusCellSlider : public QSlider {
    Q_OBJECT

public:
    FocusCellSlider(int scale, QWidget* parent);

    int scale() const { return scale_; }
    // A position of the slider as the whole offset the cell's field shows.
    int toWhole(int fractions) const;
    int wholeValue() const { return toWhole(value()); }

protected:
    void sliderChange(SliderChange change) override;
    void changeEvent(QEvent* event) override;

private:
    int scale_;
};

}  // namespace varnix
