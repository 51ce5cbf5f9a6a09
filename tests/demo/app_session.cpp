/*
 * Hosts the whole application inside one test process and lets a test act as its user. The
 * constructor sets up the simulated adapter, the filled server and a private data folder, and
 * redirects the process-wide serial and network settings to them; start() then builds the delegate
 * and main window on top. Actions find widgets by object name and refuse those that are disabled
 * or hidden, while the waits pump events until a condition holds or time runs out. File dialogs
 * draw their answers from one shared script. The destructor undoes it all in order: worker first,
 * then windows, then the redirected settings.
 */
#include "tests/demo/app_session.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "adjustment/file_io.h"
#include "device/comm_data_format.h"
#include "device/usb_serial_interface.h"
#include "device/usb_serial_thread.h"
#include "screens/application_screens.h"
#include "screens/focus_adjustment_tab.h"
#include "screens/lens_screen_widget.h"
#include "firmware/ui/update_window.h"
#include "server/network_interface.h"
#include "firmware/ui/update_window_registry.h"
#include "shell/app_delegate.h"
#include "shell/application.h"
#include "shell/initial_screen.h"
#include "shell/main_queue_binding.h"
#include "shell/main_window_controller.h"
#include "tests/screens/lens_screen_test_support.h"
#include "tests/support/fast_timing.h"

namespace varnix::demo {
namespace {

// A loopback port nothing listens on: bound for a moment, then released.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 9;  // discard: nothing listens there on a test machine
    // The zeroed address leaves sin_port at 0, so bind() picks a free port and getsockname() reads
    // back which one. The socket never listens, and if either call fails the result stays 9.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 9;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// The dialogs of one lens screen, answered from the session's script.
class ScriptedChooser : public AdjustFileChooser {
public:
    explicit ScriptedChooser(std::shared_ptr<FileChoiceScript> script) : script_(std::move(script)) {}
    FileChoice chooseFileToOpen() override { return script_->next(false); }
    FileChoice chooseFileToSave() override { return script_->next(true); }

private:
    // Shared with the session, so choosers made for different screens take their answers from one
    // queue, in the order the dialogs open.
    std::shared_ptr<FileChoiceScript> script_;
};

// Takes the worker thread's reports once the session winds down, so that no
// screen ends the process.
class QuietDelegate : public UsbSerialThreadDelegate {
public:
    void stateTransiton() override {}
    void usbThreadStateChanged(ApplicationState, UsbThreadErrorCode, const std::optional<CommDataFormat>&) override {}
};

// Counts the update windows as they are shown.
class UpdateWindowWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, this filter sees the events of other objects too, so the
        // cast picks out the update windows. It counts Show events, not windows: one that is
        // hidden and shown again counts twice. Returning false lets the event go on to its
        // receiver.
        if (auto* window = qobject_cast<UpdateWindow*>(watched); window != nullptr && event->type() == QEvent::Show) {
            ++shown;
            owners.push_back(window->parentWidget());
        }
        return false;
    }
    int shown = 0;
    std::vector<const QWidget*> owners;  // each shown window's parent, compared only
};

void sendMouse(QWidget* widget, QEvent::Type type) {
    const QPointF at(4.0, 4.0);
    // The last button argument is the state after the event, so a release reports no button held
    // while a press reports the left one.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void sendKey(QWidget* widget, int key) {
    // sendEvent() delivers before it returns, which is why both events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

}  // namespace

platform::Timing sessionTiming() {
    platform::Timing t = testsupport::fastTiming();
    t.downloadIdleTimeout = 2s;
    return t;
}

// ---- FileChoiceScript

void FileChoiceScript::chooseToOpen(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.push_back({false, FileChoice::chosen(QUrl::fromLocalFile(QString::fromStdString(path)))});
}

void FileChoiceScript::chooseToSave(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.push_back({true, FileChoice::chosen(QUrl::fromLocalFile(QString::fromStdString(path)))});
}

