#include "shell/application.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

#include "device/usb_serial_thread.h"
#include "shell/app_delegate.h"
#include "shell/localization.h"
#include "shell/main_queue_binding.h"
#include "shell/main_window_controller.h"
#include "shell/termination_signals.h"
#include "varnix/compiled_settings.h"

namespace varnix {
// Closing the main window hands the end of the process to the USB worker thread,
// which disconnects the lens, closes the port and then exits. When no worker
// thread runs, nothing else would end the process, so the event loop ends.
TerminateRequest applicationTerminateRequest() {
    return [] {
        auto& worker = UsbSerialThread::shared();
        if (worker.isExecuting()) {
            worker.setAppNewState(ApplicationState::terminate);
        } else {
            QCoreApplication::quit();
        }
    };
}

int runApplication(int argc, char** argv, ScreenFactories screens) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(settings::applicationName));
    QApplication::setApplicationVersion(QString::fromUtf8(settings::versionString));
    QApplication::setDesktopFileName(QStringLiteral("varnix-utility"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varnix-utility.png")));

    ScopedMainQueueOnQt mainQueueOnQt;
    installLocalization(QLocale::system());

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // Logging out, kill and Ctrl+C quit as the Quit menu item does.
    TerminationSignals terminationSignals([&delegate] { delegate.applicationShouldTerminate(); });

    MainWindowController window(std::move(screens), applicationTerminateRequest());
    window.windowDidLoad();
    window.show();

    return QApplication::exec();
}

}  // namespace varnix
