// A 256 KiB lens firmware sent to the simulated lens with its line paced at
// 115200 baud, with the designed polling and reset waits. Reported: the block
// phase's effective throughput as a share of the line rate, the whole update
// time, and the fixed waits of the sequence listed apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "device/usb_serial_interface.h"
#include "firmware/update_thread.h"
#include "platform/debug_log.h"
#include "platform/timing.h"
#include "tests/support/temp_folder.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/firmware_test_file.h"

namespace varnix {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the transfer's callbacks, stamps two moments of the block phase and lets the benchmark
// thread sleep until the outcome is in. `finished` is never cleared, so each run needs a new
// object.
class TimedReports : public SendFirmwareDelegate {
public:
    void sendProgressChanged(double progress, int, bool isReset) override {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        // Only the first report sets this, whatever its progress value; later ones leave the start
        // of the block phase alone.
        if (!firstBlockAcked) firstBlockAcked = now;
        // Reports flagged as reset are left out, so the lens reset that follows the data cannot
        // push the end of the block phase back.
        if (progress >= 1.0 && !isReset) lastBlockAcked = now;
    }
    void sendProgressComplete() override {}
    void sendFinish(FwErrorCode errorCode) override {
        std::lock_guard lock(mutex_);
        code = errorCode;
        finished = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate also covers a sendFinish() that came before this call: the wait then
        // returns at once.
        changed_.wait(lock, [this] { return finished; });
    }
    std::optional<Clock::time_point> firstBlockAcked;
    std::optional<Clock::time_point> lastBlockAcked;
    FwErrorCode code = FwErrorCode::success;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished = false;
};

void BM_LensFirmware256KiBAt115200(benchmark::State& state) {
    constexpr std::size_t dataSize = 256 * 1024;
    LogCapture quiet(false);
    sim::SimulatedAdapterOptions options;
    options.linePacing = true;
    sim::SimulatedAdapter device(options);
    device.setLensConnected(true);
    auto& link = UsbSerialInterface::shared();
    // The roots must be set before findPort(), so that the search looks in the simulated device's
    // folders.
    link.setDeviceRoots(device.sysfsRoot(), device.devRoot());
    std::string path;
    if (!link.findPort(path) || !link.portOpen(path)) {
        state.SkipWithError("simulated adapter not found");
        return;
    }
    testsupport::TempFolder folder;
    testsupport::TestFirmwarePart part;
    part.data = testsupport::patternBytes(dataSize, 5);
    // Written as plain firmware, so no decryption enters the measured time.
    testsupport::writeFileBytes(folder.file("fw.dec"), testsupport::makePlainFirmware({part}));

    double blockSeconds = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        device.clearReceived();
        auto reports = std::make_shared<TimedReports>();
        UpdateThread transfer;
        transfer.setDelegate(reports);
        transfer.setFwTarget(FwUpdateTarget::lens, folder.file("fw.dec"), "0200", 1);
        const auto start = Clock::now();
        transfer.start();
        reports->wait();
        // The public fields are read below without the mutex; joining first makes sure the thread
        // has finished with them.
        transfer.join();
        const auto end = Clock::now();
        // Both time stamps are dereferenced below, so a success that never reported full progress
        // has to count as a failure too.
        if (reports->code != FwErrorCode::success || !reports->firstBlockAcked || !reports->lastBlockAcked) {
            state.SkipWithError("transfer failed");
            return;
        }
        // From the header's ACK to the last data block's ACK: data blocks only.
        blockSeconds = std::chrono::duration<double>(*reports->lastBlockAcked - *reports->firstBlockAcked).count();
        totalSeconds = std::chrono::duration<double>(end - start).count();
        // UseManualTime() takes the iteration's time from here: thread start to join, without the
        // preparation above.
        state.SetIterationTime(totalSeconds);
    }
    const auto designed = platform::Timing{};
    // Payload bytes only: 262144 bytes at 11520 bytes/s take about 22.8 s. A block phase of 25 s
    // would thus give a share of about 91 percent.
    const double lineSeconds = static_cast<double>(dataSize) / sim::SimulatedAdapter::lineBytesPerSecond;
    state.counters["data_share_of_line_rate_pct"] = 100.0 * lineSeconds / blockSeconds;
    // Everything the line carries per block: 1029 bytes out, the one-byte answer back.
    constexpr double lineBytesPerBlock = 1030.0;
    // Whole-number division: dataSize has to be a multiple of the block size, or the rest would
    // drop out of the count.
    const double blocks = static_cast<double>(dataSize / firmwareBlockDataSize);
    const double blockMs = 1000.0 * blockSeconds / blocks;
    // 1000 * 1030 / 11520 is about 89.4 ms per block, the least a paced line allows.
    const double wireMs = 1000.0 * lineBytesPerBlock / sim::SimulatedAdapter::lineBytesPerSecond;
    state.counters["block_ms"] = blockMs;
    state.counters["block_on_the_wire_ms"] = wireMs;
    // A fraction, not a percentage, and with the framing and answer bytes counted: a 94.1 ms block
    // gives about 0.95. What is missing from 1 is time the line stood idle.
    state.counters["block_phase_share_of_line_rate"] = wireMs / blockMs;
    state.counters["block_phase_s"] = blockSeconds;
    state.counters["total_update_s"] = totalSeconds;
    // This and the other waits below are the defaults of platform::Timing, not values measured in
    // this run.
    state.counters["fixed_lens_reset_pause_s"] = std::chrono::duration<double>(designed.lensResetPause).count();
    state.counters["poll_interval_ms"] = std::chrono::duration<double, std::milli>(designed.transferPoll).count();
    // Waits of the whole window chain outside the transfer thread, for the record.
    state.counters["fixed_update_start_delay_s"] = std::chrono::duration<double>(designed.updateStartDelay).count();
    state.counters["fixed_quiet_wait_min_s"] = std::chrono::duration<double>(designed.quietStateWaitStep).count();
    state.counters["fixed_adapter_reset_pause_per_reset_s"] =
        std::chrono::duration<double>(designed.adapterResetPause).count();
    // The shared link outlives this function but the simulated device does not, so the port is
    // closed before the device goes.
    link.portClose();
}
// One iteration is enough for the counters, which hold the last run's times rather than a sum.
BENCHMARK(BM_LensFirmware256KiBAt115200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
