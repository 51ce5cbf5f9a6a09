/*
 * Sits on a tab widget as an event filter and turns its show and hide events into two callbacks,
 * passing over the spontaneous ones that come from the window system.
 */
#include "screens/tab_appearance.h"

#include <QEvent>
#include <QWidget>

namespace varnix {

TabAppearance::TabAppearance(QWidget& tab, std::function<void()> willAppear, std::function<void()> willDisappear)
    : tab_(&tab), willAppear_(std::move(willAppear)), willDisappear_(std::move(willDisappear)) {
    tab.installEventFilter(this);
}

bool TabAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tab_ && !event->spontaneous()) {
        if (event->type() == QEvent::Show) {
            willAppear_();
        } else if (event->type() == QEvent::Hide) {
            willDisappear_();
        }
    }
    // The base filter returns false, so the tab still gets the event itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace varnix
