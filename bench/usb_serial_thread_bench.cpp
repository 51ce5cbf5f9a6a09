// The USB worker thread with its designed 100 ms loop against the simulated
// adapter pacing its line at 115200 baud.
//
// The floor the design allows is one step per loop pass: from start to the
// adjustDataRead report 15 passes (send and answer of five commands, each
// followed by one pass that adopts the next request), from a write request to
// its report 4 passes (adopt, Set Adj Data, read-back, report). The counters
// give the time in passes next to those floors.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "device/lens_adjust_data.h"
#include "device/usb_serial_interface.h"
#include "device/usb_serial_thread.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/usb_thread_road.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using AS = ApplicationState;

constexpr auto kLimit = 60s;
constexpr double floorPassesToRead = 15.0;
constexpr double floorPassesToWrite = 4.0;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double passSeconds() {
    return std::chrono::duration<double>(platform::timing().threadLoopInterval).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto tv = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return tv(usage.ru_utime) + tv(usage.ru_stime);
}

// One session: simulator, thread started, the screens' road up to the lens screen.
struct Session {
    sim::SimulatedAdapter sim{[] {
        sim::SimulatedAdapterOptions o;
        o.linePacing = true;
        return o;
    }()};
    LogCapture quiet{false};
    UsbSerialThread& thread = UsbSerialThread::shared();
    std::shared_ptr<testsupport::ScreenRoadDelegate> screen = std::make_shared<testsupport::ScreenRoadDelegate>();
    Clock::time_point started;

    Session() {
        sim.setLensMounted(true);
        UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        thread.setDelegate(screen);
    }

    // Start to the adjustDataRead report; the lens's downloads are taken as done at once.
    Clock::duration startToRead() {
        started = Clock::now();
        thread.start();
        testsupport::waitUntil([&] { return thread.appState() == AS::idle; }, kLimit);
        thread.setAppNewState(AS::adjustDataRead);
        screen->waitForReport(AS::adjustDataRead, kLimit);
        return screen->reportsOf(AS::adjustDataRead).front().at - started;
    }

    Clock::duration writeToReport() {
        testsupport::waitUntil([&] { return thread.appState() == AS::lensInfoReread; }, kLimit);
        const auto asked = Clock::now();
        thread.setAppNewState(AS::adjustDataWrite);
        screen->waitForReport(AS::adjustDataWrite, kLimit);
        return screen->reportsOf(AS::adjustDataWrite).front().at - asked;
    }

    ~Session() {
        thread.setAppNewState(AS::terminate);
        testsupport::waitUntil([&] { return !thread.isExecuting(); }, kLimit);
        thread.join();
    }
};

void BM_StartUpAndWrite(benchmark::State& state) {
    double read = 0;
    double write = 0;
    for (auto _ : state) {
        Session session;
        const double r = seconds(session.startToRead());
        const double w = seconds(session.writeToReport());
        read += r;
        write += w;
        state.SetIterationTime(r + w);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["start_to_read_s"] = read / n;
    state.counters["start_to_read_passes"] = read / n / passSeconds();
    state.counters["start_to_read_floor_passes"] = floorPassesToRead;
    state.counters["write_to_report_s"] = write / n;
    state.counters["write_to_report_passes"] = write / n / passSeconds();
    state.counters["write_to_report_floor_passes"] = floorPassesToWrite;
}
BENCHMARK(BM_StartUpAndWrite)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Loop passes while the lens screen polls lensInfo: a poll is a fixed number
// of passes (send, report, countMax passes skipped), so the time between two
// reports over that number is the length of one pass, against the designed
// interval.
void BM_LoopPassLength(benchmark::State& state) {
    constexpr std::size_t polls = 12;
    for (auto _ : state) {
        Session session;
        session.startToRead();
        testsupport::waitUntil([&] { return session.thread.appState() == AS::lensInfoReread; }, kLimit);
        session.thread.setAppNewState(AS::lensInfo);
        session.screen->waitForReport(AS::lensInfo, kLimit, 2 + polls);
        const auto reports = session.screen->reportsOf(AS::lensInfo);
        const auto& first = reports[1];  // the first poll that follows a full cycle of skipped passes
        const auto& last = reports[1 + polls];
        const double period = seconds(last.at - first.at) / polls;
        const double passes = std::round(period / passSeconds());
        state.SetIterationTime(seconds(last.at - first.at));
        state.counters["poll_period_s"] = period;
        state.counters["passes_per_poll"] = passes;
        state.counters["pass_ms"] = 1000.0 * period / passes;
        state.counters["overrun_per_pass_ms"] = 1000.0 * (period / passes - passSeconds());
    }
}
BENCHMARK(BM_LoopPassLength)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// CPU use of the whole process while the lens screen polls lensInfo; target below 1 % of one core.
void BM_LensInfoPollingCpu(benchmark::State& state) {
    const auto span = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        Session session;
        session.startToRead();
        testsupport::waitUntil([&] { return session.thread.appState() == AS::lensInfoReread; }, kLimit);
        session.thread.setAppNewState(AS::lensInfo);
        session.screen->waitForReport(AS::lensInfo, kLimit, 2);

        const std::size_t before = session.screen->reportsOf(AS::lensInfo).size();
        const double cpu0 = cpuSeconds();
        const auto wall0 = Clock::now();
        std::this_thread::sleep_for(span);
        const double cpu = cpuSeconds() - cpu0;
        const double wall = seconds(Clock::now() - wall0);
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["polls"] = static_cast<double>(session.screen->reportsOf(AS::lensInfo).size() - before);
        state.counters["polls_per_s"] = state.counters["polls"] / wall;
    }
}
BENCHMARK(BM_LensInfoPollingCpu)->Arg(30)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
