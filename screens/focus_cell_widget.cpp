/*
 * Paints a cell's highlight and supplies the name a screen reader hears for it. The cell stores
 * its name but not its value, which is read from the slider at each request; the slider announces
 * its own value changes on its parent. A cell without a slider, or whose slider has been
 * destroyed, counts as not in use.
 */
#include "screens/focus_cell_widget.h"

#include <QAccessible>
#include <QPainter>

#include "shell/localization.h"

namespace varnix {

FocusCellWidget::FocusCellWidget(int column, int row, QWidget* parent)
    : QWidget(parent), column_(column), row_(row) {}

void FocusCellWidget::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        setProperty("highlighted", highlighted);
        update();
    }
}

void FocusCellWidget::setCellName(const QString& name) {
    if (name == name_) {
        return;
    }
    name_ = name;
    // Sent after name_ is set, because a listener may ask for the new name at once.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

bool FocusCellWidget::isInUse() const {
    const FocusCellSlider* slider = slider_.data();
    return slider != nullptr && slider->isEnabled();
}

QString FocusCellWidget::spokenName() const {
    const FocusCellSlider* slider = slider_.data();
    if (slider == nullptr || !slider->isEnabled()) {
        return name_;
    }
    return localized("focusCellAccessibleValue").arg(name_, QString::number(slider->wholeValue()));
}

// Painted here rather than through the palette, which would pass the colour on to the slider.
void FocusCellWidget::paintEvent(QPaintEvent* /*event*/) {
    if (highlighted_) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
}

}  // namespace varnix
