#include "screens/segment_tab_control.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRegularExpression>

namespace varnix {
namespace {

// A label without its mnemonic mark: "&&" is a literal ampersand, a lone "&"
// marks the letter, and a Japanese label's bracketed letter ("(&D)") goes whole.
QString withoutMnemonic(QString text) {
    static const QRegularExpression bracketedLetter(QStringLiteral("\\(&[^&]\\)"));
    text.remove(bracketedLetter);
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                plain += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        plain += text[i];
    }
    return plain.trimmed();
}

class SegmentTabButtonAccessible : public QAccessibleWidget {
public:
    explicit SegmentTabButtonAccessible(SegmentTabButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
            return withoutMnemonic(button()->text());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    SegmentTabButton* button() const { return static_cast<SegmentTabButton*>(widget()); }
};

QAccessibleInterface* segmentTabAccessible(const QString& className, QObject* object) {
    // Owned by Qt's accessibility cache.
    if (className == QLatin1String(SegmentTabButton::staticMetaObject.className())) {
        if (auto* button = qobject_cast<SegmentTabButton*>(object)) return new SegmentTabButtonAccessible(button);
    } else if (className == QLatin1String(SegmentTabControl::staticMetaObject.className())) {
        if (auto* control = qobject_cast<SegmentTabControl*>(object)) {
            return new QAccessibleWidget(control, QAccessible::PageTabList);
        }
    }
    return nullptr;
}

}  // namespace

SegmentTabControl::SegmentTabControl(QWidget* parent) : QWidget(parent) {
    // Qt keeps one entry however often it is installed.
    QAccessible::installFactory(segmentTabAccessible);
}

SegmentTabButton::SegmentTabButton(QWidget* parent) : QPushButton(parent) {
    QAccessible::installFactory(segmentTabAccessible);
    // A screen reader hears the selection move, not a check box toggling.
    connect(this, &QAbstractButton::toggled, this, [this] {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
}

}  // namespace varnix
