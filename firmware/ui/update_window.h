#pragma once

#include <QWidget>
#include <memory>

#include "firmware/view_controller_update.h"
#include "firmware/ui/update_window_registry.h"

class QLabel;
class QProgressBar;

namespace varnix {

// The firmware update window: a title, one progress bar from 0 to 100, the
// percent text and the state text. It stays above other windows and is not
// modal; with a parent it is transient for the parent's window and first opens
// centred over it. Coming on screen starts its controller's update; a close
// asked for by the user is refused until the outcome has been delivered, after
// which the controller closes the window (and it deletes itself).
//
// Opener, on the main thread, after requesting the worker thread's firmwareUpdate:
//     auto* window = new UpdateWindow(ViewControllerUpdate::make(), mainWindow);
//     window->controller()->setDelegate(self);  // an UpdateResultDelegate
//     window->controller()->setFwTargetLensWithMountName(mount, model, version, key);
//     window->show();
class UpdateWindow : public QWidget {
    Q_OBJECT

public:
    explicit UpdateWindow(std::shared_ptr<ViewControllerUpdate> controller = ViewControllerUpdate::make(),
                          QWidget* parent = nullptr);
    ~UpdateWindow() override;

    const std::shared_ptr<ViewControllerUpdate>& controller() const { return controller_; }

    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* txtPercent() const { return txtPercent_; }
    QLabel* txtState() const { return txtState_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class UpdateWindowControls;
    void showProgress(double value, const QString& percentText);
    void showStateText(const QString& text);
    void closeAfterOutcome();
    void reserveRoomForStateTexts();
    void placeOverOwner();

    std::shared_ptr<ViewControllerUpdate> controller_;
    QProgressBar* progressBar_ = nullptr;
    QLabel* txtPercent_ = nullptr;
    QLabel* txtState_ = nullptr;
    bool outcomeDelivered_ = false;
    bool placed_ = false;
    // While this window exists the main window's close and quit are refused.
    UpdateWindowRegistry::OpenMark openMark_;
};

}  // namespace varnix
