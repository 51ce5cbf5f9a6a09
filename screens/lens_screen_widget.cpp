#include "screens/lens_screen_widget.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <mutex>

#include "screens/choice_keyboard.h"
#include "screens/focus_adjustment_tab.h"
#include "screens/focus_limiter_tab.h"
#include "screens/miscellaneous_tab.h"
#include "shell/localization.h"
#include "shell/progress_panel.h"
#include "ui_lens_screen_widget.h"

namespace varnix {

// The widget's progress panel as the controller drives it. The controller may
// stop it from another thread while the widget goes away on the main thread, so
// the panel is reached under a lock and only ever deleted on the main thread.
class LensScreenPanelHandle : public LensScreenPanel {
public:
    LensScreenPanelHandle() : panel_(std::make_shared<ProgressPanel>()) {}

    void run(DialogViewId id) override {
        std::shared_ptr<ProgressPanel> panel;
        {
            std::lock_guard lock(mutex_);
            // Only the copy is made under the lock. stop() needs the same mutex, so holding it
            // through the modal run would leave nobody able to end that run.
            panel = panel_;
        }
        if (panel) {
            panel->setDialogId(id);
            panel->runModal();  // the copy keeps it alive should the widget go meanwhile
        }
    }

    void stop() override {
        // The lock is held across stopModal(), so release() on the main thread cannot drop the
        // panel in the middle of the call.
        std::lock_guard lock(mutex_);
        if (panel_) {
            panel_->stopModal();
        }
    }

    ProgressPanel* panel() const {
        std::lock_guard lock(mutex_);
        return panel_.get();
    }

    // Main thread, when the widget goes.
    void release() {
        // Declared before the lock and therefore destroyed after it: if this was the last
        // reference, the panel is deleted with the mutex already free. If run() still holds its
        // copy, the panel lives on until that run returns.
        std::shared_ptr<ProgressPanel> last;
        std::lock_guard lock(mutex_);
        last.swap(panel_);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ProgressPanel> panel_;
};

// What the controller writes, applied while the widget exists.
class LensScreenControls : public LensScreenView {
public:
    explicit LensScreenControls(LensScreenWidget* widget) : widget_(widget) {}

    void showTexts(const LensScreenTexts& texts) override {
        if (LensScreenWidget* w = widget_.data()) w->applyTexts(texts);
    }
    void showHeader(const LensScreenHeader& header) override {
        if (LensScreenWidget* w = widget_.data()) w->applyHeader(header);
    }
    void setFirmwareVersionText(const QString& text) override {
        if (LensScreenWidget* w = widget_.data()) w->ui_->txtFirmwareVersion->setText(text);
    }
    void setSelectedSegment(LensTab segment) override {
        if (LensScreenWidget* w = widget_.data()) w->selectSegment(raw(segment));
    }
    int selectedSegment() const override {
        const LensScreenWidget* w = widget_.data();
        // A widget that is gone reports segment 0, whereas a living one with nothing checked
        // reports the button group's -1.
        return w != nullptr ? w->checkedSegment() : 0;
    }
    void selectTab(int index) override {
        LensScreenWidget* w = widget_.data();
        // An index without a page is ignored and the current page stays. With three pages, 0 to 2
        // are accepted, while -1 and 3 change nothing.
        if (w != nullptr && index >= 0 && index < w->ui_->tabStack->count()) {
            w->ui_->tabStack->setCurrentIndex(index);
        }
    }
    void releaseActions() override {
        if (LensScreenWidget* w = widget_.data()) w->disconnectActions();
    }
    std::shared_ptr<LensScreenPanel> makeProgressPanel() override {
        LensScreenWidget* w = widget_.data();
        return w != nullptr ? w->progressPanel() : nullptr;
    }

private:
    // Qt clears this pointer when the QWidget part is destroyed, which is after the body of the
    // widget's own destructor. Calls made from that body therefore still reach the controls.
    QPointer<LensScreenWidget> widget_;
};

namespace {

// Joined segments: the selected one carries the highlight colour. The focused
// one has a ring twice as thick as a border, in the highlight colour, or in the
// text colour on the highlight; its padding gives back the width, so that the
// segments keep their size and place as the focus moves.
const char* const segmentStyle = R"(
QPushButton { padding: 5px 18px; border: 1px solid palette(mid); background: palette(button); }
QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }
QPushButton#tabFocusAdjustment { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }
QPushButton#tabMiscellaneous { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }
QPushButton#tabLimiter { border-left: none; border-right: none; }
QPushButton:focus { border: 2px solid palette(highlight); padding: 4px 17px; }
QPushButton:checked:focus { border-color: palette(text); }
QPushButton#tabLimiter:focus { border-left: 2px solid palette(highlight); border-right: 2px solid palette(highlight);
                               padding: 4px 16px; }
QPushButton#tabLimiter:checked:focus { border-left-color: palette(text); border-right-color: palette(text); }
)";

