#pragma once

#include <QWidget>
#include <memory>
#include <string_view>

#include "screens/focus_limiter_controller.h"

class QAbstractButton;
class QSlider;

namespace Ui {
class FocusLimiterTab;
}

namespace varnix {

class TabAppearance;
class FocusLimitView;

// The focus-limiter tab's widget (layout in focus_limiter_tab.ui): forwards the
// radios and sliders to its controller and shows what the controller says.
// Coming into view and leaving it (not a minimised window) start and stop the
// tab's observation of the write and control pulses.
//
// Lens screen page factory:  [] { return std::make_unique<FocusLimiterTab>(); }
class FocusLimiterTab : public QWidget {
    Q_OBJECT

public:
    // By default with the shared instances.
    explicit FocusLimiterTab(
        std::unique_ptr<FocusLimiterViewController> controller = FocusLimiterViewController::make(),
        QWidget* parent = nullptr);
    ~FocusLimiterTab() override;

    FocusLimiterViewController& controller() const { return *controller_; }

private:
    friend class FocusLimiterTabControls;
    QAbstractButton* button(std::string_view identifier) const;
    QSlider* slider(std::string_view identifier) const;
    QWidget* control(std::string_view identifier) const;
    FocusLimitView* limitView(int limiter) const;
    void showSwitchPosition(int limiter, const QString& pictureName, const QString& title);
    void showTexts();
    void alignSlidersWithScale();
    void connectControls();
    void disconnectControls();

    std::unique_ptr<Ui::FocusLimiterTab> ui_;
    std::unique_ptr<FocusLimiterViewController> controller_;
    std::unique_ptr<TabAppearance> appearance_;  // after the controller it forwards to
};

}  // namespace varnix
