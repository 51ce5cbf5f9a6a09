#include "firmware/ui/update_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <string>

namespace varnix {

// What the controller writes, applied to the window's controls while the
// window exists; after it is gone the writes are dropped.
class UpdateWindowControls : public UpdateWindowView {
public:
    explicit UpdateWindowControls(UpdateWindow* window) : window_(window) {}

    void setTitle(std::string_view key) override {
        if (UpdateWindow* w = window_.data()) w->setWindowTitle(text(key));
    }
    void setProgress(double value, const std::string& percentText) override {
        if (UpdateWindow* w = window_.data()) w->showProgress(value, QString::fromStdString(percentText));
    }
    void setStateText(std::string_view key) override {
        if (UpdateWindow* w = window_.data()) w->showStateText(text(key));
    }
    void closeWindow() override {
        if (UpdateWindow* w = window_.data()) w->closeAfterOutcome();
    }

private:
    static QString text(std::string_view key) {
        const std::string id(key);
        return qtTrId(id.c_str());
    }
    QPointer<UpdateWindow> window_;
};

UpdateWindow::UpdateWindow(std::shared_ptr<ViewControllerUpdate> controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      controller_(std::move(controller)),
      openMark_([this] {
          raise();
          activateWindow();
      }) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);

    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    txtPercent_ = new QLabel(QStringLiteral("0%"), this);
    txtPercent_->setMinimumWidth(txtPercent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    txtPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtState_ = new QLabel(this);

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(progressBar_, 1);
    barRow->addWidget(txtPercent_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtState_);
    layout->addLayout(barRow);
    setMinimumWidth(360);

    controller_->setSelfWindow(std::make_shared<UpdateWindowControls>(this));
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->viewDidAppear();
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // Closing mid-update would hide a transfer that cannot be stopped safely.
    if (controller_->isUpdating() && !outcomeDelivered_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void UpdateWindow::showProgress(double value, const QString& percentText) {
    progressBar_->setValue(static_cast<int>(value));
    txtPercent_->setText(percentText);
}

void UpdateWindow::showStateText(const QString& text) { txtState_->setText(text); }

void UpdateWindow::closeAfterOutcome() {
    outcomeDelivered_ = true;
    close();
}

}  // namespace varnix
