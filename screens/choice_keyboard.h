// ChoiceKeyboard: the keyboard's way through an exclusive group of buttons, a widget helper.
#pragma once

#include <QObject>
#include <Qt>

class QAbstractButton;
class QButtonGroup;

namespace varnix {

// Makes an exclusive button group take the keyboard as a tab bar (horizontal)
// or a column of radio buttons (vertical) does: the group is one Tab stop, its
// checked button (the first enabled one while none is checked); the arrow keys
// of its orientation click the next or the previous enabled button, with no
// wrap at the ends. The focus follows the choice while it is inside the group,
// also when the choice is made elsewhere (a menu, a shortcut, the settings).
// Qt's own exclusive groups keep the Tab stop on the button that last had the
// focus, whatever is checked.
//
// Checking a button and enabling or disabling one (or what holds it) is heard
// by itself. Made once the group holds its buttons:
//     new ChoiceKeyboard(group, Qt::Horizontal, owner);   // owned by owner
class ChoiceKeyboard : public QObject {
public:
    ChoiceKeyboard(QButtonGroup* group, Qt::Orientation orientation, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTabStop(bool followFocus);
    QAbstractButton* tabStop() const;
    QAbstractButton* neighbour(QAbstractButton* from, int step) const;

    QButtonGroup* group_;
    Qt::Orientation orientation_;
};

}  // namespace varnix
