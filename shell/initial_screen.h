#pragma once

#include <QWidget>
#include <memory>

#include "shell/about_window.h"
#include "shell/initial_view_controller.h"

class QLabel;

namespace Ui {
class InitialScreen;
}

namespace varnix {

// The start-up screen ("Initial"): the five fixed texts with a picture of the
// lens on its adapter and of the computer it is to be connected to. It has no
// controls; its controller drives the connection sequence. The controller may
// outlive the widget (the worker thread holds it until the lens screen takes
// over); its view writes are dropped once the widget is gone.
class InitialScreen : public BackgroundView {
    Q_OBJECT

public:
    static constexpr int screenHeight = 420;

    // Shows the screen's texts and starts the controller (main thread).
    explicit InitialScreen(std::shared_ptr<InitialViewController> controller, QWidget* parent = nullptr);
    ~InitialScreen() override;

    const std::shared_ptr<InitialViewController>& controller() const { return controller_; }

private:
    friend class InitialScreenTexts;
    void showTexts(const QString& notConnect, const QString& notConnect1, const QString& notConnect2,
                   const QString& notConnectLens, const QString& notConnectPC);

    std::unique_ptr<Ui::InitialScreen> ui_;
    std::shared_ptr<InitialViewController> controller_;
};

// The program's start-up screen with the shared services.
std::unique_ptr<QWidget> makeInitialScreen();

// Opens the landed update window for the adapter: above the other windows, not modal.
AdapterUpdateWindowOpener adapterUpdateWindowOpener();

}  // namespace varnix
