#pragma once

#include <QWidget>
#include <memory>

#include "screens/miscellaneous_controller.h"

class QButtonGroup;

namespace Ui {
class MiscellaneousTab;
}

namespace varnix {

class TabAppearance;

// The miscellaneous tab's widget (layout in miscellaneous_tab.ui): the full-time
// manual focus checkbox and level slider and the KX mode rows, forwarded to its
// controller. Coming into view and leaving it (not a minimised window) start
// and stop the tab's observation of the write and control pulses. The KX mode
// rows are one Tab stop, the chosen row; Up and Down choose another.
//
// Lens screen page factory:  [] { return std::make_unique<MiscellaneousTab>(); }
class MiscellaneousTab : public QWidget {
    Q_OBJECT

public:
    // By default with the shared instances.
    explicit MiscellaneousTab(
        std::unique_ptr<MiscellaneousViewController> controller = MiscellaneousViewController::make(),
        QWidget* parent = nullptr);
    ~MiscellaneousTab() override;

    MiscellaneousViewController& controller() const { return *controller_; }

private:
    friend class MiscellaneousTabControls;
    QWidget* control(std::string_view name) const;
    void showTexts();
    void connectControls();
    void disconnectControls();

    std::unique_ptr<Ui::MiscellaneousTab> ui_;
    std::unique_ptr<MiscellaneousViewController> controller_;
    std::unique_ptr<TabAppearance> appearance_;  // after the controller it forwards to
    QButtonGroup* kxModeRows_ = nullptr;  // the rows, exclusive, ids 0..2
};

}  // namespace varnix
