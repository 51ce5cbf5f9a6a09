#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "core_test_support.h"
#include "shell/alert_presenter.h"
#include "shell/main_window_controller.h"

namespace varnix::testsupport {

// Plain screens of the two heights, for main-window tests that need no real screen.
inline ScreenFactories blankScreens() {
    const auto blank = [](int height) {
        auto screen = std::make_unique<QWidget>();
        screen->resize(MainWindowController::windowWidth, height);
        return screen;
    };
    return ScreenFactories{[blank] { return blank(420); }, [blank] { return blank(560); }};
}

// A timer that waits for a modal window to answer; one still waiting when the
// test ends is dropped (dropPendingModalAnswers), never left for the next test.
inline QTimer* newModalAnswerTimer() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName(QStringLiteral("pendingModalAnswer"));
    timer->setInterval(5);
    return timer;
}

inline void dropPendingModalAnswers() {
    const auto pending = QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("pendingModalAnswer"),
                                                                             Qt::FindDirectChildrenOnly);
    for (QTimer* timer : pending) {
        timer->stop();
        timer->setObjectName(QString());
        timer->deleteLater();
    }
}

// Calls `action` with the application's modal widget once there is one (from
// inside its modal run), checking every few milliseconds.
inline void whenModalShows(const std::function<void(QWidget*)>& action) {
    auto* timer = newModalAnswerTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// A shown window standing in for the main window: the dialogs' parent window
// while it lives.
class ScopedDialogOwner {
public:
    ScopedDialogOwner() {
        window.setWindowTitle(QStringLiteral("owner"));
        window.resize(640, 480);
        window.show();
        setDialogParentWindow(&window);
    }
    ~ScopedDialogOwner() { setDialogParentWindow(nullptr); }
    ScopedDialogOwner(const ScopedDialogOwner&) = delete;
    ScopedDialogOwner& operator=(const ScopedDialogOwner&) = delete;

    QWidget window;
};

// The frame of a dialog: a title, no minimise or maximise.
inline bool hasDialogFrame(const QWidget& dialog) {
    const Qt::WindowFlags flags = dialog.windowFlags();
    return (flags & Qt::WindowType_Mask) == Qt::Dialog && flags.testFlag(Qt::WindowTitleHint) &&
           !flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint);
}

// What keeps the shown `dialog` from opening as a window of `owner`'s, as a
// Linux desktop expects it: parented to that window, transient for it and
// centred over it. Empty when nothing does.
inline QStringList placementFaults(const QWidget& dialog, const QWidget& owner) {
    QStringList faults;
    if (dialog.parentWidget() == nullptr || dialog.parentWidget()->window() != owner.window()) {
        faults << QStringLiteral("not parented to the window");
    }
    const QWindow* handle = dialog.windowHandle();
    if (handle == nullptr || handle->transientParent() != owner.window()->windowHandle()) {
        faults << QStringLiteral("not transient for the window");
    }
    // Centred within a pixel either way (halves are rounded).
    const QPoint offset = dialog.frameGeometry().center() - owner.window()->frameGeometry().center();
    if (offset.manhattanLength() > 2) {
        faults << QStringLiteral("off the window's centre by %1,%2 (%3,%4 %5x%6 over %7,%8 %9x%10)")
                      .arg(offset.x())
                      .arg(offset.y())
                      .arg(dialog.frameGeometry().x())
                      .arg(dialog.frameGeometry().y())
                      .arg(dialog.frameGeometry().width())
                      .arg(dialog.frameGeometry().height())
                      .arg(owner.window()->frameGeometry().x())
                      .arg(owner.window()->frameGeometry().y())
                      .arg(owner.window()->frameGeometry().width())
                      .arg(owner.window()->frameGeometry().height());
    }
    return faults;
}

}  // namespace varnix::testsupport
