#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace varnix {

// Tells a tab's controller when the tab comes into view and when it leaves it,
// from the tab's show and hide events. A window coming back from being
// minimised, or being minimised (a spontaneous event), is no new appearance:
// the user's unsaved positions stay. The tab holds it as a member, not as a
// child, so that it is gone before the widget's own destruction hides the tab.
class TabAppearance : public QObject {
public:
    TabAppearance(QWidget& tab, std::function<void()> willAppear, std::function<void()> willDisappear);

    // Forwards to the controller's viewWillAppear and viewWillDisappear.
    template <typename Controller>
    static std::unique_ptr<TabAppearance> of(QWidget& tab, Controller& controller) {
        return std::make_unique<TabAppearance>(
            tab, [&controller] { controller.viewWillAppear(); }, [&controller] { controller.viewWillDisappear(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* tab_;
    std::function<void()> willAppear_;
    std::function<void()> willDisappear_;
};

}  // namespace varnix
