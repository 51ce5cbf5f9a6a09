/*
 * Binds the Qt widgets of the focus-limiter tab to a controller that knows no widgets. User input
 * goes from a radio or slider signal, through the lambdas made in connectControls, to the
 * controller, which answers through the FocusLimiterView interface. The adapter class behind that
 * interface finds widgets by identifier or limiter number and blocks the signals of a radio or
 * slider while setting it, so a displayed value does not come back as user input. Construction
 * order matters: layout, buddies, texts, alignment, view, viewDidLoad, then connections.
 */
#include "screens/focus_limiter_tab.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <string>

#include "screens/choice_keyboard.h"
#include "screens/focus_views.h"
#include "screens/tab_appearance.h"
#include "shell/localization.h"
#include "ui_focus_limiter_tab.h"

namespace varnix {
namespace {

// The copy into std::string supplies the terminating zero that a string_view does not promise and
// the C-string argument needs.
QString text(std::string_view key) { return localized(std::string(key).c_str()); }

}  // namespace

// What the controller writes, applied while the tab exists; dropped afterwards.
class FocusLimiterTabControls : public FocusLimiterView {
public:
    explicit FocusLimiterTabControls(FocusLimiterTab* tab) : tab_(tab) {}

    void setButtonState(std::string_view identifier, bool on) override {
        if (QAbstractButton* b = tab_ ? tab_->button(identifier) : nullptr) {
            // Blocks toggled as well as clicked, so nothing listening to the radio mistakes a
            // state set by the controller for a choice by the user.
            const QSignalBlocker blocker(b);
            b->setChecked(on);
        }
    }
    // Captions are found through their buddy, so a slider's label follows it only if the tab's
    // constructor has paired the two. Radios carry their own text and match no buddy.
    void setControlEnabled(std::string_view identifier, bool enabled) override {
        if (QWidget* w = tab_ ? tab_->control(identifier) : nullptr) {
            w->setEnabled(enabled);
            // A slider's caption looks as available as the slider itself.
            for (QLabel* caption : tab_->findChildren<QLabel*>()) {
                if (caption->buddy() == w) caption->setEnabled(enabled);
            }
        }
    }
    // The tick interval uses whole numbers: 10 marks over 1..10 give 9 / 9 = 1, and 5 marks over
    // 1..9 give 8 / 4 = 2. With fewer than two marks or positions it falls back to 1, which avoids
    // a division by zero.
    void setSlider(std::string_view identifier, int tickCount, int maximum, int value) override {
        if (QSlider* s = tab_ ? tab_->slider(identifier) : nullptr) {
            // Needed before setRange too: narrowing the range can clamp the old value and emit
            // valueChanged, which would send a position nobody chose to the controller.
            const QSignalBlocker blocker(s);
            s->setRange(1, maximum);
            // One mark a position: tickCount marks over 1..maximum.
            s->setTickInterval(tickCount > 1 && maximum > 1 ? std::max(1, (maximum - 1) / (tickCount - 1)) : 1);
            // Must follow setRange, because QSlider clamps to the range in force: position 10 set
            // while the range was still 1..5 would end as 5.
            s->setValue(value);
        }
    }
    void setSliderValue(std::string_view identifier, int value) override {
        if (QSlider* s = tab_ ? tab_->slider(identifier) : nullptr) {
            const QSignalBlocker blocker(s);
            s->setValue(value);
        }
    }
    void setLimitViewMode(int limiter, int mode) override {
        if (FocusLimitView* v = tab_ ? tab_->limitView(limiter) : nullptr) v->setMode(mode);
    }
    void setLimitViewNearValue(int limiter, double fraction) override {
        if (FocusLimitView* v = tab_ ? tab_->limitView(limiter) : nullptr) v->setNearValue(fraction);
    }
    void setLimitViewFarValue(int limiter, double fraction) override {
        if (FocusLimitView* v = tab_ ? tab_->limitView(limiter) : nullptr) v->setFarValue(fraction);
    }
    // Setting the picture requests no repaint, so one set after the tab is displayed appears only
    // when something else redraws the views.
    void setFocusScalePicture(const QImage& picture) override {
        if (FocusLimiterTab* t = tab_.data()) {
            t->limitView(1)->setFocusIndicatorImage(picture);
            t->limitView(2)->setFocusIndicatorImage(picture);
        }
    }
    void setSwitchPosition(int limiter, std::string_view pictureName, std::string_view titleKey) override {
        if (FocusLimiterTab* t = tab_.data()) {
            t->showSwitchPosition(limiter, QString::fromUtf8(pictureName.data(), static_cast<qsizetype>(pictureName.size())),
                                  text(titleKey));
        }
    }
    void releaseAction() override {
        if (tab_) tab_->disconnectControls();
    }

private:
    // The controller shares ownership of this object, which can therefore outlive the tab; the
    // QPointer turns null when the tab is destroyed and the calls above then do nothing.
    QPointer<FocusLimiterTab> tab_;
};

// The controller must not be null: it is dereferenced already in the initialiser list, which
// relies on controller_ being declared before appearance_.
FocusLimiterTab::FocusLimiterTab(std::unique_ptr<FocusLimiterViewController> controller, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::FocusLimiterTab>()), controller_(std::move(controller)),
      appearance_(TabAppearance::of(*this, *controller_)) {
    ui_->setupUi(this);
    // Paired before the controller first speaks, since setControlEnabled looks captions up by
    // buddy.
    ui_->labelFocusLimit1Short->setBuddy(ui_->sliderFocusLimit1Near);
    ui_->labelFocusLimit1Long->setBuddy(ui_->sliderFocusLimit1Far);
    ui_->labelFocusLimit2Short->setBuddy(ui_->sliderFocusLimit2Near);
    ui_->labelFocusLimit2Long->setBuddy(ui_->sliderFocusLimit2Far);
    // Each limiter's range and segment are one choice: one Tab stop, Up and Down
    // move it, and a screen reader hears radio buttons.
    for (const auto& [range, segment] : {std::pair{ui_->radioFocusLimit1Range, ui_->radioFocusLimit1Segment},
                                         std::pair{ui_->radioFocusLimit2Range, ui_->radioFocusLimit2Segment}}) {
        // A group for each limiter keeps the choices independent: picking a mode for one leaves
        // the other's radios alone.
        auto* modes = new QButtonGroup(this);  // owned by this tab
        modes->addButton(range);
        modes->addButton(segment);
        new ChoiceKeyboard(modes, Qt::Vertical, this);
    }
    // The texts come first because the alignment measures the labels' size hints.
    showTexts();
    alignSlidersWithScale();
    // The view must be in place before viewDidLoad. Connecting comes last, so filling in the
    // controls triggers no handler.
    controller_->setView(std::make_shared<FocusLimiterTabControls>(this));
    controller_->viewDidLoad();
    connectControls();
}

// Destroying the controller detaches the controls through releaseAction, which comes back into
// disconnectControls and needs ui_ and this tab intact.
FocusLimiterTab::~FocusLimiterTab() {
    // The controller says goodbye while the controls still exist.
    controller_.reset();
}

// Compares contents, not addresses. A slider's or unknown identifier gives null, which the
// adapter's setters skip.
QAbstractButton* FocusLimiterTab::button(std::string_view identifier) const {
    using C = FocusLimiterViewController;
    if (identifier == C::limit1Range) return ui_->radioFocusLimit1Range;
    if (identifier == C::limit1Segment) return ui_->radioFocusLimit1Segment;
    if (identifier == C::limit2Range) return ui_->radioFocusLimit2Range;
    if (identifier == C::limit2Segment) return ui_->radioFocusLimit2Segment;
    return nullptr;
}

QSlider* FocusLimiterTab::slider(std::string_view identifier) const {
    using C = FocusLimiterViewController;
    if (identifier == C::limit1Near) return ui_->sliderFocusLimit1Near;
    if (identifier == C::limit1Far) return ui_->sliderFocusLimit1Far;
    if (identifier == C::limit2Near) return ui_->sliderFocusLimit2Near;
    if (identifier == C::limit2Far) return ui_->sliderFocusLimit2Far;
    return nullptr;
}

QWidget* FocusLimiterTab::control(std::string_view identifier) const {
    if (QAbstractButton* b = button(identifier)) return b;
    return slider(identifier);
}

// Limiters count from 1 here, while the controller's array counts from 0; a number other than 1
// selects the second view, so passing an index 0 would reach the wrong one.
FocusLimitView* FocusLimiterTab::limitView(int limiter) const {
    return limiter == 1 ? ui_->focusLimitView1 : ui_->focusLimitView2;
}

void FocusLimiterTab::showSwitchPosition(int limiter, const QString& pictureName, const QString& title) {
    QLabel* icon = limiter == 1 ? ui_->focusLimitIcon1 : ui_->focusLimitIcon2;
    QLabel* titleLabel = limiter == 1 ? ui_->focusLimitSwPos1Title : ui_->focusLimitSwPos2Title;
    // The name becomes a resource path, such as :/images/MiddleFocusLimitSwitch.png; an unknown
    // name gives a null pixmap and thus no icon.
    icon->setPixmap(QPixmap(QStringLiteral(":/images/%1.png").arg(pictureName)));
    icon->setProperty("pictureName", pictureName);  // which picture, for tests and accessibility
    icon->setAccessibleName(title);
    titleLabel->setText(title);
}

// Some keys, such as focusLimit1Range, are spelled like control identifiers but are looked up
// separately. A key added here belongs in the controller's textKeys() too.
void FocusLimiterTab::showTexts() {
    ui_->groupFocusLimit1->setTitle(localized("focusLimit1"));
    ui_->radioFocusLimit1Range->setText(localized("focusLimit1Range"));
    ui_->radioFocusLimit1Segment->setText(localized("focusLimit1Segment"));
    ui_->labelFocusLimit1Short->setText(localized("focusLimit1Short"));
    ui_->labelFocusLimit1Long->setText(localized("focusLimit1Long"));
    ui_->groupFocusLimit2->setTitle(localized("focusLimit2"));
    ui_->radioFocusLimit2Range->setText(localized("focusLimit2Range"));
    ui_->radioFocusLimit2Segment->setText(localized("focusLimit2Segment"));
    ui_->labelFocusLimit2Short->setText(localized("focusLimit2Short"));
    ui_->labelFocusLimit2Long->setText(localized("focusLimit2Long"));
}

// The sliders' positions line up with the scale of the view above them: the
// handle's centre at the first position sits on the scale's start.
void FocusLimiterTab::alignSlidersWithScale() {
    QStyleOptionSlider option;
    option.initFrom(ui_->sliderFocusLimit1Near);
    option.orientation = Qt::Horizontal;
    // A slider's handle centre travels the slider's width less one handle length, and that length
    // depends on the style. One slider is measured for all four.
    const int handle = style()->pixelMetric(QStyle::PM_SliderLength, &option, ui_->sliderFocusLimit1Near);
    const FocusWindowView& view = *ui_->focusLimitView1;
    // Uses the minimum width, as the layout has not yet sized the view. For a minimum width of
    // 472, the scale starts at (472 - 392) * 0.5 + 40 = 80 and is 472 - 160 = 312 wide.
    const int scaleStart = static_cast<int>((view.minimumWidth() - FocusWindowView::imageWidth) * 0.5 +
                                            FocusWindowView::focusIndicatorImageInsets);
    const int scaleWidth = view.minimumWidth() - 2 * scaleStart;
    // With a handle of 20 the label takes 80 - 10 = 70, so a slider directly beside it has its
    // first handle centre at 80. A longer text widens all four labels alike, keeping the sliders
    // in line with one another.
    int labelWidth = scaleStart - handle / 2;
    for (QLabel* label : {ui_->labelFocusLimit1Short, ui_->labelFocusLimit1Long, ui_->labelFocusLimit2Short,
                          ui_->labelFocusLimit2Long}) {
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    for (QLabel* label : {ui_->labelFocusLimit1Short, ui_->labelFocusLimit1Long, ui_->labelFocusLimit2Short,
                          ui_->labelFocusLimit2Long}) {
        label->setFixedWidth(labelWidth);
    }
    for (QSlider* s : {ui_->sliderFocusLimit1Near, ui_->sliderFocusLimit1Far, ui_->sliderFocusLimit2Near,
                       ui_->sliderFocusLimit2Far}) {
        // The extra handle length leaves the centre exactly scaleWidth to travel: 332 - 20 = 312
        // in the example.
        s->setFixedWidth(scaleWidth + handle);
    }
}

void FocusLimiterTab::connectControls() {
    using C = FocusLimiterViewController;
    const auto onClick = [this](QAbstractButton* b, std::string_view id) {
        // The clicked signal comes from user activation, not from setChecked, and also when the
        // radio is already on. Capturing id by value is enough, as the identifiers are static
        // constants.
        connect(b, &QAbstractButton::clicked, this, [this, id] { controller_->changeFocusLimitMode(id); });
    };
    onClick(ui_->radioFocusLimit1Range, C::limit1Range);
    onClick(ui_->radioFocusLimit1Segment, C::limit1Segment);
    onClick(ui_->radioFocusLimit2Range, C::limit2Range);
    onClick(ui_->radioFocusLimit2Segment, C::limit2Segment);
    const auto onMove = [this](QSlider* s, std::string_view id) {
        // Unlike clicked, valueChanged also follows a setValue from code, so code that moves these
        // sliders for display has to block their signals.
        connect(s, &QSlider::valueChanged, this, [this, id](int value) { controller_->changeSliderValue(id, value); });
    };
    onMove(ui_->sliderFocusLimit1Near, C::limit1Near);
    onMove(ui_->sliderFocusLimit1Far, C::limit1Far);
    onMove(ui_->sliderFocusLimit2Near, C::limit2Near);
    onMove(ui_->sliderFocusLimit2Far, C::limit2Far);
}

void FocusLimiterTab::disconnectControls() {
    for (QObject* c : std::initializer_list<QObject*>{
             ui_->radioFocusLimit1Range, ui_->radioFocusLimit1Segment, ui_->sliderFocusLimit1Near,
             ui_->sliderFocusLimit1Far, ui_->radioFocusLimit2Range, ui_->radioFocusLimit2Segment,
             ui_->sliderFocusLimit2Near, ui_->sliderFocusLimit2Far}) {
        // Removes whatever connections lead from the control to this tab, which covers the lambdas
        // because they were connected with the tab as context. Connections to other receivers
        // stay, and a repeated call is harmless.
        c->disconnect(this);
    }
}

}  // namespace varnix
