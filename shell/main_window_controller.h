// A widget (the main window), named as the design names it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/observable_bool.h"

class QParallelAnimationGroup;

namespace varnix {

class AppDelegate;

enum class ViewControllerIdentifier { initial, connect };

// Makes a fresh screen; a screen may return none when it cannot be made.
using ScreenFactory = std::function<std::unique_ptr<QWidget>()>;
struct ScreenFactories {
    ScreenFactory initial;  // the start-up and connection screen
    ScreenFactory connect;  // the lens screen
};

// Asks the USB worker thread to wind down; it ends the process when done.
using TerminateRequest = std::function<void()>;

// The application's main window: shows the start-up screen while the delegate's
// `connected` is false and the lens screen while it is true, a fresh screen on
// every notification, cross-fading from the old one.
class MainWindowController : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int windowWidth = 800;

    MainWindowController(ScreenFactories factories, TerminateRequest terminate, QWidget* parent = nullptr);
    ~MainWindowController() override;

    // Installs the menu bar, becomes the window the dialogs belong to, observes
    // `connected` of the shared delegate and shows the start-up screen.
    void windowDidLoad();

    // The shown screen: set when a swap's fade has completed; none before.
    QWidget* connectViewController() const { return shownScreen_; }
    // The view that holds the screens.
    QWidget* contentView() const { return centralWidget(); }

    void observeConnected(bool newValue, platform::ObservableBool::Context context);
    void changeViewController(ViewControllerIdentifier id);
    bool isFading() const;
    // Ends a running fade at once, as if it had completed.
    void finishFade();

    // File and View menus: forwarded to the lens screen while it is shown.
    void showFocusAdjustment();
    void showFocusLimiter();
    void showMiscellaneous();
    void restoreToFactorySettings();
    void openLensAdjustFile();
    void saveLensAdjustFile();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fadeCompleted(QWidget* newView);
    void stopObserving();

    ScreenFactories factories_;
    TerminateRequest terminate_;
    int observerContext_ = 0;  // the token of this window's observation of `connected`
    QPointer<AppDelegate> observedDelegate_;
    std::optional<platform::ObservableBool::Registration> registration_;
    QPointer<QWidget> shownScreen_;
    std::unique_ptr<QParallelAnimationGroup> fade_;
    bool terminateRequested_ = false;
};

}  // namespace varnix
