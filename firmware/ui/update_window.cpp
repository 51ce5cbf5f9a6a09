#include "firmware/ui/update_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "firmware/update_progress.h"

namespace varnix {
namespace {

// qtTrId() needs a null-terminated id, which a string_view does not guarantee, hence the copy.
QString textOfKey(std::string_view key) {
    const std::string id(key);
    return qtTrId(id.c_str());
}

// Wide enough for the progress bar to read well; state texts wrap within it.
constexpr int stateTextWidth = 420;

// A plain top-level widget reads as a nameless filler to a screen reader: the
// window is a dialog, named by its title.
QAccessibleInterface* updateWindowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(UpdateWindow::staticMetaObject.className())) {
        if (auto* window = qobject_cast<UpdateWindow*>(object)) {
            return new QAccessibleWidget(window, QAccessible::Dialog);  // owned by Qt's accessibility cache
        }
    }
    return nullptr;
}

}  // namespace

// What the controller writes, applied to the window's controls while the
// window exists; after it is gone the writes are dropped.
class UpdateWindowControls : public UpdateWindowView {
public:
    // The QPointer becomes null when the widget is destroyed, so the controller may hold this
    // object longer than the window lives.
    explicit UpdateWindowControls(UpdateWindow* window) : window_(window) {}

    void setTitle(std::string_view key) override {
        if (UpdateWindow* w = window_.data()) w->setWindowTitle(textOfKey(key));
    }
    void setProgress(double value, const std::string& percentText) override {
        if (UpdateWindow* w = window_.data()) w->showProgress(value, QString::fromStdString(percentText));
    }
    void setStateText(std::string_view key) override {
        if (UpdateWindow* w = window_.data()) w->showStateText(textOfKey(key));
    }
    void closeWindow() override {
        if (UpdateWindow* w = window_.data()) w->closeAfterOutcome();
    }

private:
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
    QAccessible::installFactory(updateWindowAccessible);  // one entry however often

    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    txtPercent_ = new QLabel(QStringLiteral("0%"), this);
    txtPercent_->setMinimumWidth(txtPercent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    txtPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtState_ = new QLabel(this);
    txtState_->setObjectName(QStringLiteral("txtState"));
    txtState_->setWordWrap(true);
    txtState_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(progressBar_, 1);
    barRow->addWidget(txtPercent_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtState_);
    layout->addLayout(barRow);
    reserveRoomForStateTexts();

    controller_->setSelfWindow(std::make_shared<UpdateWindowControls>(this));
}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::reserveRoomForStateTexts() {
    // The state text changes while the update runs: room for the tallest one
    // keeps every text whole and the window from jumping between states.
    int height = 0;
    // Relies on the states having consecutive values; those without a text are skipped.
    for (int state = static_cast<int>(FwUpdateState::connecting);
         state <= static_cast<int>(FwUpdateState::sendComplete); ++state) {
        if (const auto key = stateTextKey(static_cast<FwUpdateState>(state))) {
            txtState_->setText(textOfKey(*key));
            height = std::max(height, txtState_->heightForWidth(stateTextWidth));
        }
    }
    txtState_->clear();
    txtState_->setMinimumSize(stateTextWidth, height);
}

void UpdateWindow::showEvent(QShowEvent* event) {
    // Show events can recur, for example after minimising. Only the first one places the window,
    // so a position chosen by the user is kept.
    if (!placed_) {
        placed_ = true;
        placeOverOwner();
    }
    QWidget::showEvent(event);
    controller_->viewDidAppear();
}

void UpdateWindow::placeOverOwner() {
    // The parent may be a nested widget, so its top-level window is used for centring.
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible()) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    move(frame.topLeft());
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
    // The bar drops the fraction, so 42.9 shows as 42; the label's text arrives ready-made.
    progressBar_->setValue(static_cast<int>(value));
    txtPercent_->setText(percentText);
}

void UpdateWindow::showStateText(const QString& text) {
    txtState_->setText(text);
    // The progress a screen reader speaks says what progresses.
    progressBar_->setAccessibleName(text);
}

void UpdateWindow::closeAfterOutcome() {
    // Must be set first: close() runs closeEvent() before returning, and that would refuse while
    // the controller still reports an update.
    outcomeDelivered_ = true;
    close();
}

}  // namespace varnix
