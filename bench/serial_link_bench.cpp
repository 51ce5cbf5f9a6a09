// Serial link over a pty with the simulated adapter: command round trip,
// firmware blocks per second (immediate and paced at 115200 baud) and the CPU
// an open but idle link uses.
#include <benchmark/benchmark.h>

#include <time.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/usb_serial_interface.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "tests/sim/simulated_adapter.h"

namespace varnix {
namespace {

class CountingDelegate : public UsbSerialDelegate {
public:
    void usbSerialReceive(const CommDataFormat&) override { bump(true); }
    void usbSerialReceiveResult(ResponseCode) override { bump(true); }
    void usbSerialReceiveError(UsbSerialErrorCode) override { bump(false); }
    void usbSerialRemoved() override { bump(false); }

    // Waits for the next outcome; true when it was a success.
    bool wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return done_ > seen_; });
        ++seen_;
        return ok_;
    }

private:
    void bump(bool ok) {
        std::lock_guard lock(m_);
        ok_ = ok;
        ++done_;
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t done_ = 0;
    std::size_t seen_ = 0;
    bool ok_ = false;
};

struct Bench {
    explicit Bench(bool paced) : sim(sim::SimulatedAdapterOptions{"ttyACM0", -1, -1, paced}) {
        link.setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
        link.setDelegate(delegate);
        std::string path;
        ok = link.findPort(path) && link.portOpen(path);
    }
    LogCapture quiet{false};  // keep the per-packet log lines out of the numbers
    sim::SimulatedAdapter sim;
    UsbSerialInterface link;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    bool ok = false;
};

void BM_CommandRoundTrip(benchmark::State& state) {
    Bench b(false);
    if (!b.ok) {
        state.SkipWithError("port not opened");
        return;
    }
    CommDataFormat packet;
    packet.funcNumber = raw(FunctionNumber::checkLensMounted);
    packet.destination = raw(DestinationMachine::adapter);
    for (auto _ : state) {
        if (b.link.sendCommand(packet, ReSendCountParam::max) != UsbSendErrorCode::success || !b.delegate->wait()) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime();

void BM_FirmwareBlocks(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    Bench b(paced);
    CommDataFormat start;
    start.funcNumber = raw(FunctionNumber::updateFirmware);
    start.destination = raw(DestinationMachine::adapter);
    start.data = {0, 0};
    if (!b.ok || b.link.sendCommand(start, ReSendCountParam::max) != UsbSendErrorCode::success || !b.delegate->wait()) {
        state.SkipWithError("transfer not started");
        return;
    }
    CommFirmwareFormat block;
    block.fwData.assign(firmwareBlockDataSize, 0x5A);
    std::uint8_t number = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        number = number == 255 ? 1 : static_cast<std::uint8_t>(number + 1);
        block.blockNumber = number;
        block.blockCompare = static_cast<std::uint8_t>(255 - number);
        if (b.link.sendFirmwareBlock(block, ReSendCountParam::max) != UsbSendErrorCode::success ||
            !b.delegate->wait()) {
            state.SkipWithError("block refused");
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // On the line each block is 1029 bytes out and one byte back.
    constexpr double lineBytesPerBlock = 1030.0;
    const double blocksPerSecond = static_cast<double>(state.iterations()) / seconds;
    state.counters["blocks_per_s"] = blocksPerSecond;
    // Share of the 11 520 bytes/s line rate; for the paced run the target is at least 0.95.
    state.counters["line_share"] = blocksPerSecond * lineBytesPerBlock / sim::SimulatedAdapter::lineBytesPerSecond;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * firmwareBlockDataSize));
}
BENCHMARK(BM_FirmwareBlocks)->Arg(0)->ArgName("paced")->UseRealTime();
BENCHMARK(BM_FirmwareBlocks)->Arg(1)->ArgName("paced")->UseRealTime()->MinTime(3.0);

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The designed timing (100 ms ticks): an open link with nothing to send may only
// wake for the timer's ticks.
void BM_IdleOpenLinkCpu(benchmark::State& state) {
    Bench b(false);
    if (!b.ok) {
        state.SkipWithError("port not opened");
        return;
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double c0 = processCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu += processCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_share_percent"] = 100.0 * cpu / wall;
    state.counters["cpu_us_per_s"] = 1e6 * cpu / wall;
}
BENCHMARK(BM_IdleOpenLinkCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
