/*
 * Makes a button group act as a single Tab stop whose choice moves with the arrow keys. The object
 * filters the events of the group's buttons and listens to their toggles; both lead to
 * applyTabStop(), which works the stop out afresh from the group's present state. An arrow press
 * looks up a neighbour, focuses it and clicks it, and the toggle that follows moves the stop
 * along.
 */
#include "screens/choice_keyboard.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QWidget>

namespace varnix {

// The group must already hold its buttons: the event filter is installed only on those present
// now.
ChoiceKeyboard::ChoiceKeyboard(QButtonGroup* group, Qt::Orientation orientation, QObject* parent)
    : QObject(parent), group_(group), orientation_(orientation) {
    // A choice made in code may block the button's signals or the group's: both are heard.
    const auto chosen = [this](bool checked) {
        // Only the button being switched on matters. When both signals arrive for one change, the
        // second run finds the stop already in place.
        if (checked) applyTabStop(true);
    };
    for (QAbstractButton* button : group_->buttons()) {
        button->installEventFilter(this);
        connect(button, &QAbstractButton::toggled, this, chosen);
    }
    connect(group_, &QButtonGroup::idToggled, this, [chosen](int, bool checked) { chosen(checked); });
    applyTabStop(true);
}

// Falls back to the first enabled button in group order when the checked one is disabled or none
// is checked; null when all are disabled.
QAbstractButton* ChoiceKeyboard::tabStop() const {
    QAbstractButton* checked = group_->checkedButton();
    if (checked != nullptr && checked->isEnabled()) {
        return checked;
    }
    for (QAbstractButton* button : group_->buttons()) {
        if (button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}

// With `followFocus` the focus moves to the new stop, but only if it was already inside the group,
// so a choice made in code does not pull it from another widget. The event filter passes false, or
// a FocusOut could drag the focus back.
void ChoiceKeyboard::applyTabStop(bool followFocus) {
    QAbstractButton* stop = tabStop();
    const QList<QAbstractButton*> buttons = group_->buttons();
    bool focusInside = false;
    for (QAbstractButton* button : buttons) {
        focusInside = focusInside || button->window()->focusWidget() == button;
    }
    for (QAbstractButton* button : buttons) {
        // A click still focuses any of them, as a click on a tab does.
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (followFocus && focusInside && stop != nullptr && stop->window()->focusWidget() != stop) {
        stop->setFocus(Qt::OtherFocusReason);
    }
}

// Skips disabled and hidden buttons and does not wrap. Of four buttons with index 2 disabled, a
// step of 1 from index 1 gives index 3, and from index 3 gives null.
QAbstractButton* ChoiceKeyboard::neighbour(QAbstractButton* from, int step) const {
    const QList<QAbstractButton*> buttons = group_->buttons();
    for (qsizetype index = buttons.indexOf(from) + step; index >= 0 && index < buttons.size(); index += step) {
        QAbstractButton* candidate = buttons[index];
        if (candidate->isEnabled() && !candidate->isHidden()) {
            return candidate;
        }
    }
    return nullptr;
}

bool ChoiceKeyboard::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !group_->buttons().contains(button)) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::EnabledChange) {
        // A press that was dragged off left Qt's Tab stop on the pressed button;
        // a button (or the group's container) enabled or disabled moves the stop.
        applyTabStop(false);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys on the numeric keypad carry KeypadModifier, so that one is ignored; a
        // combination such as Ctrl+Left is left to the normal handling.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return QObject::eventFilter(watched, event);
        }
        const bool horizontal = orientation_ == Qt::Horizontal;
        int step = 0;
        if (key->key() == (horizontal ? Qt::Key_Left : Qt::Key_Up)) step = -1;
        if (key->key() == (horizontal ? Qt::Key_Right : Qt::Key_Down)) step = 1;
        if (step == 0) {
            return QObject::eventFilter(watched, event);
        }
        // In a right-to-left layout the following button lies to the left, so Left must step
        // forward.
        if (horizontal && button->isRightToLeft()) {
            step = -step;
        }
        if (QAbstractButton* next = neighbour(button, step)) {
            // Focus moves before the click, so that applyTabStop(), run by the toggle, finds it on
            // the new stop and does not set it again with another reason.
            next->setFocus(Qt::TabFocusReason);
            next->click();
        }
        return true;  // at an end the choice stays
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace varnix
