#include "screens/focus_cell_slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QEvent>
#include <cmath>

namespace varnix {
namespace {

// What a screen reader reads of a cell's slider: Qt's own slider interface
// would give the value in the slider's fractions.
class FocusCellSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FocusCellSliderAccessible(FocusCellSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return QString::number(slider()->wholeValue());
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->wholeValue(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt() * slider()->scale()); }
    QVariant maximumValue() const override { return slider()->toWhole(slider()->maximum()); }
    QVariant minimumValue() const override { return slider()->toWhole(slider()->minimum()); }
    QVariant minimumStepSize() const override { return 1; }

private:
    FocusCellSlider* slider() const { return static_cast<FocusCellSlider*>(widget()); }
};

QAccessibleInterface* focusCellSliderAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(FocusCellSlider::staticMetaObject.className())) {
        if (auto* slider = qobject_cast<FocusCellSlider*>(object)) {
            return new FocusCellSliderAccessible(slider);  // owned by Qt's accessibility cache
        }
    }
    return nullptr;
}

}  // namespace

FocusCellSlider::FocusCellSlider(int scale, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), scale_(scale > 0 ? scale : 1) {
    // Qt keeps one entry however often it is installed.
    QAccessible::installFactory(focusCellSliderAccessible);
}

void FocusCellSlider::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    // The cell that holds the slider says its value in its name; a screen reader
    // that keeps names hears of the change, also of one made with signals blocked.
    if (change == SliderValueChange && parentWidget() != nullptr) {
        QAccessibleEvent event(parentWidget(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void FocusCellSlider::changeEvent(QEvent* event) {
    QSlider::changeEvent(event);
    // The cell is in use while its slider is enabled: a screen reader hears it change.
    if (event->type() == QEvent::EnabledChange && parentWidget() != nullptr) {
        QAccessible::State changed;
        changed.disabled = true;
        changed.focusable = true;
        QAccessibleStateChangeEvent stateEvent(parentWidget(), changed);
        QAccessible::updateAccessibility(&stateEvent);
    }
}

int FocusCellSlider::toWhole(int fractions) const {
    return static_cast<int>(std::lround(static_cast<double>(fractions) / scale_));
}

}  // namespace varnix
