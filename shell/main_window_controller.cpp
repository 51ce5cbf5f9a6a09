/*
 * Runs the main window: it swaps screens with a cross-fade, takes on the new screen's height and
 * passes menu commands to the screen. A change of the delegate's connected flag arrives in
 * observeConnected, which picks the screen; changeViewController builds it and starts the fade,
 * and fadeCompleted makes it the shown one. windowDidLoad has to follow construction, as it
 * registers the observer and brings up the first screen. stopObserving ends the registration on
 * close or destruction.
 */
#include "shell/main_window_controller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "platform/debug_log.h"
#include "platform/timing.h"
#include "shell/alert_presenter.h"
#include "shell/app_delegate.h"
#include "shell/lens_screen_commands.h"
#include "shell/menu_bar.h"
#include "firmware/ui/update_window_registry.h"

namespace varnix {
namespace {

// Holds the shown screen; once no fade runs, the screen fills it and follows its size.
class ScreenHostWidget : public QWidget {
public:
    explicit ScreenHostWidget(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("contentView")); }
    void setFilling(QWidget* screen) { filling_ = screen; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (filling_) {
            filling_->setGeometry(rect());
        }
    }

private:
    // Turns null by itself when the screen is deleted, so a later resize does not touch a dead
    // widget.
    QPointer<QWidget> filling_;
};

QGraphicsOpacityEffect* opacityOf(QWidget* view) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())) {
        return effect;
    }
    // fadeCompleted removes a screen's effect, so a screen about to fade out gets a new one here,
    // starting fully opaque. The view takes ownership of it.
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(1.0);
    view->setGraphicsEffect(effect);
    return effect;
}

QPropertyAnimation* fadeTo(QWidget* view, qreal target, int durationMs, QObject* parent) {
    // No start value is set, so the animation begins at the view's current opacity: 1 for a
    // settled screen, 0 for a new one.
    auto* animation = new QPropertyAnimation(opacityOf(view), "opacity", parent);
    animation->setEndValue(target);
    animation->setDuration(durationMs);
    return animation;
}

QSize loadedSize(const QWidget& view) {
    // WA_Resized tells that the screen was given an explicit size. Otherwise the size hint counts,
    // raised to at least 1 by 1, since a widget without a layout hints (-1, -1).
    if (view.testAttribute(Qt::WA_Resized)) {
        return view.size();
    }
    return view.sizeHint().expandedTo(QSize(1, 1));
}

}  // namespace

MainWindowController::MainWindowController(ScreenFactories factories, TerminateRequest terminate, QWidget* parent)
    : QMainWindow(parent), factories_(std::move(factories)), terminate_(std::move(terminate)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QApplication::applicationName());
    setCentralWidget(new ScreenHostWidget(this));
}

MainWindowController::~MainWindowController() {
    // Stopping in mid-fade does not emit finished, so the swap handler does not run on a window
    // being destroyed.
    if (fade_) {
        fade_->stop();
    }
    stopObserving();
}

void MainWindowController::windowDidLoad() {
    AppDelegate* delegate = AppDelegate::shared();
    installMenuBar(*this, delegate);
    // Alerts, the progress panel and the About window open over this window.
    setDialogParentWindow(this);
    resize(windowWidth, height());
    // Registration comes before the first screen is made, because making it can start the work
    // that later sets connected. Without a delegate the window still shows the initial screen but
    // follows no flag.
    if (delegate != nullptr) {
        observedDelegate_ = delegate;
        registration_ = delegate->connected.addObserver(
            &observerContext_, [this](bool value, platform::ObservableBool::Context context) {
                observeConnected(value, context);
            });
    }
    changeViewController(ViewControllerIdentifier::initial);
}

void MainWindowController::stopObserving() {
    if (registration_ && observedDelegate_) {
        observedDelegate_->connected.removeObserver(*registration_);
    }
    // Resetting makes a second call harmless; closeEvent and the destructor both call this.
    registration_.reset();
}

void MainWindowController::observeConnected(bool newValue, platform::ObservableBool::Context context) {
    // The address of observerContext_ marks this window's own registration; notices with another
    // context are ignored.
    if (context != &observerContext_) {
        return;
    }
    changeViewController(newValue ? ViewControllerIdentifier::connect : ViewControllerIdentifier::initial);
}

bool MainWindowController::isFading() const {
    return fade_ && fade_->state() == QAbstractAnimation::Running;
}

void MainWindowController::finishFade() {
    if (isFading()) {
        // Jumping to the end makes the group emit finished at once, so the old screens are
        // detached and fadeCompleted has run before this returns.
        fade_->setCurrentTime(fade_->totalDuration());
    }
}

