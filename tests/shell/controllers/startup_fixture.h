#pragma once

// What the start-up screen's tests share: a recording stand-in for the worker
// thread, scripted alert answers, a loopback server with the maker's folders,
// a temporary lens folder and a controller made with all of them.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "platform/debug_log.h"
#include "platform/dispatch.h"
#include "platform/http_client.h"
#include "platform/timing.h"
#include "shell/alert_dialog.h"
#include "shell/alert_presenter.h"
#include "shell/app_delegate.h"
#include "shell/initial_view_controller.h"
#include "shell/startup_results.h"
#include "tests/support/fast_timing.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/http_test_server.h"

namespace varnix::startup_test {

using namespace std::chrono_literals;
using AS = ApplicationState;
using Bytes = std::vector<std::uint8_t>;

// The worker thread as the start-up screen sees it: requests are recorded,
// the current state is whatever the test sets.
class FakeWorker : public StartupWorkerThread {
public:
    bool isExecuting() const override { return executing; }
    void start() override {
        ++starts;
        executing = true;
    }
    void setDelegate(std::shared_ptr<UsbSerialThreadDelegate> d) override {
        std::lock_guard lock(mutex_);
        delegate_ = d;
    }
    ApplicationState appState() const override { return currentState; }
    ApplicationState appNewState() const override {
        const auto all = requests_.snapshot();
        return all.empty() ? AS::adapterInfo : all.back();
    }
    void setAppNewState(ApplicationState state) override { requests_.record(state); }
    ProcessingErrorType processingErr() const override { return processingError; }
    void setProcessingErr(ProcessingErrorType e) override { processingError = e; }
    bool waitNotAdhesion() const override { return waitNot; }
    void setWaitNotAdhesion(bool wait) override { waitNot = wait; }
    PortOpenFailure portOpenFailure() const override { return portFailure; }

    std::vector<ApplicationState> requests() const { return requests_.snapshot(); }
    std::size_t countOf(ApplicationState s) const {
        const auto all = requests();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), s));
    }
    void clear() { requests_.clear(); }
    std::shared_ptr<UsbSerialThreadDelegate> delegate() const {
        std::lock_guard lock(mutex_);
        return delegate_.lock();
    }

    std::atomic<bool> executing{false};
    std::atomic<int> starts{0};
    std::atomic<ApplicationState> currentState{AS::adapterInfo};
    std::atomic<ProcessingErrorType> processingError{ProcessingErrorType::none};
    std::atomic<bool> waitNot{false};
    std::atomic<PortOpenFailure> portFailure{PortOpenFailure::none};

private:
    testsupport::Recorder<ApplicationState> requests_;
    mutable std::mutex mutex_;  // guards delegate_
    // Weak: the controller holds this stand-in, which must not hold it back.
    std::weak_ptr<UsbSerialThreadDelegate> delegate_;
};

// Answers every alert from a script (button index per alert, default: the
// last button, which is OK or Yes) and records which were shown. It stands in
// for the alert presenter, without its window, on the presenter's threads: an
// alert is answered on the main thread (a caller on another thread hands it
// there and waits), and the non-blocking form's answer is handled on a
// global-queue thread.
class AlertScript {
    struct Script {
        DialogResponse show(DialogId id, const AlertDetail& detail) {
            std::lock_guard lock(mutex);
            shown.push_back(id);
            titles.push_back(alertTitleText(id, detail));
            informativeTexts.push_back(alertInformativeText(id, detail));
            if (onShown) onShown(id);
            const int buttons = alertSpec(id).buttons == AlertButtons::ok ? 1 : 2;
            int button = buttons - 1;
            auto& queue = answers[id];
            if (!queue.empty()) {
                button = queue.front();
                queue.pop_front();
            }
            return dialogResponseFromAnswer(AlertDialog::answerFor(button, buttons));
        }

        std::mutex mutex;
        std::vector<DialogId> shown;
        std::vector<QString> titles;
        std::vector<QString> informativeTexts;
        std::map<DialogId, std::deque<int>> answers;
        std::function<void(DialogId)> onShown;
    };
    // Held by each hand-off as well: one the test left running still finds it.
    std::shared_ptr<Script> script_ = std::make_shared<Script>();

public:
    // The next showing of `id` presses button `index` (0 = No / Cancel).
    void answer(DialogId id, int index) {
        std::lock_guard lock(script_->mutex);
        script_->answers[id].push_back(index);
    }
    std::vector<DialogId> shown() const {
        std::lock_guard lock(script_->mutex);
        return script_->shown;
    }
    // The bold first line of each alert shown.
    std::vector<QString> titles() const {
        std::lock_guard lock(script_->mutex);
        return script_->titles;
    }
    // The informative text (message and reason lines) of each alert shown.
    std::vector<QString> informativeTexts() const {
        std::lock_guard lock(script_->mutex);
        return script_->informativeTexts;
    }
    void clear() {
        std::lock_guard lock(script_->mutex);
        script_->shown.clear();
        script_->titles.clear();
        script_->informativeTexts.clear();
    }

