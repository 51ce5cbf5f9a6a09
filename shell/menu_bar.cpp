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

template <typename Receiver, typename Slot>
QAction* addItem(QMenu* menu, const QString& text, Receiver* receiver, Slot slot,
                 const QKeySequence& shortcut = QKeySequence()) {
    QAction* action = menu->addAction(text);
    action->setShortcut(shortcut);
    if (receiver != nullptr) {
        QObject::connect(action, &QAction::triggered, receiver, slot);
    } else {
        action->setEnabled(false);
    }
    return action;
}

// Edit commands go to the widget with the keyboard focus, as the standard items do.
void sendToFocus(const char* method) {
    if (QWidget* focus = QApplication::focusWidget()) {
        QMetaObject::invokeMethod(focus, method);
    }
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

    QMenu* app = bar->addMenu(QApplication::applicationName());
    addItem(app, d->menuAppItemAboutText, d, [d] { d->aboutApplication(); });
    app->addSeparator();
    addItem(app, d->menuAppItemPreferencesText, static_cast<QObject*>(nullptr), [] {});
    addItem(app, d->menuAppItemServicesText, static_cast<QObject*>(nullptr), [] {});
    app->addSeparator();
    addItem(app, d->menuAppItemHideText, w, [w] { w->showMinimized(); }, QKeySequence(QStringLiteral("Ctrl+H")));
    addItem(app, d->menuAppItemHideOthersText, static_cast<QObject*>(nullptr), [] {});
    addItem(app, d->menuAppItemShowText, w, [w] { w->showNormal(); });
    app->addSeparator();
    QAction* quit = addItem(app, d->menuAppItemQuitText, d, [d] { d->applicationShouldTerminate(); },
                            QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* file = bar->addMenu(d->menuFileItemText);
    addItem(file, d->menuOpenText, w, [w] { w->openLensAdjustFile(); }, QKeySequence::Open);
    addItem(file, d->menuSaveAsText, w, [w] { w->saveLensAdjustFile(); }, QKeySequence::SaveAs);
    file->addSeparator();
    addItem(file, d->menuFactoryText, w, [w] { w->restoreToFactorySettings(); });

    QMenu* edit = bar->addMenu(d->menuEditItemText);
    addItem(edit, localized("menuEditUndo"), w, [] { sendToFocus("undo"); }, QKeySequence::Undo);
    addItem(edit, localized("menuEditRedo"), w, [] { sendToFocus("redo"); }, QKeySequence::Redo);
    edit->addSeparator();
    addItem(edit, localized("menuEditCut"), w, [] { sendToFocus("cut"); }, QKeySequence::Cut);
    addItem(edit, localized("menuEditCopy"), w, [] { sendToFocus("copy"); }, QKeySequence::Copy);
    addItem(edit, localized("menuEditPaste"), w, [] { sendToFocus("paste"); }, QKeySequence::Paste);
    addItem(edit, localized("menuEditSelectAll"), w, [] { sendToFocus("selectAll"); }, QKeySequence::SelectAll);

    QMenu* format = bar->addMenu(d->menuFormatItemText);
    format->setEnabled(false);

    QMenu* view = bar->addMenu(d->menuViewItemText);
    addItem(view, d->menuFocusAdjustmentText, w, [w] { w->showFocusAdjustment(); },
            QKeySequence(QStringLiteral("Ctrl+1")));
    addItem(view, d->menuFocusLimitText, w, [w] { w->showFocusLimiter(); }, QKeySequence(QStringLiteral("Ctrl+2")));
    addItem(view, d->menuCustomText, w, [w] { w->showMiscellaneous(); }, QKeySequence(QStringLiteral("Ctrl+3")));

    QMenu* windowMenu = bar->addMenu(d->menuWindowsItemText);
    addItem(windowMenu, localized("menuWindowMinimize"), w, [w] { w->showMinimized(); },
            QKeySequence(QStringLiteral("Ctrl+M")));

    QMenu* help = bar->addMenu(d->menuHelpItemText);
    addItem(help, d->menuHelpItemAboutText, d, [d] { d->aboutApplication(); });
    addItem(help, d->menuHelpItemDownloadSiteText, d, [d] { d->openDownloadURL(); });
    addItem(help, d->menuHelpItemManualText, d, [d] { d->openHelpFile(); }, QKeySequence::HelpContents);
    addItem(help, d->menuHelpItemUserInformationText, d, [d] { d->openUserInformation(); });
}

}  // namespace varnix
