/*
 * Brings an alert from the calling thread to the main thread and carries its answer back. A caller
 * on the main thread runs the alert directly in showAlert; otherwise a shared atomic cell joins
 * the queued alert, which stores the answer, to a thread that polls for it. That thread is the
 * caller's own in showAlert and a global-queue thread in showAlertAsync.
 */
#include "shell/alert_presenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/timing.h"
#include "shell/alert_dialog.h"
#include "shell/localization.h"

namespace varnix {
namespace {

// 2 until the answer has come, then the answer's raw value.
constexpr std::uint8_t noAnswerYet = 2;
using AnswerCell = std::shared_ptr<std::atomic<std::uint8_t>>;

QPointer<QWidget>& dialogParentSlot() {
    // QPointer becomes null when the window is destroyed, so a later alert opens without a parent.
    static QPointer<QWidget> window;
    return window;
}

// A window manager places a new window only once it is mapped: an alert shown
// before then (the first one may come at start) would be centred over where the
// window is not. Waits a moment for the window to come on screen.
void waitUntilPlaced(QWidget* window) {
    const qint64 limitMs = platform::timing().dialogPlacementWait.count();
    QElapsedTimer waited;
    waited.start();
    // With no window, a hidden one or one without a native handle, the loop ends at once and the
    // alert is not delayed.
    while (window != nullptr && window->isVisible() && window->windowHandle() != nullptr &&
           !window->windowHandle()->isExposed() && waited.elapsed() < limitMs) {
        // Events must run here for the exposure to arrive; user input is held back so that no
        // click acts on the window before the alert is up.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
}

// The alert of the presenter, over the dialogs' parent window. Main thread.
bool runAlert(DialogId id, const AlertDetail& detail) {
    QPointer<QWidget> parent = dialogParentWindow();
    waitUntilPlaced(parent.data());
    AlertDialog alert(parent.data());
    return alert.showDialog(id, detail);
}

void queueAlertOnMain(DialogId id, const AlertDetail& detail, const AnswerCell& cell) {
    // Captures copies, because showAlertAsync returns, and its caller's detail may be gone, before
    // the alert runs.
    platform::asyncOnMainViaGlobal([id, detail, cell] {
        const bool answer = runAlert(id, detail);
        // The stored value must differ from noAnswerYet, or the polling thread would never stop
        // waiting.
        cell->store(static_cast<std::uint8_t>(raw(dialogResponseFromAnswer(answer))));
    });
}

DialogResponse awaitAnswer(const AnswerCell& cell, bool fast) {
    for (;;) {
        const std::uint8_t value = cell->load();
        if (value != noAnswerYet) {
            // A value that matches no response counts as no.
            return dialogResponseFromRaw(value).value_or(DialogResponse::no);
        }
        const auto t = platform::timing();
        platform::sleepFor(fast ? t.dialogAnswerPollAsync : t.dialogAnswerPoll);
    }
}

}  // namespace

void setDialogParentWindow(QWidget* window) { dialogParentSlot() = window; }

QWidget* dialogParentWindow() { return dialogParentSlot().data(); }

Qt::WindowFlags dialogWindowFlags(bool closeButton) {
    // CustomizeWindowHint turns off Qt's default title bar hints, so only those named here apply.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeButton) {
        flags |= Qt::WindowCloseButtonHint;
    }
    return flags;
}

QString alertTitleText(DialogId id, const AlertDetail& detail) {
    return detail.title.value_or(localized(alertSpec(id).titleKey));
}

QString alertInformativeText(DialogId id, const AlertDetail& detail) {
    const AlertSpec& spec = alertSpec(id);
    QString informative = detail.message.value_or(localized(spec.messageKey));
    if (spec.reasonKey != nullptr) {
        informative += QLatin1Char('\n') + localized(spec.reasonKey);
    }
    // With message M, own reason S and caller's reason R the text is M, S and R on three lines; an
    // absent reason leaves no blank line.
    if (detail.reason) {
        informative += QLatin1Char('\n') + *detail.reason;
    }
    return informative;
}

DialogResponse showAlert(DialogId id, const AlertDetail& detail) {
    // The main thread must not poll: it would wait for an alert that only it can run.
    if (platform::mainQueue().isMainThread()) {
        return dialogResponseFromAnswer(runAlert(id, detail));
    }
    auto cell = std::make_shared<std::atomic<std::uint8_t>>(noAnswerYet);
    queueAlertOnMain(id, detail, cell);
    return awaitAnswer(cell, false);
}

void showAlertAsync(DialogId id, const AlertDetail& detail, AlertAnswerHandler onAnswer) {
    auto cell = std::make_shared<std::atomic<std::uint8_t>>(noAnswerYet);
    queueAlertOnMain(id, detail, cell);
    // The handler runs on this queue's thread, not the main one, and may be empty.
    platform::globalQueue().async([id, cell, handler = std::move(onAnswer)] {
        const DialogResponse answer = awaitAnswer(cell, true);
        if (handler) {
            handler(id, answer);
        }
    });
}

}  // namespace varnix
