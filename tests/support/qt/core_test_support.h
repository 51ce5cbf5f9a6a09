#pragma once

// The Qt helpers that need no widgets: the tests of the start-up screen's
// controller run them in a program without a QApplication.

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QString>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "platform/dispatch.h"
#include "shell/localization.h"

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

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

// The English table, so that texts can be told from their keys.
inline void useEnglishTable() { installLocalization(QLocale(QLocale::English)); }

}  // namespace varnix::testsupport
