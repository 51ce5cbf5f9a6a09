// LensScreenWidget: the lens screen, a widget; its decisions are LensScreenController's.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "screens/lens_screen_controller.h"
#include "shell/lens_screen_commands.h"

class QButtonGroup;
class QStackedWidget;

namespace Ui {
class LensScreenWidget;
}

namespace varnix {

class LensScreenPanelHandle;

// Makes the page of one tab, in segment order.
using LensTabFactory = std::function<std::unique_ptr<QWidget>()>;
using LensTabFactories = std::array<LensTabFactory, lensTabCount>;
// The three setting tabs: focus adjustment, focus limiter, miscellaneous.
LensTabFactories applicationLensTabs();

// The lens screen: header, segmented control over the tab stack, and the five
// command buttons. It forwards every control to its controller and shows what
// the controller writes (through an adapter that drops writes once the widget
// is gone). The controller's view loads when the widget is made.
// From the keyboard: Tab goes through the header's button, the selected segment
// (Left and Right change the selection), the shown page's controls and the
// bottom buttons; the first showing puts the focus on the page's first control.
class LensScreenWidget : public QWidget, public LensScreenCommands {
    Q_OBJECT

public:
    explicit LensScreenWidget(std::shared_ptr<LensScreenController> controller,
                              const LensTabFactories& tabs = applicationLensTabs(), QWidget* parent = nullptr);
    ~LensScreenWidget() override;

    // The screen of the application: shared instances, the given services and tabs.
    static std::unique_ptr<LensScreenWidget> make(LensScreenController::Services services =
                                                      LensScreenController::sharedServices(),
                                                  const LensTabFactories& tabs = applicationLensTabs());

    const std::shared_ptr<LensScreenController>& controller() const { return controller_; }
    QStackedWidget* tabStack() const;

    // ---- LensScreenCommands (File and View menus)
    void showSegment(LensTab segment) override;
    void btnPushFactory() override;
    void btnPushLoadFile() override;
    void btnPushSaveFile() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class LensScreenControls;
    void connectActions();
    void applyTexts(const LensScreenTexts& texts);
    void applyHeader(const LensScreenHeader& header);
    void selectSegment(int index);
    void orderTabStops();
    void focusFirstControl();
    int checkedSegment() const;
    void disconnectActions();
    std::shared_ptr<LensScreenPanel> progressPanel();

    std::unique_ptr<Ui::LensScreenWidget> ui_;
    QButtonGroup* segments_ = nullptr;
    std::shared_ptr<LensScreenController> controller_;
    std::shared_ptr<LensScreenPanelHandle> panel_;
    bool focusPlaced_ = false;
};

}  // namespace varnix
