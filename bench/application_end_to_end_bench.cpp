// The whole application, in process, against the simulated adapter pacing its
// line at 115200 baud and the loopback server with the demo content, with the
// designed waits. One run walks a user's road and reports five figures, each
// next to the floor that the design's waits and the line rate set:
//
//   start          application start to the lens screen shown (fade ended)
//   write          Write pressed to the success alert
//   lens update    256 KiB lens firmware: caution accepted to the success alert
//   idle CPU       the whole process while the lens screen polls, 30 s
//   memory         resident set with the lens screen shown
//
// Floors:
//   start:  14 loop passes of 100 ms (adapter information 2, mount check 3,
//           lens connect 3, lens information 3, adjustment read 3; the idle pass
//           between lens information and the read is skipped when the four
//           loopback downloads are done within one pass) + the 250 ms cross-fade.
//   write:  3 passes (Set Adj Data, read-back, report; the request is adopted at
//           the next pass boundary, 0..100 ms later) + the panel's 2 s hold.
//   update: 1 s answer poll (the caution is shown from the download thread,
//           which reads the answer once a second) + 0.5 s start delay + one
//           100 ms quiet-state poll + 1 s lens reset +
//           every byte of the transfer on the wire (both directions, as counted
//           by the simulator) at 11520 bytes/s.
//   CPU:    the design sets no CPU cost; the figure is set against a budget of
//           1 % of one core, and the poll period against the designed 12 passes
//           (the poll, its answer, 10 passes skipped).
//   memory: the same process before the application starts (Qt with an empty
//           window, the simulator and the server) is the floor.
//
// Run: build/bench/bench_application_end_to_end_bench (offscreen by default).
// It prints Google Benchmark's line with the counters and then the table.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/usb_serial_thread.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "shell/main_window_controller.h"
#include "tests/demo/app_session.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/screens/lens_screen_test_support.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using AS = ApplicationState;

constexpr auto kStepLimit = 120s;
constexpr auto kIdleSpan = 30s;
constexpr double kCpuBudgetPercent = 1.0;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
template <class Rep, class Period>
double seconds(std::chrono::duration<Rep, Period> d) {
    return std::chrono::duration<double>(d).count();
}

// ---- Process figures

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto tv = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return tv(usage.ru_utime) + tv(usage.ru_stime);
}

long processWakeUps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ids.insert(std::atoi(entry->d_name));
        }
        closedir(dir);
    }
    return ids;
}

// utime + stime of one thread, in seconds (clock ticks, so 10 ms steps).
double threadCpuSeconds(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double threadsCpuSeconds(const std::set<int>& ids) {
    double sum = 0;
    for (int tid : ids) sum += threadCpuSeconds(tid);
    return sum;
}

// A "VmRSS:" style line of /proc/self/status, in MiB.
double statusMiB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0;
}

// ---- Qt's event loop, run the way the application runs it (no busy pumping)

bool runUntil(const std::function<bool()>& done, Clock::duration limit = kStepLimit) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(limit), &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- The figures of one run

struct Figure {
    std::string name;
    double measured = 0;
    double floor = 0;
    std::string unit;
    std::string floorBasis;
};
std::vector<Figure> figures;

void addFigure(benchmark::State& state, const std::string& key, Figure figure) {
    state.counters[key] = figure.measured;
    state.counters[key + "_floor"] = figure.floor;
    state.counters[key + "_ratio"] = figure.floor > 0 ? figure.measured / figure.floor : 0;
    figures.push_back(std::move(figure));
}

// Every byte of the firmware transfer on the wire: what the host sent from the
// Update Firmware command up to `until`, and the simulator's answer to each item
// (it answers every item once, in order, since the record was last cleared).
std::size_t transferWireBytes(const sim::SimulatedAdapter& adapter, Clock::time_point until) {
    const auto received = adapter.received();
    const auto answers = adapter.sent();
    std::size_t bytes = 0;
    bool started = false;
    for (std::size_t i = 0; i < received.size(); ++i) {
        const auto& item = received[i];
        if (item.receivedAt > until) break;
        if (item.kind == sim::ReceivedItem::Kind::packet &&
            item.function == static_cast<std::uint8_t>(FunctionNumber::updateFirmware)) {
            started = true;
        }
        if (!started) continue;
        bytes += item.bytes.size();
        if (i < answers.size()) bytes += answers[i].size();  // one answer per item, in order
    }
    return bytes;
}

