/*
 * Scripted answers wait in one queue per dialog, and both alert calls take theirs through
 * recordAlert, so a test sets up the script before it runs the command. Requests, alerts, pulses,
 * panel steps and label changes append short strings to one event list, which lets a test compare
 * their order across threads. The flags and counters are atomics; the containers and the label sit
 * behind one mutex, and the getters lock it and return copies. showDialogView runs the modal
 * panel, and hideDialogView ends that run.
 */
#pragma once

// A lens screen for the tests of its commands: it keeps the requested state and
// the processing error itself, answers alerts from a script, runs the real
// progress panel and records everything in the order it happened.

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/timing.h"
#include "screens/lens_screen_context.h"
#include "shell/progress_panel.h"

namespace varnix::testsupport {

// The last two fields tell from which thread the alert was asked for and by which of the two
// calls. An asynchronous alert has no reason, as showAlertAsync passes nullopt.
struct RecordedAlert {
    DialogId id;
    std::optional<QString> reason;
    bool onMainThread = false;
    bool async = false;
};

class FakeLensScreenContext : public LensScreenContext {
public:
    // On the main thread (the panel is a widget).
    FakeLensScreenContext() : panel_(std::make_unique<ProgressPanel>()) {}

    // ---- Script
    void answer(DialogId id, DialogResponse response) {
        // Answers to one dialog are used up in the order given: two calls with the same id serve
        // its first and second alert, and a third alert gets the default yes.
        std::lock_guard lock(mutex_);
        answers_[id].push_back(response);
    }
    // Leaves no entry in requests() or events(), so a test's starting state is not mixed up with
    // what the command asks for.
    void setRequested(ApplicationState state) { requested_ = state; }
    void setConnectView(bool value) { connectView_ = value; }

    // ---- What happened
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<RecordedAlert> alerts() const {
        std::lock_guard lock(mutex_);
        return alerts_;
    }
    std::vector<DialogId> alertIds() const {
        // No lock here: alerts() takes the mutex itself, and std::mutex must not be locked twice
        // by one thread. The loop runs over the returned copy.
        std::vector<DialogId> ids;
        for (const RecordedAlert& a : alerts()) ids.push_back(a.id);
        return ids;
    }
    std::vector<ApplicationState> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int writePulses() const { return writePulses_; }
    int controlPulses() const { return controlPulses_; }
    QString versionLabel() const {
        std::lock_guard lock(mutex_);
        return versionLabel_;
    }
    std::vector<LensFirmwareTarget> openedWindows() const {
        std::lock_guard lock(mutex_);
        return openedWindows_;
    }
    // Null before a window was asked for and again once the delegate has died; a returned pointer
    // keeps the delegate alive while the test holds it.
    std::shared_ptr<UpdateResultDelegate> windowDelegate() const {
        std::lock_guard lock(mutex_);
        return windowDelegate_.lock();
    }
    bool panelRunning() const { return panel_->isRunning(); }
    int panelRuns() const { return panelRuns_; }

    // ---- LensScreenContext
    ApplicationState requestedState() const override { return requested_; }
    void requestState(ApplicationState state) override {
        // Stored before the lock is taken, so another thread may read the new state a moment
        // before its entry shows up in requests().
        requested_ = state;
        std::lock_guard lock(mutex_);
        requests_.push_back(state);
        events_.push_back("request " + std::to_string(raw(state)));
    }
    ProcessingErrorType processingErr() const override { return processingErr_; }
    void setProcessingErr(ProcessingErrorType error) override { processingErr_ = error; }
    bool isConnectView() const override { return connectView_; }

    void applyReturnRule() override {
        // record and requestState each lock for themselves, so no lock may be held in this method.
        // The rule's own event stands before the request it leads to.
        record("return rule");
        switch (processingErr_.load()) {
        case ProcessingErrorType::none:
            requestState(ApplicationState::lensInfo);
            break;
        case ProcessingErrorType::lensDisconnected:
            // Cleared before the request, so a thread that sees the new state also finds
            // isConnectView() false.
            connectView_ = false;
            requestState(ApplicationState::lensDisconnect);
            break;
        case ProcessingErrorType::adapterConnectError:
            connectView_ = false;
            requestState(ApplicationState::portReopen);
            break;
        }
    }
    // Unlike applyReturnRule, this requests nothing when there is no error, and otherwise asks for
    // the state only after the alert was answered. The stored error stays as it is.
    void processingErrorDialog() override {
        switch (processingErr_.load()) {
        case ProcessingErrorType::none:
            break;
        case ProcessingErrorType::lensDisconnected:
            connectView_ = false;
            showAlert(DialogId::dialogLensDisconnectedError);
            requestState(ApplicationState::lensDisconnect);
            break;
        case ProcessingErrorType::adapterConnectError:
            connectView_ = false;
            showAlert(DialogId::dialogAdapterConnectError);
            requestState(ApplicationState::portReopen);
            break;
        }
    }