// Added to the point size the form gives the label, so a 13 point font becomes 17 point.
constexpr int machineNamePointGrowth = 4;

}  // namespace

// The order is binding: a factory's position becomes its page's index in the tab stack.
LensTabFactories applicationLensTabs() {
    return LensTabFactories{
        []() -> std::unique_ptr<QWidget> { return std::make_unique<FocusAdjustmentTab>(); },
        []() -> std::unique_ptr<QWidget> { return std::make_unique<FocusLimiterTab>(); },
        []() -> std::unique_ptr<QWidget> { return std::make_unique<MiscellaneousTab>(); },
    };
}

LensScreenWidget::LensScreenWidget(std::shared_ptr<LensScreenController> controller, const LensTabFactories& tabs,
                                   QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::LensScreenWidget>()), controller_(std::move(controller)) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("lensScreen"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    QFont nameFont = ui_->txtMachineName->font();
    nameFont.setBold(true);
    nameFont.setPointSize(nameFont.pointSize() + machineNamePointGrowth);
    ui_->txtMachineName->setFont(nameFont);
    ui_->segmentTabControl->setStyleSheet(QString::fromLatin1(segmentStyle));

    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    segments_->addButton(ui_->tabFocusAdjustment, raw(LensTab::focusAdjustment));
    segments_->addButton(ui_->tabLimiter, raw(LensTab::focusLimiter));
    segments_->addButton(ui_->tabMiscellaneous, raw(LensTab::miscellaneous));
    new ChoiceKeyboard(segments_, Qt::Horizontal, this);  // owned by this widget

    for (const LensTabFactory& factory : tabs) {
        std::unique_ptr<QWidget> page = factory ? factory() : nullptr;
        if (!page) {
            page = std::make_unique<QWidget>();
        }
        ui_->tabStack->addWidget(page.release());  // owned by the stack
    }
    ui_->tabStack->setCurrentIndex(raw(LensTab::focusAdjustment));
    orderTabStops();

    panel_ = std::make_shared<LensScreenPanelHandle>();
    connectActions();
    controller_->attachView(std::make_shared<LensScreenControls>(this));
    controller_->viewDidLoad();
}

// The controller is told first, while the form's controls still exist and can be disconnected.
// Only then is the panel given up; a later run() or stop() on the handle finds none and does
// nothing.
LensScreenWidget::~LensScreenWidget() {
    controller_->releaseAction();
    panel_->release();
}

std::unique_ptr<LensScreenWidget> LensScreenWidget::make(LensScreenController::Services services,
                                                         const LensTabFactories& tabs) {
    auto controller = LensScreenController::make(std::move(services));
    return std::make_unique<LensScreenWidget>(std::move(controller), tabs);
}

QStackedWidget* LensScreenWidget::tabStack() const { return ui_->tabStack; }

void LensScreenWidget::orderTabStops() {
    // The pages joined the focus chain behind the command buttons when the stack
    // took them: the buttons move behind the last page's controls, so that Tab
    // goes header, tab bar, the shown page, buttons.
    QWidget* lastOnPages = nullptr;
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
        if (ui_->tabStack->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) {
            lastOnPages = w;
        }
    }
    if (lastOnPages == nullptr) {
        return;
    }
    QWidget* previous = lastOnPages;
    for (QWidget* button : {ui_->btnOpen, ui_->btnSaveAs, ui_->btnRestoreFactory, ui_->btnApplySettings}) {
        setTabOrder(previous, button);
        previous = button;
    }
}