// When the recorder noted `id` at or after alert number `from`.
std::optional<Clock::time_point> alertAt(demo::AppSession& app, DialogId id, std::size_t from) {
    const auto shown = app.alerts().shown();
    for (std::size_t i = from; i < shown.size(); ++i) {
        if (shown[i].id == id) return shown[i].at;
    }
    return std::nullopt;
}

// When the lens's Get Basic Info polls reached the simulator.
std::vector<Clock::time_point> lensPollTimes(const sim::SimulatedAdapter& adapter) {
    std::vector<Clock::time_point> times;
    for (const auto& item : adapter.received()) {
        if (item.kind == sim::ReceivedItem::Kind::packet &&
            item.function == static_cast<std::uint8_t>(FunctionNumber::getBasicInfo) &&
            item.destination == static_cast<std::uint8_t>(DestinationMachine::lens)) {
            times.push_back(item.receivedAt);
        }
    }
    return times;
}

// When the simulator received the first item of `kind` (and, for packets, `function`).
std::optional<Clock::time_point> firstReceived(const sim::SimulatedAdapter& adapter, sim::ReceivedItem::Kind kind,
                                               FunctionNumber function = FunctionNumber::commError) {
    for (const auto& item : adapter.received()) {
        if (item.kind != kind) continue;
        if (kind == sim::ReceivedItem::Kind::packet && item.function != static_cast<std::uint8_t>(function)) continue;
        return item.receivedAt;
    }
    return std::nullopt;
}

