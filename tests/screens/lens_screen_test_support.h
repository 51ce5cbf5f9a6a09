#pragma once

// Helpers of the lens screen's tests: a recording view and panel, a recorder of
// the alerts shown (with what the screen looked like at that moment), and a
// counter of the broadcast pulses.

#include <QApplication>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device/usb_serial_thread.h"
#include "screens/lens_screen_controller.h"
#include "screens/lens_screen_view.h"
#include "screens/lens_screen_widget.h"
#include "shell/alert_dialog.h"
#include "shell/app_delegate.h"
#include "shell_test_support.h"
#include "tests/support/recorder.h"

namespace varnix::testsupport {

// Empty tab pages: a write pulse then leaves LensAdjustData::working as the test set it.
inline LensTabFactories blankLensTabs() {
    const auto blank = []() -> std::unique_ptr<QWidget> { return std::make_unique<QWidget>(); };
    return LensTabFactories{blank, blank, blank};
}

// A panel whose modal run pumps the main queue and Qt's events until stopped.
class RecordingPanel : public LensScreenPanel {
public:
    void run(DialogViewId id) override {
        runs.push_back(id);
        if (stopPending_.exchange(false)) {
            return;
        }
        running = true;
        if (onRun) onRun(id);
        pumpUntil([this] { return stopPending_.load(); }, std::chrono::milliseconds(20000));
        stopPending_ = false;
        running = false;
    }
    void stop() override {
        stopAt_ = std::chrono::steady_clock::now();
        ++stops;
        stopPending_ = true;
    }
    std::chrono::steady_clock::time_point stopAt() const { return stopAt_.load(); }

    std::function<void(DialogViewId)> onRun;  // once the run has begun, inside it
    std::vector<DialogViewId> runs;  // main thread
    bool running = false;
    std::atomic<int> stops{0};

private:
    std::atomic<bool> stopPending_{false};
    std::atomic<std::chrono::steady_clock::time_point> stopAt_{};
};

class RecordingView : public LensScreenView {
public:
    void showTexts(const LensScreenTexts& t) override { texts = t; }
    void showHeader(const LensScreenHeader& h) override { header = h; }
    void setFirmwareVersionText(const QString& text) override { versionText = text; }
    void setSelectedSegment(LensTab segment) override { selected = raw(segment); }
    int selectedSegment() const override { return selected; }
    void selectTab(int index) override { tabs.push_back(index); }
    void releaseActions() override { released = true; }
    std::shared_ptr<LensScreenPanel> makeProgressPanel() override { return panel; }

    std::optional<LensScreenTexts> texts;
    std::optional<LensScreenHeader> header;
    QString versionText;
    int selected = 0;
    std::vector<int> tabs;
    bool released = false;
    std::shared_ptr<RecordingPanel> panel = std::make_shared<RecordingPanel>();
};

// One alert as the screen showed it.
struct ShownAlert {
    DialogId id;
    ApplicationState requested;
    bool isConnectView;
    bool waitNotAdhesion;
    std::chrono::steady_clock::time_point at;
    QString informativeText;
};

// Answers every alert (main thread) and records it: OK / Yes for the two-button
// alerts unless told otherwise, the only button for the others.
class AlertRecorder {
public:
    AlertRecorder(UsbSerialThread& thread, std::weak_ptr<LensScreenController> screen)
        : thread_(thread), screen_(std::move(screen)), responder_([this](const AlertDialog& alert) {
              return answer(alert);
          }) {}

    // The answer to the next two-button alerts: true presses the negative button.
    void setNegative(bool negative) { negative_ = negative; }
    void setNegativeFor(DialogId id) { negativeIds_.push_back(id); }

    std::vector<ShownAlert> shown() const { return shown_.snapshot(); }
    std::vector<DialogId> ids() const {
        std::vector<DialogId> out;
        for (const auto& a : shown()) out.push_back(a.id);
        return out;
    }

private:
    std::optional<int> answer(const AlertDialog& alert) {
        const DialogId id = *alert.dialogId();
        const auto screen = screen_.lock();
        shown_.record({id, thread_.appNewState(), screen && screen->isConnectView(), thread_.waitNotAdhesion(),
                       std::chrono::steady_clock::now(), alert.informativeText()});
        if (alert.addedButtons().size() < 2) {
            return 0;
        }
        const bool negative =
            negative_ || std::find(negativeIds_.begin(), negativeIds_.end(), id) != negativeIds_.end();
        return negative ? 0 : 1;
    }

    UsbSerialThread& thread_;
    std::weak_ptr<LensScreenController> screen_;
    Recorder<ShownAlert> shown_;
    bool negative_ = false;
    std::vector<DialogId> negativeIds_;
    ScopedAlertResponder responder_;
};

// Counts the write and control pulses (the value true) as a shown tab would see them.
class PulseCounter {
public:
    explicit PulseCounter(AppDelegate& delegate) : delegate_(delegate) {
        writeId_ = delegate.write.addObserver(&writeContext_, [this](bool value, platform::ObservableBool::Context) {
            if (value) ++writes;
        });
        controlId_ =
            delegate.control.addObserver(&controlContext_, [this](bool value, platform::ObservableBool::Context) {
                if (value) {
                    ++controls;
                    if (onControl) onControl();
                }
            });
    }
    ~PulseCounter() {
        delegate_.write.removeObserver(writeId_);
        delegate_.control.removeObserver(controlId_);
    }
    PulseCounter(const PulseCounter&) = delete;
    PulseCounter& operator=(const PulseCounter&) = delete;

    int writes = 0;  // main thread only: the flags are assigned there
    int controls = 0;
    std::function<void()> onControl;

private:
    AppDelegate& delegate_;
    int writeContext_ = 0;
    int controlContext_ = 0;
    platform::ObservableBool::Registration writeId_ = 0;
    platform::ObservableBool::Registration controlId_ = 0;
};

}  // namespace varnix::testsupport