void FileChoiceScript::cancelNext() {
    std::lock_guard lock(mutex_);
    // The false here has no effect: next() compares the kind of dialog only for accepted choices,
    // so a cancel fits an open and a save dialog alike.
    entries_.push_back({false, FileChoice::cancelled()});
}

FileChoice FileChoiceScript::next(bool save) {
    std::lock_guard lock(mutex_);
    // Counted before the script is looked at, so dialogs that find it empty are included in
    // opened().
    ++shown_;
    if (entries_.empty()) return FileChoice::cancelled();
    Entry entry = entries_.front();
    // The entry is used up even when its kind does not match. With a save choice queued first and
    // an open choice second, an open dialog is cancelled and the next open dialog gets the second
    // entry.
    entries_.pop_front();
    // A choice scripted for the other kind of dialog is a mistake of the test: cancel.
    if (entry.choice.accepted && entry.save != save) return FileChoice::cancelled();
    return entry.choice;
}

int FileChoiceScript::opened() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

// ---- AppSession

AppSession::AppSession(AppSessionOptions options) : options_(std::move(options)) {
    // Made before the other parts are set up, and released only after the destructor's body has
    // run, so the short waits also cover the winding down.
    if (options_.shortTiming) timing_.emplace(sessionTiming());
    // The program's downloaded copies go to this session's folder.
    if (const char* previous = std::getenv("XDG_DATA_HOME")) previousDataHome_ = previous;
    // The old value has been copied into a string by now, because setenv() may invalidate the
    // pointer that getenv() returned. An empty optional means the variable was not set at all.
    setenv("XDG_DATA_HOME", dataHome_.path().c_str(), 1);

    sim::SimulatedAdapterOptions simOptions;
    simOptions.linePacing = options_.linePacing;
    adapter_ = std::make_unique<sim::SimulatedAdapter>(simOptions);
    prepareAdapter(*adapter_, options_.versions);
    // Must follow prepareAdapter(), which mounts the lens itself and would overwrite a false given
    // in the options.
    adapter_->setLensMounted(options_.lensMounted);
    fillServer(server_, options_.versions);

    UsbSerialInterface::shared().setDeviceRoots(adapter_->sysfsRoot(), adapter_->devRoot());
    // The server is filled and kept even when it is to look unreachable; only the port given to
    // the program changes. seedLensFolderFromServer() can therefore still copy from its folder.
    const int port = options_.serverReachable ? server_.port() : closedLoopbackPort();
    NetworkInterface::useServerForTesting(ServerAddress{"http", server_.host(), port});
    alerts_ = std::make_unique<testsupport::AlertRecorder>(UsbSerialThread::shared(),
                                                           std::weak_ptr<LensScreenController>());
}