    // The controller's alerts come here.
    void fill(InitialViewController::Services& services) const {
        services.showAlert = [script = script_](DialogId id, const AlertDetail& detail) {
            if (platform::mainQueue().isMainThread()) {
                return script->show(id, detail);
            }
            auto answer = std::make_shared<std::promise<DialogResponse>>();
            std::future<DialogResponse> awaited = answer->get_future();
            platform::asyncOnMainViaGlobal([script, id, detail, answer] { answer->set_value(script->show(id, detail)); });
            return awaited.get();
        };
        services.showAlertAsync = [script = script_](DialogId id, AlertAnswerHandler onAnswer) {
            auto answer = std::make_shared<std::promise<DialogResponse>>();
            std::shared_future<DialogResponse> awaited = answer->get_future().share();
            platform::asyncOnMainViaGlobal([script, id, answer] { answer->set_value(script->show(id, std::nullopt)); });
            platform::globalQueue().async([id, awaited, handler = std::move(onAnswer)] {
                const DialogResponse response = awaited.get();
                if (handler) handler(id, response);
            });
        };
    }

    // Called on the main thread as each alert is shown (set before any alert).
    std::function<void(DialogId)>& onShown = script_->onShown;
};

// A worker report's packet carrying `data`.
inline CommDataFormat packet(Bytes data) {
    CommDataFormat p;
    p.data = std::move(data);
    return p;
}

inline Bytes pngBytes(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(png.begin(), png.end());
}

// A lens record of 27 fields for model VX50 whose firmware is `fwVersion`.
inline std::string lensInfoDocument(const std::string& fwVersion = "0100", const std::string& machine = "Varnix 50") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lensinfo>2024/05/06 07:08:09,VX50," + machine + "," +
           fwVersion + ",true,true,true,true,8,3,10,20,30,40,50,60,70,80,30,-30,2,10,0,9,0,9,KEY</lensinfo>\n";
}

inline std::string adapterInfoDocument(const std::string& fwVersion) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<varnixinfo>2024/01/01 00:00:00," + fwVersion +
           ",00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff</varnixinfo>\n";
}

// The tests' fast timing, with room for a start-up download on a loaded machine.
inline platform::Timing startupTiming() {
    platform::Timing t = testsupport::fastTiming();
    t.downloadIdleTimeout = 2s;
    return t;
}

struct OpenedWindow {
    std::string version;
    std::string decodeKey;
    std::shared_ptr<UpdateResultDelegate> delegate;
};

class StartupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useEnglishTable();
        AdapterBasicInfo::setShared({});
        LensBasicInfo::setShared({});
        AdapterModelsInfo::setShared({});
        LensModelsInfo::setShared({});
        LensAdjustData::working().reset();
        LensAdjustData::factoryDefault().reset();
        StartupResults::reset();
    }

    void TearDown() override {
        // Let alert hand-offs and downloads still under way finish before the parts go.
        testsupport::pumpUntil([] { return platform::globalQueue().runningCount() == 0; }, 5s);
        EXPECT_TRUE(platform::waitForHttpTransfers(10s));
        testsupport::pumpFor(5ms);
    }

    InitialViewController::Services services() {
        auto s = InitialViewController::sharedServices([this](const std::string& version, const std::string& key,
                                                              std::shared_ptr<UpdateResultDelegate> d) {
            opened.record(OpenedWindow{version, key, std::move(d)});
        });
        alerts.fill(s);
        s.worker = worker;
        s.network = network;
        s.fileIO = FileIO(folder.path());
        s.portClose = [this] {
            ++portCloses;
            return true;
        };
        s.exitProcess = [this](int code) { recordExit(code); };
        return s;
    }

    std::shared_ptr<InitialViewController> makeController() { return InitialViewController::make(services()); }

    std::string lensFolder() const { return folder.path() + "/Ostrel/lens"; }

    // Waits (pumping the main queue) until the worker got `count` requests of `state`.
    bool waitForRequest(AS state, std::size_t count = 1, std::chrono::milliseconds limit = 5s) {
        return testsupport::pumpUntil([&] { return worker->countOf(state) >= count; }, limit);
    }

    platform::ScopedTiming timing{startupTiming()};
    LogCapture log{false};
    AppDelegate appDelegate;
    AlertScript alerts;
    testsupport::TempFolder folder;
    testsupport::HttpTestServer server;
    std::shared_ptr<NetworkInterface> network =
        NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    std::shared_ptr<FakeWorker> worker = std::make_shared<FakeWorker>();

    testsupport::Recorder<OpenedWindow> opened;
    std::atomic<int> portCloses{0};

    void recordExit(int code) { exits_.record(code); }
    std::vector<int> exitCodes() const { return exits_.snapshot(); }
    void clearExits() { exits_.clear(); }

private:
    testsupport::Recorder<int> exits_;
};

}  // namespace varnix::startup_test
