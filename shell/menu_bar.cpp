#include "shell/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

#include "shell/app_delegate.h"
#include "shell/localization.h"
#include "shell/main_window_controller.h"

namespace varnix {
namespace {

// Shortcuts are spelt out: the platform's standard keys for some of them (Save
// As among others) are empty outside a desktop environment's theme.
const QKeySequence openKeys(Qt::CTRL | Qt::Key_O);
const QKeySequence saveAsKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);
const QKeySequence manualKeys(Qt::Key_F1);
const QKeySequence firstMenuKeys(Qt::Key_F10);

// The menu owns the action it makes. Being a template, it accepts the window or the delegate as
// receiver; the default, empty key sequence leaves an item without a shortcut.
template <typename Receiver, typename Slot>
QAction* addItem(QMenu* menu, const QString& text, Receiver* receiver, Slot slot,
                 const QKeySequence& shortcut = QKeySequence()) {
    QAction* action = menu->addAction(text);
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

// Edit commands go to the widget with the keyboard focus, as the standard items do.
void sendToFocus(const char* method) {
    // There may be no focus widget, and then the command does nothing. The slot is looked up by
    // name at run time, so a widget without it, such as a button asked to undo, just makes the
    // call return false, which is ignored.
    if (QWidget* focus = QApplication::focusWidget()) {
        QMetaObject::invokeMethod(focus, method);
    }
}

// The first item the keyboard can choose: no separator, enabled, shown.
QAction* firstItem(const QMenu& menu) {
    for (QAction* item : menu.actions()) {
        if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

void installMenuBar(MainWindowController& window, AppDelegate* delegate) {
    if (delegate == nullptr) {
        return;
    }
    QMenuBar* bar = window.menuBar();
    bar->clear();
    MainWindowController* w = &window;
    AppDelegate* d = delegate;

    QMenu* file = bar->addMenu(d->menuFileItemText);
    addItem(file, d->menuOpenText, w, [w] { w->openLensAdjustFile(); }, openKeys);
    addItem(file, d->menuSaveAsText, w, [w] { w->saveLensAdjustFile(); }, saveAsKeys);
    addItem(file, d->menuFactoryText, w, [w] { w->restoreToFactorySettings(); });
    file->addSeparator();
    addItem(file, d->menuAppItemQuitText, d, [d] { d->applicationShouldTerminate(); }, quitKeys);

    QMenu* edit = bar->addMenu(d->menuEditItemText);
    addItem(edit, localized("menuEditUndo"), w, [] { sendToFocus("undo"); }, QKeySequence::Undo);
    addItem(edit, localized("menuEditRedo"), w, [] { sendToFocus("redo"); }, QKeySequence::Redo);
    edit->addSeparator();
    addItem(edit, localized("menuEditCut"), w, [] { sendToFocus("cut"); }, QKeySequence::Cut);
    addItem(edit, localized("menuEditCopy"), w, [] { sendToFocus("copy"); }, QKeySequence::Copy);
    addItem(edit, localized("menuEditPaste"), w, [] { sendToFocus("paste"); }, QKeySequence::Paste);
    edit->addSeparator();
    addItem(edit, localized("menuEditSelectAll"), w, [] { sendToFocus("selectAll"); }, QKeySequence::SelectAll);

    QMenu* view = bar->addMenu(d->menuViewItemText);
    addItem(view, d->menuFocusAdjustmentText, w, [w] { w->showFocusAdjustment(); }, QKeySequence(Qt::CTRL | Qt::Key_1));
    addItem(view, d->menuFocusLimitText, w, [w] { w->showFocusLimiter(); }, QKeySequence(Qt::CTRL | Qt::Key_2));
    addItem(view, d->menuCustomText, w, [w] { w->showMiscellaneous(); }, QKeySequence(Qt::CTRL | Qt::Key_3));

    QMenu* help = bar->addMenu(d->menuHelpItemText);
    addItem(help, d->menuHelpItemManualText, d, [d] { d->openHelpFile(); }, manualKeys);
    addItem(help, d->menuHelpItemDownloadSiteText, d, [d] { d->openDownloadURL(); });
    addItem(help, d->menuHelpItemUserInformationText, d, [d] { d->openUserInformation(); });
    help->addSeparator();
    addItem(help, d->menuHelpItemAboutText, d, [d] { d->aboutApplication(); });

    // F10 opens the first menu with its first item highlighted, as Alt and the
    // menu's letter do and as on the desktops' own programs; Qt's widgets leave the key alone.
    const QString firstMenuName = QStringLiteral("openFirstMenu");
    if (w->findChild<QAction*>(firstMenuName, Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    auto* firstMenu = new QAction(w);  // owned by the window
    firstMenu->setObjectName(firstMenuName);
    firstMenu->setShortcut(firstMenuKeys);
    QObject::connect(firstMenu, &QAction::triggered, bar, [bar] {
        const QList<QAction*> menus = bar->actions();
        if (menus.isEmpty()) {
            return;
        }
        bar->setActiveAction(menus.front());
        if (QMenu* menu = menus.front()->menu()) {
            menu->setActiveAction(firstItem(*menu));
        }
    });
    w->addAction(firstMenu);
}

}  // namespace varnix