void BM_ApplicationEndToEnd(benchmark::State& state) {
    for (auto _ : state) {
        LogCapture quiet(false);
        figures.clear();
        static int argc = 1;
        static char name[] = "bench_application_end_to_end";
        static char* argv[] = {name, nullptr};
        QApplication qtApplication(argc, argv);

        // The outside world (adapter with its lens, the maker's server naming a newer
        // lens firmware, the data folder) and the designed waits.
        demo::AppSessionOptions options;
        options.versions.lensOnServer = "0200";
        options.linePacing = true;
        options.shortTiming = false;
        demo::AppSession app(options);
        const auto designed = platform::timing();
        const double passS = seconds(designed.threadLoopInterval);
        const double fadeS = seconds(designed.screenFadeDuration);
        const double panelS = seconds(designed.progressPanelHidePause);

        // The floor of memory: this process with Qt up and an empty window of the
        // main window's width shown, before any part of the application exists.
        {
            QMainWindow empty;
            empty.resize(MainWindowController::windowWidth, 600);
            empty.show();
            runFor(500ms);
        }
        const double baselineRssMiB = statusMiB("VmRSS");
        std::set<int> outsideThreads = threadIds();  // simulator, server, benchmark (the main thread is the app's)
        outsideThreads.erase(static_cast<int>(getpid()));

        // (a) Start: the delegate and the main window, as runApplication makes them.
        const auto started = Clock::now();
        app.start();
        app.answerNegative(DialogId::dialogUpdateLensConfirm);  // the offer at the first showing: later, by the button
        if (!runUntil([&] { return app.lensScreenShown() && !app.window().isFading(); })) {
            state.SkipWithError("the lens screen did not show");
            return;
        }
        const auto shownAt = Clock::now();
        addFigure(state, "start_s",
                  {"start to lens screen shown", seconds(shownAt - started), 14 * passS + fadeS, "s",
                   "14 loop passes x 100 ms + 250 ms fade"});

        // The offer at the first showing is declined; the screen then polls.
        auto& worker = UsbSerialThread::shared();
        const auto polling = [&] { return worker.appNewState() == AS::lensInfo; };
        if (!runUntil(polling)) {
            state.SkipWithError("the lens screen did not take up polling");
            return;
        }
        runFor(3s);

        // (e) Memory with the lens screen shown and polling.
        addFigure(state, "rss_mib",
                  {"resident memory, lens screen shown", statusMiB("VmRSS"), baselineRssMiB, "MiB",
                   "same process before the start: Qt, empty window, simulator, server"});

        // (d) CPU while the lens screen polls, the event loop running as the
        // application's does; the polls counted by the simulator.
        app.adapter().clearReceived();
        const double cpu0 = processCpuSeconds();
        const double outsideCpu0 = threadsCpuSeconds(outsideThreads);
        const long wake0 = processWakeUps();
        const auto idle0 = Clock::now();
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleSpan));
        const double idleS = seconds(Clock::now() - idle0);
        const double cpuPercent = 100.0 * (processCpuSeconds() - cpu0) / idleS;
        const double outsidePercent = 100.0 * (threadsCpuSeconds(outsideThreads) - outsideCpu0) / idleS;
        addFigure(state, "idle_cpu_pct",
                  {"CPU, whole process, lens screen idle 30 s", cpuPercent, kCpuBudgetPercent, "%",
                   "budget 1 % of one core (the design sets no CPU floor)"});
        const auto polls = lensPollTimes(app.adapter());
        if (polls.size() < 2) {
            state.SkipWithError("the lens was not polled while idle");
            return;
        }
        addFigure(state, "idle_poll_period_s",
                  {"lens poll period while idle", seconds(polls.back() - polls.front()) / double(polls.size() - 1),
                   12 * passS, "s", "12 passes: poll, answer, 10 skipped"});
        state.counters["idle_cpu_pct_outside_threads"] = outsidePercent;
        state.counters["idle_wakeups_per_s"] = static_cast<double>(processWakeUps() - wake0) / idleS;
        state.counters["threads"] = static_cast<double>(threadIds().size());

        // (b) Write: the button, the confirmation answered at once, the success alert.
        std::size_t mark = app.alerts().shown().size();
        const auto writePressed = Clock::now();
        if (!app.click(QStringLiteral("btnApplySettings"))) {
            state.SkipWithError("no Write button to press");
            return;
        }
        const auto writeEnded = [&] {
            return alertAt(app, DialogId::dialogSetAdjustDataComplete, mark) ||
                   alertAt(app, DialogId::dialogSetAdjustError, mark);
        };
        if (!runUntil(writeEnded) || !alertAt(app, DialogId::dialogSetAdjustDataComplete, mark)) {
            state.SkipWithError("the write did not end with its success alert");
            return;
        }
        addFigure(state, "write_s",
                  {"Write pressed to success alert",
                   seconds(*alertAt(app, DialogId::dialogSetAdjustDataComplete, mark) - writePressed),
                   3 * passS + panelS, "s", "3 passes x 100 ms + 2 s panel hold"});
        if (!runUntil(polling)) {
            state.SkipWithError("the lens screen did not return to polling after the write");
            return;
        }

        // (c) Lens firmware update: Update pressed, the check behind the panel, the
        // caution accepted; timed from that answer to the success alert.
        mark = app.alerts().shown().size();
        app.adapter().clearReceived();
        const auto updatePressed = Clock::now();
        if (!app.click(QStringLiteral("btnUpdate"))) {
            state.SkipWithError("no Update button to press");
            return;
        }
        const std::set<DialogId> updateEnds = {DialogId::dialogUpdateComplete,     DialogId::dialogUpdateError,
                                               DialogId::dialogUpdateErrorNetwork, DialogId::dialogUpdateErrorDownload,
                                               DialogId::dialogUpdateErrorDecode,  DialogId::dialogUpdateErrorSend,
                                               DialogId::dialogUpdateLensLatest,   DialogId::dialogGetModelInfoError};
        const auto updateEnded = [&] {
            const auto shown = app.alerts().shown();
            for (std::size_t i = mark; i < shown.size(); ++i) {
                if (updateEnds.count(shown[i].id) != 0) return true;
            }
            return false;
        };
        const auto cautionAt = [&] { return alertAt(app, DialogId::dialogUpdateLensCaution, mark); };
        const auto doneAt = [&] { return alertAt(app, DialogId::dialogUpdateComplete, mark); };
        if (!runUntil(updateEnded) || !cautionAt() || !doneAt()) {
            state.SkipWithError("the lens update did not end with its success alert");
            return;
        }
        const std::size_t wireBytes = transferWireBytes(app.adapter(), *doneAt());
        // The caution is shown from the download thread, which reads the answer once a second.
        const double updateFloor = seconds(designed.dialogAnswerPoll) + seconds(designed.updateStartDelay) +
                                   seconds(designed.quietStateWaitStep) + seconds(designed.lensResetPause) +
                                   static_cast<double>(wireBytes) / sim::SimulatedAdapter::lineBytesPerSecond;
        addFigure(state, "lens_update_s",
                  {"256 KiB lens update, caution OK to success alert", seconds(*doneAt() - *cautionAt()), updateFloor,
                   "s", "1.0 + 0.5 + 0.1 + 1.0 s waits + " + std::to_string(wireBytes) + " wire bytes at 11520 B/s"});
        addFigure(state, "update_check_s",
                  {"Update pressed to caution alert", seconds(*cautionAt() - updatePressed), panelS, "s",
                   "2 s panel hold"});
        state.counters["lens_update_wire_bytes"] = static_cast<double>(wireBytes);
        // Where the time went: before the transfer (start delay, reachability, download,
        // decryption, quiet-state poll) and the transfer itself (blocks, reset, read-back).
        if (const auto transferAt =
                firstReceived(app.adapter(), sim::ReceivedItem::Kind::packet, FunctionNumber::updateFirmware)) {
            state.counters["lens_update_before_transfer_s"] = seconds(*transferAt - *cautionAt());
            state.counters["lens_update_before_transfer_floor_s"] =
                seconds(designed.dialogAnswerPoll) + seconds(designed.updateStartDelay) +
                seconds(designed.quietStateWaitStep);
            state.counters["lens_update_transfer_s"] = seconds(*doneAt() - *transferAt);
            state.counters["lens_update_transfer_floor_s"] =
                seconds(designed.lensResetPause) +
                static_cast<double>(wireBytes) / sim::SimulatedAdapter::lineBytesPerSecond;
        }
        state.counters["transfers_completed"] = app.adapter().completedTransfers();
        if (!runUntil(polling)) {
            state.SkipWithError("the lens screen did not return to polling after the update");
            return;
        }
        state.counters["rss_peak_mib"] = statusMiB("VmHWM");
        state.SetIterationTime(seconds(Clock::now() - started));
        // The session winds the worker thread down without ending the process.
    }
}
BENCHMARK(BM_ApplicationEndToEnd)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void printTable() {
    if (figures.empty()) return;
    std::printf("\n%-48s %12s %12s %8s  %s\n", "figure", "measured", "floor", "ratio", "floor from");
    for (const auto& f : figures) {
        std::printf("%-48s %9.3f %-3s %9.3f %-3s %7.2fx  %s\n", f.name.c_str(), f.measured, f.unit.substr(0, 3).c_str(),
                    f.floor, f.unit.substr(0, 3).c_str(), f.floor > 0 ? f.measured / f.floor : 0.0,
                    f.floorBasis.c_str());
    }
    std::fflush(stdout);
}

}  // namespace
}  // namespace varnix

int main(int argc, char** argv) {
    // A benchmark, not a screen to look at: offscreen unless told otherwise, and
    // the loopback server never through a proxy.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("NO_PROXY", "127.0.0.1,localhost", 0);
    setenv("no_proxy", "127.0.0.1,localhost", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    varnix::printTable();
    return 0;
}