    void sendWritePulse() override {
        ++writePulses_;
        record("write pulse");
    }
    void sendControlPulse() override {
        ++controlPulses_;
        record("control pulse");
    }

    DialogResponse showAlert(DialogId id, const std::optional<QString>& reason = std::nullopt) override {
        return recordAlert(id, reason, false);
    }
    void showAlertAsync(DialogId id, std::function<void(DialogResponse)> onAnswer) override {
        // The answer is taken from the script now, in call order; only the callback is put off. It
        // runs with the mutex released and owns its captures, so it may call back into this
        // context.
        const DialogResponse response = recordAlert(id, std::nullopt, true);
        platform::globalQueue().async([response, onAnswer = std::move(onAnswer)] { onAnswer(response); });
    }

    void showDialogView(DialogViewId id) override {
        // Recorded ahead of the thread check, so a call from another thread still leaves a trace
        // in the events.
        record("panel " + std::string(dialogViewIdRawValue(id)));
        if (!platform::mainQueue().isMainThread()) {
            return;  // no command of these tests opens the panel elsewhere
        }
        panel_->setDialogId(id);
        // Counts runs that were started. The mutex is not held while the panel runs, so other
        // threads can go on recording and hideDialogView can reach the panel.
        ++panelRuns_;
        panel_->runModal();
        record("panel run ended");
    }
    void hideDialogView() override {
        platform::sleepFor(platform::timing().progressPanelHidePause);
        // Recorded before the stop, so this event stands ahead of the "panel run ended" that the
        // stop brings about.
        record("panel hidden");
        panel_->stopModal();
    }

    void setFirmwareVersionLabel(const QString& text) override {
        std::lock_guard lock(mutex_);
        versionLabel_ = text;
        events_.push_back("label " + text.toStdString());
    }
    void openUpdateWindow(const LensFirmwareTarget& target,
                          const std::shared_ptr<UpdateResultDelegate>& resultDelegate) override {
        std::lock_guard lock(mutex_);
        openedWindows_.push_back(target);
        windowDelegate_ = resultDelegate;
        events_.push_back("update window");
    }

    void record(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }

private:
    DialogResponse recordAlert(DialogId id, const std::optional<QString>& reason, bool async) {
        // One lock covers the log entry and the taking of the answer, so two threads cannot get
        // the same scripted answer, and the log order is the order in which answers were used.
        std::lock_guard lock(mutex_);
        alerts_.push_back({id, reason, platform::mainQueue().isMainThread(), async});
        events_.push_back("alert " + std::string(dialogIdRawValue(id)));
        // For a dialog without a script this creates an empty queue, which leads to the default
        // below.
        auto& queue = answers_[id];
        if (queue.empty()) {
            return DialogResponse::yes;  // OK, Yes, or the single button
        }
        const DialogResponse response = queue.front();
        queue.pop_front();
        return response;
    }

    // Guards the containers, the label and the weak delegate below; mutable because the const
    // getters lock it too.
    mutable std::mutex mutex_;
    std::atomic<ApplicationState> requested_{ApplicationState::lensInfo};
    std::atomic<ProcessingErrorType> processingErr_{ProcessingErrorType::none};
    std::atomic<bool> connectView_{true};
    std::atomic<int> writePulses_{0};
    std::atomic<int> controlPulses_{0};
    std::atomic<int> panelRuns_{0};
    std::map<DialogId, std::deque<DialogResponse>> answers_;
    std::vector<std::string> events_;
    std::vector<RecordedAlert> alerts_;
    std::vector<ApplicationState> requests_;
    QString versionLabel_;
    std::vector<LensFirmwareTarget> openedWindows_;
    // Weak, as the offer holds this context: a strong one would keep both alive.
    std::weak_ptr<UpdateResultDelegate> windowDelegate_;
    const std::unique_ptr<ProgressPanel> panel_;
};

}  // namespace varnix::testsupport
