#pragma once

// The whole application in the test's process, against the simulated adapter
// and the loopback server with the demo content: the real delegate, main window,
// start-up and lens screens, worker thread, serial link, HTTP client and update
// windows, built as runApplication builds them, on the test's QApplication.
//
//     demo::AppSession app;                 // adapter, server, data folder, short waits
//     app.start();                          // delegate and main window, as at program start
//     ASSERT_TRUE(app.waitForLensScreen());
//     app.typeIntoCell(0, 1, "5");
//     app.click("btnApplySettings");        // the confirmation is answered with OK
//     ASSERT_TRUE(app.waitForAlert(DialogId::dialogSetAdjustDataComplete));
//
// Needs a QApplication on the calling thread (the session binds the main queue
// to its event loop, as runApplication does). The worker thread and the serial
// link are process-wide, so one session per process (each test case runs in a
// process of its own). Main thread only. Closing the main window ends the
// process for real (exit code 0): run that in a child, e.g. under a death test.

#include <QString>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/lens_adjust_data.h"
#include "platform/timing.h"
#include "screens/file_chooser.h"
#include "shell/dialog_id.h"
#include "tests/demo/demo_content.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_folder.h"

namespace varnix {
class AppDelegate;
class MainWindowController;
class ScopedMainQueueOnQt;
namespace testsupport {
class AlertRecorder;
}
}  // namespace varnix

namespace varnix::demo {

using namespace std::chrono_literals;

struct AppSessionOptions {
    DemoVersions versions;
    bool linePacing = false;       // the simulator paces its line at 115200 baud
    bool serverReachable = true;   // false: the program is pointed at a closed loopback port
    bool lensMounted = true;
    bool shortTiming = true;       // every wait of the timing record shortened
};

// The waits of a session: the designed ones scaled down, with room for downloads.
platform::Timing sessionTiming();

// File dialog answers in order; an empty script answers "cancelled". Shared by
// every lens screen of the session.
class FileChoiceScript {
public:
    void chooseToOpen(const std::string& path);
    void chooseToSave(const std::string& path);
    void cancelNext();  // the next dialog of either kind is cancelled
    FileChoice next(bool save);
    int opened() const;  // dialogs shown so far
private:
    struct Entry {
        bool save;
        FileChoice choice;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    int shown_ = 0;
};

class AppSession {
public:
    explicit AppSession(AppSessionOptions options = {});
    // Winds the worker thread down without ending the process, then closes the windows.
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Builds the delegate and the main window (the program's start); once only.
    void start();

    // ---- The parts
    sim::SimulatedAdapter& adapter() { return *adapter_; }
    testsupport::HttpTestServer& server() { return server_; }
    const std::string& dataHome() const { return dataHome_.path(); }
    std::string lensFolder() const;  // "<data home>/Ostrel/lens" as the program names it
    AppDelegate& delegate();
    MainWindowController& window();
    testsupport::AlertRecorder& alerts();
    FileChoiceScript& files() { return *files_; }

    // Writes the server's lens files into the local lens folder, as an earlier
    // run with the server reachable would have left them.
    void seedLensFolderFromServer();

    // ---- Screens
    QWidget* shownScreen() const;  // the main window's connectViewController(), or none
    bool startupScreenShown() const;
    bool lensScreenShown() const;
    // The lens screen shown and its first reading done (the lens polled again).
    bool waitForLensScreen(std::chrono::milliseconds limit = 10s);
    bool waitForStartupScreen(std::chrono::milliseconds limit = 10s);
    // Pumps Qt's events and the main queue until `done` holds.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);
    void pumpFor(std::chrono::milliseconds span);
    // Waits for the worker thread to be back at polling the lens (a command ended).
    bool waitForLensPolling(std::chrono::milliseconds limit = 10s);

    // ---- Widgets (searched in the main window, then in every top-level window)
    template <class T = QWidget>
    T* find(const QString& objectName) const {
        return qobject_cast<T*>(findWidget(objectName));
    }
    QWidget* findWidget(const QString& objectName) const;
    QString textOf(const QString& objectName) const;  // a label's, field's or button's text
    bool click(const QString& objectName);            // a button (enabled and visible)
    // Opens the focus table's cell (press and release on its field), types `text`, confirms with Return.
    bool typeIntoCell(int column, int row, const QString& text);
    // Moves the cell's slider to `units` whole steps as a drag would end.
    bool slideCell(int column, int row, int units);
    bool setSlider(const QString& objectName, int value);
    // Shows a tab of the lens screen by its segment button ("tabFocusAdjustment", "tabLimiter",
    // "tabMiscellaneous").
    bool showTab(const QString& tabButton);

    // ---- Update windows
    int updateWindowsShown() const;  // how many were shown since start()
    int updateWindowsShownOverTheMainWindow() const;  // ... of them with the main window as parent
    bool updateWindowOpen() const;   // one is open now (closing and quitting are refused)

    // ---- Alerts (answered by the recorder: OK / Yes unless told otherwise)
    void answerNegative(DialogId id);
    std::vector<DialogId> alertIds() const;
    bool alertShown(DialogId id) const;
    bool waitForAlert(DialogId id, std::chrono::milliseconds limit = 10s);

    // ---- The device
    LensAdjustData storedSettings() const;  // what the simulated lens stores, decoded
    std::vector<std::uint8_t> functionsReceived() const;
    std::size_t packetsReceived(FunctionNumber function) const;

private:
    AppSessionOptions options_;
    std::optional<platform::ScopedTiming> timing_;
    testsupport::TempFolder dataHome_;
    std::optional<std::string> previousDataHome_;
    std::unique_ptr<sim::SimulatedAdapter> adapter_;
    testsupport::HttpTestServer server_;
    std::shared_ptr<FileChoiceScript> files_ = std::make_shared<FileChoiceScript>();
    std::unique_ptr<ScopedMainQueueOnQt> mainQueueOnQt_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<testsupport::AlertRecorder> alerts_;
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<QObject> updateWindowWatch_;
};

}  // namespace varnix::demo
