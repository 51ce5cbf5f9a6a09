#include "shell/application.h"

#include <QApplication>
#include <QMainWindow>
#include <QMetaObject>

#include "platform/dispatch.h"
#include "varnix/compiled_settings.h"

namespace varnix {

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(settings::applicationName));
    QApplication::setApplicationVersion(QString::fromUtf8(settings::versionString));

    platform::mainQueue().bindToCurrentThread();
    platform::mainQueue().setPoster([](platform::Task task) {
        QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
    });

    // Placeholder until the start-up and lens screens exist: an empty main window.
    QMainWindow window;
    window.setWindowTitle(QString::fromUtf8(settings::applicationName));
    window.resize(720, 480);
    window.show();

    const int code = QApplication::exec();
    platform::mainQueue().setPoster(nullptr);
    return code;
}

}  // namespace varnix
