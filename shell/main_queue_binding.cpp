/*
 * Routes the main queue's tasks into Qt's event loop as queued calls, so a task posted from the
 * main thread itself still runs later, not inline.
 */
#include "shell/main_queue_binding.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/dispatch.h"

namespace varnix {

ScopedMainQueueOnQt::ScopedMainQueueOnQt() {
    platform::mainQueue().bindToCurrentThread();
    platform::mainQueue().setPoster([](platform::Task task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    });
}

ScopedMainQueueOnQt::~ScopedMainQueueOnQt() { platform::mainQueue().setPoster(nullptr); }

}  // namespace varnix