void LensScreenWidget::focusFirstControl() {
    QWidget* page = ui_->tabStack->currentWidget();
    for (QWidget* w = page != nullptr ? page->nextInFocusChain() : nullptr; w != nullptr && page->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A page with nothing to take the keyboard (a lens without a table): its segment.
    if (QAbstractButton* selected = segments_->checkedButton()) {
        selected->setFocus(Qt::OtherFocusReason);
    }
}

void LensScreenWidget::connectActions() {
    // Each action holds the controller: a modal run inside it may outlive this widget.
    auto controller = controller_;
    // idClicked is emitted for clicks but not for setChecked(), so a segment set by the controller
    // does not come back to it as a new change.
    connect(segments_, &QButtonGroup::idClicked, this, [controller](int id) { controller->changeSegment(id); });
    connect(ui_->btnApplySettings, &QPushButton::clicked, this, [controller] { controller->btnPushLensWrite(); });
    connect(ui_->btnRestoreFactory, &QPushButton::clicked, this, [controller] { controller->btnPushFactory(); });
    connect(ui_->btnSaveAs, &QPushButton::clicked, this, [controller] { controller->btnPushSaveFile(); });
    connect(ui_->btnOpen, &QPushButton::clicked, this, [controller] { controller->btnPushLoadFile(); });
    connect(ui_->btnUpdate, &QPushButton::clicked, this, [controller] { controller->btnPushFwUpdate(); });
}

// Removes the connections whose receiver is this widget, and with them the controller references
// their lambdas hold. Connections to other receivers stay.
void LensScreenWidget::disconnectActions() {
    segments_->disconnect(this);
    for (QPushButton* button : {ui_->btnApplySettings, ui_->btnRestoreFactory, ui_->btnSaveAs, ui_->btnOpen,
                                ui_->btnUpdate}) {
        button->disconnect(this);
    }
}

void LensScreenWidget::applyTexts(const LensScreenTexts& texts) {
    ui_->lblInfoModel->setText(texts.infoModel);
    ui_->lblInfoMount->setText(texts.infoMount);
    ui_->lblInfoFirmware->setText(texts.infoFirmware);
    ui_->btnUpdate->setText(texts.btnUpdate);
    ui_->tabFocusAdjustment->setText(texts.tabFocusAdjustment);
    ui_->tabLimiter->setText(texts.tabFocusLimiter);
    ui_->tabMiscellaneous->setText(texts.tabMiscellaneous);
    ui_->btnOpen->setText(texts.btnCustomLoad);
    ui_->btnSaveAs->setText(texts.btnCustomSave);
    ui_->btnRestoreFactory->setText(texts.btnFactoryDefault);
    ui_->btnApplySettings->setText(texts.btnCustomSet);
}

void LensScreenWidget::applyHeader(const LensScreenHeader& header) {
    if (header.lensImage.isNull()) {
        ui_->lensImageView->clear();
    } else {
        // The maximum size serves as the box because it does not depend on the layout, which may
        // not have run when the header is written. The aspect ratio is kept: an 800 by 400 picture
        // in a 200 by 200 box becomes 200 by 100.
        const QSize box = ui_->lensImageView->maximumSize();
        ui_->lensImageView->setPixmap(
            QPixmap::fromImage(header.lensImage.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    ui_->txtMachineName->setText(header.machineName);
    ui_->txtModelName->setText(header.modelName);
    ui_->txtMountName->setText(header.mountName);
}

void LensScreenWidget::selectSegment(int index) {
    // An id without a button gives null and leaves the selection as it is.
    if (QAbstractButton* button = segments_->button(index)) {
        button->setChecked(true);
    }
}

int LensScreenWidget::checkedSegment() const { return segments_->checkedId(); }

std::shared_ptr<LensScreenPanel> LensScreenWidget::progressPanel() { return panel_; }

void LensScreenWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pages have filled their controls in their own show events, before this one.
    if (!focusPlaced_ && !event->spontaneous()) {
        focusPlaced_ = true;
        focusFirstControl();
    }
    // After the showing has finished: the first showing may run a modal offer
    // (the controller acts on the first showing only).
    std::weak_ptr<LensScreenController> weak = controller_;
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (auto controller = weak.lock()) {
                controller->viewDidAppear();
            }
        },
        Qt::QueuedConnection);
}

void LensScreenWidget::showSegment(LensTab segment) { controller_->showSegment(segment); }

void LensScreenWidget::btnPushFactory() {
    // The local copy keeps the controller alive to the end of the call, even if a modal run inside
    // it destroys this widget and its member. The two commands below do the same.
    auto controller = controller_;
    controller->btnPushFactory();
}

void LensScreenWidget::btnPushLoadFile() {
    auto controller = controller_;
    controller->btnPushLoadFile();
}

void LensScreenWidget::btnPushSaveFile() {
    auto controller = controller_;
    controller->btnPushSaveFile();
}

}  // namespace varnix
