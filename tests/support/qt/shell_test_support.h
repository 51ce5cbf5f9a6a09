#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/dispatch.h"
#include "shell/main_window_controller.h"
#include "shell/localization.h"

namespace varnix::testsupport {

// Runs Qt's events and the main queue until `done` holds; false when time ran out.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::mainQueue().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs Qt's events and the main queue for a while.
inline void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
}

// Plain screens of the two heights, for main-window tests that need no real screen.
inline ScreenFactories blankScreens() {
    const auto blank = [](int height) {
        auto screen = std::make_unique<QWidget>();
        screen->resize(MainWindowController::windowWidth, height);
        return screen;
    };
    return ScreenFactories{[blank] { return blank(420); }, [blank] { return blank(560); }};
}

// The English table, so that texts can be told from their keys.
inline void useEnglishTable() { installLocalization(QLocale(QLocale::English)); }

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

}  // namespace varnix::testsupport
