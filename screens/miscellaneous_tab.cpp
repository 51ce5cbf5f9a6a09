#include "screens/miscellaneous_tab.h"

#include <QButtonGroup>
#include <QPointer>
#include <QSignalBlocker>

#include "screens/choice_keyboard.h"
#include "screens/tab_appearance.h"
#include "shell/localization.h"
#include "ui_miscellaneous_tab.h"

namespace varnix {

// What the controller writes, applied while the tab exists; dropped afterwards.
class MiscellaneousTabControls : public MiscellaneousView {
public:
    // Keeps no ownership of the tab: the QPointer turns null when the tab is destroyed, and a late
    // call then does nothing.
    explicit MiscellaneousTabControls(MiscellaneousTab* tab) : tab_(tab) {}

    void setControlEnabled(std::string_view name, bool enabled) override {
        if (MiscellaneousTab* t = tab_.data()) {
            // control() gives null for a name it does not know, and such a call changes no widget.
            if (QWidget* w = t->control(name)) w->setEnabled(enabled);
            // The captions of a control look as available as the control itself.
            if (name == MiscellaneousViewController::sliderName) {
                for (QWidget* caption : {static_cast<QWidget*>(t->ui_->labelFullTimeManualValue),
                                         static_cast<QWidget*>(t->ui_->labelFullTimeManual1),
                                         static_cast<QWidget*>(t->ui_->labelFullTimeManual2),
                                         static_cast<QWidget*>(t->ui_->labelFullTimeManual3)}) {
                    caption->setEnabled(enabled);
                }
            } else if (name == MiscellaneousViewController::kxModeName) {
                t->ui_->labelKxModeDescription->setEnabled(enabled);
            }
        }
    }
    void setCheckboxState(bool on) override {
        if (MiscellaneousTab* t = tab_.data()) {
            const QSignalBlocker blocker(t->ui_->chkFulltimeManualFocus);
            t->ui_->chkFulltimeManualFocus->setChecked(on);
        }
    }
    void setSliderValue(int level) override {
        if (MiscellaneousTab* t = tab_.data()) {
            // valueChanged also fires for setValue, so without the blocker showing a level would
            // call changeFulltimeManualLevel.
            const QSignalBlocker blocker(t->ui_->sliderFulltimeManualFocus);
            t->ui_->sliderFulltimeManualFocus->setValue(level);
        }
    }
    void setKxModeRowEnabled(int row, bool enabled) override {
        if (MiscellaneousTab* t = tab_.data()) {
            // button() returns null for an id outside 0..2, so an unknown row is ignored.
            if (QAbstractButton* b = t->kxModeRows_->button(row)) b->setEnabled(enabled);
        }
    }
    void selectKxModeRow(int row) override {
        if (MiscellaneousTab* t = tab_.data()) {
            if (QAbstractButton* b = t->kxModeRows_->button(row)) {
                // The blocker sits on the group and not on the button, because idToggled, the
                // signal that leads to selectKxModeRow, is sent by the group.
                const QSignalBlocker blocker(t->kxModeRows_);
                b->setChecked(true);
            }
        }
    }
    void releaseAction() override {
        if (MiscellaneousTab* t = tab_.data()) t->disconnectControls();
    }

private:
    QPointer<MiscellaneousTab> tab_;
};

MiscellaneousTab::MiscellaneousTab(std::unique_ptr<MiscellaneousViewController> controller, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MiscellaneousTab>()), controller_(std::move(controller)),
      appearance_(TabAppearance::of(*this, *controller_)) {
    ui_->setupUi(this);
    kxModeRows_ = new QButtonGroup(this);
    kxModeRows_->setExclusive(true);
    kxModeRows_->addButton(ui_->radioKxModeRow0, 0);
    kxModeRows_->addButton(ui_->radioKxModeRow1, 1);
    kxModeRows_->addButton(ui_->radioKxModeRow2, 2);
    new ChoiceKeyboard(kxModeRows_, Qt::Vertical, this);  // owned by this tab: one Tab stop, the chosen row
    showTexts();
    controller_->setView(std::make_shared<MiscellaneousTabControls>(this));
    controller_->viewDidLoad();
    connectControls();
}

MiscellaneousTab::~MiscellaneousTab() {
    // The controller says goodbye while the controls still exist.
    controller_.reset();
}

QWidget* MiscellaneousTab::control(std::string_view name) const {
    using C = MiscellaneousViewController;
    if (name == C::checkboxName) return ui_->chkFulltimeManualFocus;
    if (name == C::sliderName) return ui_->sliderFulltimeManualFocus;
    if (name == C::kxModeName) return ui_->radioKxMode;
    return nullptr;
}

// MiscellaneousViewController::textKeys() lists the same keys, so a text added or renamed here
// needs the same change there.
void MiscellaneousTab::showTexts() {
    ui_->groupFullTimeManual->setTitle(localized("fullTimeManualTitle"));
    ui_->chkFulltimeManualFocus->setText(localized("fullTimeManualEnable"));
    ui_->labelFullTimeManualValue->setText(localized("fullTimeManualValue"));
    ui_->labelFullTimeManual1->setText(localized("fullTimeManual1"));
    ui_->labelFullTimeManual2->setText(localized("fullTimeManual2"));
    ui_->labelFullTimeManual3->setText(localized("fullTimeManual3"));
    ui_->groupKxMode->setTitle(localized("kxModeTitle"));
    // Each row is labelled with the mode it stores: row 0 is mode 2, row 1 mode 1, row 2 mode 3.
    ui_->radioKxModeRow0->setText(localized("kxMode2"));
    ui_->radioKxModeRow1->setText(localized("kxMode1"));
    ui_->radioKxModeRow2->setText(localized("kxMode3"));
    ui_->labelKxModeDescription->setText(localized("kxModeDescription"));
}

void MiscellaneousTab::connectControls() {
    // clicked reports user clicks but not setChecked, and passes the state after the click.
    connect(ui_->chkFulltimeManualFocus, &QAbstractButton::clicked, this,
            [this](bool checked) { controller_->btnPushFulltimeManualFocus(checked); });
    connect(ui_->sliderFulltimeManualFocus, &QSlider::valueChanged, this,
            [this](int level) { controller_->changeFulltimeManualLevel(level); });
    // Toggled rather than clicked: arrow keys move the choice too.
    connect(kxModeRows_, &QButtonGroup::idToggled, this, [this](int row, bool checked) {
        // Moving from row 0 to row 2 sends two signals, one for row 0 unchecked and one for row 2
        // checked; just the second names the new choice.
        if (checked) controller_->selectKxModeRow(row);
    });
}

// The lambdas were connected with the tab as context object, so disconnecting by receiver removes
// them and leaves connections to other objects in place.
void MiscellaneousTab::disconnectControls() {
    ui_->chkFulltimeManualFocus->disconnect(this);
    ui_->sliderFulltimeManualFocus->disconnect(this);
    kxModeRows_->disconnect(this);
}

}  // namespace varnix
