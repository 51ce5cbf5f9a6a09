// Not a widget (a QObject): the application delegate, with the menu commands'
// answers and the three broadcast flags.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/observable_bool.h"
#include "shell/localization.h"

namespace varnix {

// Opens an address or a local document in the system's viewer; false when it could not.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener systemUrlOpener();

// The application delegate: the menu texts, the two help addresses, the three
// broadcast flags, and the answers to quitting. One exists per run; every other
// part reaches it through shared().
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The delegate of this run, or none. Safe to call from any thread.
    static AppDelegate* shared();

    // Menu texts, looked up once at creation. Quit keeps the key of the
    // application menu it came from; it stands in the File menu here.
    const QString menuFileItemText = localized("menuFileItem");
    const QString menuOpenText = localized("menuOpen");
    const QString menuSaveAsText = localized("menuSaveAs");
    const QString menuFactoryText = localized("menuFactory");
    const QString menuAppItemQuitText = localized("menuAppItemQuit");
    const QString menuEditItemText = localized("menuEditItem");
    const QString menuViewItemText = localized("menuViewItem");
    const QString menuFocusAdjustmentText = localized("menuFocusAdjustment");
    const QString menuFocusLimitText = localized("menuFocusLimit");
    const QString menuCustomText = localized("menuCustom");
    const QString menuHelpItemText = localized("menuHelpItem");
    const QString menuHelpItemAboutText = localized("menuHelpItemAbout");
    const QString menuHelpItemDownloadSiteText = localized("menuHelpItemDownloadSite");
    const QString menuHelpItemManualText = localized("menuHelpItemManual");
    const QString menuHelpItemUserInformationText = localized("menuHelpItemUserInformation");

    // Broadcast flags: assigned on the main thread only (use the functions below),
    // every assignment notifies, also one that does not change the value.
    platform::ObservableBool connected{false};
    platform::ObservableBool write{false};
    platform::ObservableBool control{false};

    const QString downloadUrlText = localized("downloadUrl");
    const QString manualUrlText = localized("manualUrl");

    // From any thread. On the main thread the observers have run when these return;
    // on any other thread the work hops through the global queue to the main queue
    // and the caller does not wait. Without a delegate nothing happens.
    static void assignConnected(bool value);
    static void pulseWrite();
    static void pulseControl();

    // Launch and termination.
    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Closes every window and cancels the termination (false); the process ends
    // once the worker thread has wound down. Refused while an update window is open.
    bool applicationShouldTerminate();

    // Help menu.
    void openHelpFile();
    void openDownloadURL();
    void aboutApplication();
    void openUserInformation();

    // A help address is opened only when it is a valid http or https URL.
    static std::optional<QUrl> helpAddress(const QString& text);

    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }
    const UrlOpener& urlOpener() const { return opener_; }

private:
    void openHelpAddress(const QString& text);

    UrlOpener opener_;
};

}  // namespace varnix