AppSession::~AppSession() {
    auto& worker = UsbSerialThread::shared();
    if (worker.isExecuting()) {
        // The delegate is replaced before termination is requested, so the reports that follow no
        // longer reach the application's own delegate.
        worker.setDelegate(std::make_shared<QuietDelegate>());
        if (!adapter_->isPlugged()) adapter_->replug();
        worker.setAppNewState(ApplicationState::terminate);
        // Waiting here by pumping, rather than going straight to join(), lets work queued for the
        // main thread run while the worker finishes.
        pumpUntil([&] { return !worker.isExecuting(); }, 10s);
    }
    worker.join();
    UsbSerialInterface::shared().portClose();
    // Alert hand-offs and downloads still under way end before their parts go.
    pumpUntil([] { return platform::globalQueue().runningCount() == 0; }, 5s);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The main window is left out because closing it ends the process; it is destroyed below
        // instead. The short pump after the loop lets events posted by the closing run while the
        // main window still exists.
        if (top != window_.get()) top->close();
    }
    pumpFor(5ms);
    window_.reset();
    // Null when start() was never called, as a session may be built and dropped without showing
    // anything.
    if (updateWindowWatch_) qApp->removeEventFilter(updateWindowWatch_.get());
    updateWindowWatch_.reset();
    alerts_.reset();
    delegate_.reset();
    // start() creates the queue binding before the delegate and window, so it goes after both.
    mainQueueOnQt_.reset();
    UsbSerialInterface::shared().setDeviceRoots("/sys", "/dev");
    // A variable that was unset before is removed again, not left behind as an empty string.
    if (previousDataHome_) {
        setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

void AppSession::start() {
    if (window_) return;
    // As runApplication does it, on the test's QApplication.
    mainQueueOnQt_ = std::make_unique<ScopedMainQueueOnQt>();
    testsupport::useEnglishTable();
    delegate_ = std::make_unique<AppDelegate>();
    updateWindowWatch_ = std::make_unique<UpdateWindowWatch>();
    // In place before launching finishes, so an update window opened during start-up is counted
    // too.
    qApp->installEventFilter(updateWindowWatch_.get());
    delegate_->applicationDidFinishLaunching();
    // The factory captures its own reference to the script instead of the session, so the choosers
    // do not depend on the session object.
    const auto script = files_;
    window_ = std::make_unique<MainWindowController>(
        applicationScreens([script](QWidget*) -> std::unique_ptr<AdjustFileChooser> {
            return std::make_unique<ScriptedChooser>(script);
        }),
        applicationTerminateRequest());
    window_->windowDidLoad();
    window_->show();
}

std::string AppSession::lensFolder() const {
    const auto folder = FileIO().lensDirectory();
    return folder.path.value_or(std::string());
}

AppDelegate& AppSession::delegate() { return *delegate_; }
MainWindowController& AppSession::window() { return *window_; }
testsupport::AlertRecorder& AppSession::alerts() { return *alerts_; }

void AppSession::seedLensFolderFromServer() {
    const std::filesystem::path source = server_.root() / "lens";
    const std::string target = lensFolder();
    std::filesystem::create_directories(target);
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        if (entry.is_regular_file()) {
            std::filesystem::copy_file(entry.path(), std::filesystem::path(target) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
}

// ---- Screens

QWidget* AppSession::shownScreen() const { return window_ ? window_->connectViewController() : nullptr; }

bool AppSession::startupScreenShown() const {
    return qobject_cast<const InitialScreen*>(shownScreen()) != nullptr;
}

bool AppSession::lensScreenShown() const {
    return qobject_cast<const LensScreenWidget*>(shownScreen()) != nullptr;
}

bool AppSession::waitForLensScreen(std::chrono::milliseconds limit) {
    // The two waits run one after the other, each with the full limit, so the default of 10s can
    // take up to 20s. lensScreenShown() is false without a window, which keeps isFading() from
    // being called on a null pointer.
    return pumpUntil([this] { return lensScreenShown() && !window_->isFading(); }, limit) &&
           waitForLensPolling(limit);
}

bool AppSession::waitForStartupScreen(std::chrono::milliseconds limit) {
    return pumpUntil([this] { return startupScreenShown() && !window_->isFading(); }, limit);
}

bool AppSession::waitForLensPolling(std::chrono::milliseconds limit) {
    return pumpUntil([] { return UsbSerialThread::shared().appNewState() == ApplicationState::lensInfo; }, limit);
}

bool AppSession::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testsupport::pumpUntil(done, limit);
}

void AppSession::pumpFor(std::chrono::milliseconds span) { testsupport::pumpFor(span); }

// ---- Widgets

QWidget* AppSession::findWidget(const QString& objectName) const {
    if (window_) {
        // The main window's children win when another window holds a widget of the same name. The
        // loop below also compares the names of the top-level windows themselves, which
        // findChild() does not do.
        if (auto* found = window_->findChild<QWidget*>(objectName)) return found;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == objectName) return top;
        if (auto* found = top->findChild<QWidget*>(objectName)) return found;
    }
    return nullptr;
}

QString AppSession::textOf(const QString& objectName) const {
    QWidget* widget = findWidget(objectName);
    // qobject_cast gives null for a null pointer, so a widget that does not exist and one of
    // another type both end in the empty string.
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return {};
}

bool AppSession::click(const QString& objectName) {
    auto* button = find<QAbstractButton>(objectName);
    // QAbstractButton::click() would also work on a hidden button and would silently ignore a
    // disabled one, so both cases are reported as false here.
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
    button->click();
    return true;
}

bool AppSession::typeIntoCell(int column, int row, const QString& text) {
    auto* field = find<QLineEdit>(QStringLiteral("field_%1_%2").arg(column).arg(row));
    if (field == nullptr || !field->isEnabled() || !field->isVisible()) return false;
    sendMouse(field, QEvent::MouseButtonPress);
    sendMouse(field, QEvent::MouseButtonRelease);
    // Checked only after the click, since the click is what opens the cell for typing. A field
    // that is still read-only did not open.
    if (field->isReadOnly()) return false;
    field->setText(text);
    sendKey(field, Qt::Key_Return);
    return true;
}

bool AppSession::slideCell(int column, int row, int units) {
    return setSlider(QStringLiteral("slider_%1_%2").arg(column).arg(row), units * FocusAdjustmentTab::sliderScale);
}

bool AppSession::setSlider(const QString& objectName, int value) {
    auto* slider = find<QSlider>(objectName);
    if (slider == nullptr || !slider->isEnabled() || !slider->isVisible()) return false;
    // As a drag: pressed, moved, released.
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
    // QSlider clamps to its range: on a slider from 0 to 10, asking for 12 leaves 10 and gives
    // false.
    return slider->value() == value;
}

bool AppSession::showTab(const QString& tabButton) {
    if (!click(tabButton)) return false;
    pumpFor(5ms);
    return true;
}

// ---- Update windows

int AppSession::updateWindowsShown() const {
    // The header holds the watch as a plain QObject because its class is local to this file.
    // start() stores nothing else there, which makes the static_cast valid.
    const auto* watch = static_cast<const UpdateWindowWatch*>(updateWindowWatch_.get());
    return watch != nullptr ? watch->shown : 0;
}

int AppSession::updateWindowsShownOverTheMainWindow() const {
    const auto* watch = static_cast<const UpdateWindowWatch*>(updateWindowWatch_.get());
    if (watch == nullptr) return 0;
    return static_cast<int>(std::count(watch->owners.begin(), watch->owners.end(), window_.get()));
}

bool AppSession::updateWindowOpen() const { return UpdateWindowRegistry::isAnyOpen(); }

// ---- Alerts

void AppSession::answerNegative(DialogId id) { alerts_->setNegativeFor(id); }

std::vector<DialogId> AppSession::alertIds() const { return alerts_ ? alerts_->ids() : std::vector<DialogId>{}; }

bool AppSession::alertShown(DialogId id) const {
    const auto ids = alertIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool AppSession::waitForAlert(DialogId id, std::chrono::milliseconds limit) {
    // An alert already in the recorder's list satisfies the wait, so this cannot tell a second
    // showing of the same id from the first.
    return pumpUntil([&] { return alertShown(id); }, limit);
}

// ---- The device

LensAdjustData AppSession::storedSettings() const {
    CommDataFormat packet;
    packet.data = adapter_->adjustData();
    // Bytes that do not decode come back as a default LensAdjustData, which a caller cannot tell
    // from stored settings with the same values.
    return packet.toLensAdjustData().value_or(LensAdjustData{});
}

std::vector<std::uint8_t> AppSession::functionsReceived() const { return adapter_->functionsReceived(); }

std::size_t AppSession::packetsReceived(FunctionNumber function) const {
    const auto functions = adapter_->functionsReceived();
    return static_cast<std::size_t>(std::count(functions.begin(), functions.end(), raw(function)));
}

}  // namespace varnix::demo
