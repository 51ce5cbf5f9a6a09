#include "shell/app_delegate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QWidget>
#include <atomic>

#include "platform/debug_log.h"
#include "platform/dispatch.h"
#include "shell/about_window.h"
#include "shell/alert_presenter.h"
#include "firmware/ui/update_window_registry.h"

namespace varnix {
namespace {

std::atomic<AppDelegate*>& sharedSlot() {
    static std::atomic<AppDelegate*> slot{nullptr};
    return slot;
}

// Runs `work` on the main thread: at once when called there, else through the
// global queue to the main queue, the caller not waiting. The delegate is taken
// again when the work runs, since it may be gone by then.
void onMainWithDelegate(const std::function<void(AppDelegate&)>& work) {
    if (AppDelegate::shared() == nullptr) {
        return;
    }
    if (platform::mainQueue().isMainThread()) {
        work(*AppDelegate::shared());
        return;
    }
    platform::asyncOnMainViaGlobal([work] {
        if (AppDelegate* delegate = AppDelegate::shared()) {
            work(*delegate);
        }
    });
}

}  // namespace

UrlOpener systemUrlOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), opener_(systemUrlOpener()) {
    // Closing the last window leaves ending the process to the worker thread.
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    sharedSlot().store(this);
}

AppDelegate::~AppDelegate() {
    AppDelegate* self = this;
    sharedSlot().compare_exchange_strong(self, nullptr);
}

AppDelegate* AppDelegate::shared() { return sharedSlot().load(); }

void AppDelegate::assignConnected(bool value) {
    onMainWithDelegate([value](AppDelegate& d) { d.connected.set(value); });
}

void AppDelegate::pulseWrite() {
    onMainWithDelegate([](AppDelegate& d) {
        d.write.set(true);
        d.write.set(false);
    });
}

void AppDelegate::pulseControl() {
    onMainWithDelegate([](AppDelegate& d) {
        d.control.set(true);
        d.control.set(false);
    });
}

void AppDelegate::applicationDidFinishLaunching() {
    // Nothing is cached between downloads in this program: every transfer is fresh.
}

bool AppDelegate::applicationShouldTerminate() {
    if (UpdateWindowRegistry::isAnyOpen()) {
        debugLog(logCategoryMain, "Quit refused while a firmware update is running");
        UpdateWindowRegistry::bringOpenToFront();
        return false;
    }
    // A window may delete itself on closing: hold the list by guarded pointers.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        windows.append(widget);
    }
    for (const auto& guarded : windows) {
        QWidget* widget = guarded.data();
        if (widget != nullptr && widget->isWindow() && widget->isVisible()) {
            widget->close();
        }
    }
    return false;
}

std::optional<QUrl> AppDelegate::helpAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

void AppDelegate::openHelpAddress(const QString& text) {
    // An address that is no web address is not opened; the answer is not used.
    if (const auto url = helpAddress(text); url && opener_) {
        opener_(*url);
    }
}

void AppDelegate::openHelpFile() { openHelpAddress(manualUrlText); }
void AppDelegate::openDownloadURL() { openHelpAddress(downloadUrlText); }

void AppDelegate::aboutApplication() {
    if (QApplication::activeModalWidget() != nullptr) {
        return;
    }
    auto window = makeAboutWindow(opener_, dialogParentWindow());
    window->exec();
}

void AppDelegate::openUserInformation() { showAlert(DialogId::dialogUserInformation); }

}  // namespace varnix
