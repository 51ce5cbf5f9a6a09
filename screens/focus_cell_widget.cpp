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
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void FocusCellWidget::setInUse(bool inUse) {
    if (inUse == inUse_) {
        return;
    }
    inUse_ = inUse;
    QAccessible::State changed;
    changed.disabled = true;
    changed.focusable = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QString FocusCellWidget::spokenName() const {
    if (!inUse_ || slider_ == nullptr) {
        return name_;
    }
    return localized("focusCellAccessibleValue").arg(name_, QString::number(slider_->wholeValue()));
}

// Painted here rather than through the palette, which would pass the colour on to the slider.
void FocusCellWidget::paintEvent(QPaintEvent* /*event*/) {
    if (highlighted_) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }
}

}  // namespace varnix