void MainWindowController::changeViewController(ViewControllerIdentifier id) {
    const ScreenFactory& factory = id == ViewControllerIdentifier::initial ? factories_.initial : factories_.connect;
    auto* content = static_cast<ScreenHostWidget*>(contentView());
    if (!factory || content == nullptr) {
        return;
    }
    // Made before anything is changed, so a factory that returns null leaves the current screen in
    // place.
    std::unique_ptr<QWidget> screen = factory();
    if (!screen) {
        return;
    }
    // Measurements below need the window's layout in force, also before its first showing.
    if (QLayout* windowLayout = layout()) {
        windowLayout->activate();
    }
    // A fade still running would leave its new screen behind: complete it first,
    // so that every screen now in the content view is an old one.
    finishFade();
    QList<QPointer<QWidget>> oldViews;
    for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        oldViews.append(child);
    }
    // Until fadeCompleted no screen follows the content view, so the resize at the end does not
    // stretch the fading screens.
    content->setFilling(nullptr);

    const QSize loaded = loadedSize(*screen);
    QWidget* view = screen.release();  // owned by the content view from here on
    view->setParent(content);
    view->setGeometry(0, 0, content->width(), loaded.height());
    // Set before show, so the new screen does not flash up at full opacity.
    opacityOf(view)->setOpacity(0.0);
    view->show();
    view->raise();

    const int duration = static_cast<int>(platform::timing().screenFadeDuration.count());
    auto group = std::make_unique<QParallelAnimationGroup>();
    for (const auto& old : oldViews) {
        if (old) {
            group->addAnimation(fadeTo(old, 0.0, duration, group.get()));
        }
    }
    group->addAnimation(fadeTo(view, 1.0, duration, group.get()));
    QPointer<QWidget> newView = view;
    connect(group.get(), &QAbstractAnimation::finished, this, [this, oldViews, newView] {
        for (const auto& old : oldViews) {
            if (old) {
                old->hide();
                // Detaching keeps the old screen out of the next search for children, while its
                // deletion waits for the event loop.
                old->setParent(nullptr);
                old->deleteLater();
            }
        }
        fadeCompleted(newView);
    });
    // The assignment destroys the previous group, which finishFade has already brought to its end.
    fade_ = std::move(group);
    fade_->start();

    // The window keeps its width and its top edge and takes the new screen's height.
    const int around = height() - content->height();
    // For example, a window 500 high with a content view of 478 has 22 around it, so a screen of
    // 420 makes the window 442 high.
    resize(width(), around + loaded.height());
}

void MainWindowController::fadeCompleted(QWidget* newView) {
    // Null when the new screen was deleted before its fade ended.
    if (newView == nullptr) {
        return;
    }
    newView->setGraphicsEffect(nullptr);
    auto* content = static_cast<ScreenHostWidget*>(contentView());
    newView->setGeometry(content->rect());
    content->setFilling(newView);
    // Set when the fade is over, not when the change begins.
    shownScreen_ = newView;
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    // Ending the process now would cut a firmware transfer short.
    if (UpdateWindowRegistry::isAnyOpen()) {
        debugLog(logCategoryMain, "Close refused while a firmware update is running");
        event->ignore();
        UpdateWindowRegistry::bringOpenToFront();
        return;
    }
    // Done before terminating, so a flag change during shutdown builds no new screen.
    stopObserving();
    if (!terminateRequested_) {
        // Set before the call, so a further close event, even one raised from within terminate_,
        // does not request termination twice.
        terminateRequested_ = true;
        if (terminate_) {
            terminate_();
        }
    }
    QMainWindow::closeEvent(event);
}

namespace {

// Gives null for no screen and for one without these commands, such as the start-up screen; the
// menu actions below then do nothing.
LensScreenCommands* lensScreen(QWidget* shown) { return dynamic_cast<LensScreenCommands*>(shown); }

}  // namespace

void MainWindowController::showFocusAdjustment() {
    // Looked up on each call, as in the other commands, because a screen change deletes the old
    // screen and a kept pointer would dangle.
    if (auto* lens = lensScreen(connectViewController())) {
        lens->showSegment(LensTab::focusAdjustment);
    }
}

void MainWindowController::showFocusLimiter() {
    if (auto* lens = lensScreen(connectViewController())) {
        lens->showSegment(LensTab::focusLimiter);
    }
}

void MainWindowController::showMiscellaneous() {
    if (auto* lens = lensScreen(connectViewController())) {
        lens->showSegment(LensTab::miscellaneous);
    }
}

void MainWindowController::restoreToFactorySettings() {
    if (auto* lens = lensScreen(connectViewController())) {
        lens->btnPushFactory();
    }
}

void MainWindowController::openLensAdjustFile() {
    if (auto* lens = lensScreen(connectViewController())) {
        lens->btnPushLoadFile();
    }
}

void MainWindowController::saveLensAdjustFile() {
    if (auto* lens = lensScreen(connectViewController())) {
        lens->btnPushSaveFile();
    }
}

}  // namespace varnix
