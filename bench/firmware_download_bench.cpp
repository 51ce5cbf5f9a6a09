// Firmware and data downloads from the loopback server: throughput, the heap
// a transfer needs at its peak (the body should be held once), what the
// thread of its own costs each transfer, and the speed of both paths against
// the curl command line fetching the same file in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <mutex>
#include <new>
#include <thread>

#include "bench/heap_counter.h"
#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "server/network_interface.h"
#include "tests/support/http_test_server.h"


namespace varnix {
namespace {

constexpr std::size_t firmwareSize = 1024 * 1024;

class WaitingFirmwareReceiver : public NetworkInterfaceDelegate {
public:
    void netIfProgressChanged(double) override {}
    void netIfProgressCompleted(const std::vector<std::uint8_t>& data) override { received = data.size(); }
    void netIfFinish(const std::optional<platform::Error>& error) override {
        std::lock_guard lock(mutex);
        failed = error.has_value();
        done = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done; });
        done = false;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool failed = false;
    std::size_t received = 0;
};

class WaitingDataReceiver : public NetworkInterfaceNotificationDelegate {
public:
    void downloadFinished(const DownloadRequest&, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override {
        std::lock_guard lock(mutex);
        failed = error.has_value();
        received = data ? data->size() : 0;
        done = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done; });
        done = false;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool failed = false;
    std::size_t received = 0;
};

// Downloads one 1 MiB file per iteration and records the heap it took at most,
// so that a body held more than once shows as a factor above 1.
template <typename Receiver>
void measureOneMiBDownloads(benchmark::State& state, Receiver& receiver,
                            const std::function<void()>& start) {
    std::size_t worstPeak = 0;
    for (auto _ : state) {
        bench::HeapPeak heap;
        heap.start();
        start();
        receiver.wait();
        platform::waitForHttpTransfers(std::chrono::seconds(10));
        worstPeak = std::max(worstPeak, heap.sinceStart());
        if (receiver.failed || receiver.received != firmwareSize) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * firmwareSize));
    state.counters["peakHeapPerFile"] = static_cast<double>(worstPeak) / static_cast<double>(firmwareSize);
}

void FirmwareDownload1MiB(benchmark::State& state) {
    LogCapture quiet;
    testsupport::HttpTestServer server;
    server.putFile("lens/A001E0_0102.vxfw", std::string(firmwareSize, '\x5A'));
    auto net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    auto receiver = std::make_shared<WaitingFirmwareReceiver>();
    net->setDelegate(receiver);
    measureOneMiBDownloads(state, *receiver, [&] { net->downloadLensFirmware("A001E0_0102.vxfw"); });
}
BENCHMARK(FirmwareDownload1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void DataDownload1MiB(benchmark::State& state) {
    LogCapture quiet;
    testsupport::HttpTestServer server;
    server.putFile("lens/Lensimage_A001E0.png", std::string(firmwareSize, '\x5A'));
    auto net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    auto receiver = std::make_shared<WaitingDataReceiver>();
    net->setNotificationDelegate(receiver);
    measureOneMiBDownloads(state, *receiver, [&] { net->downloadLensImage("A001", "E0"); });
}
BENCHMARK(DataDownload1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-byte file: what remains is the transfer's fixed cost, its thread included.
void TinyDownloadRoundTrip(benchmark::State& state) {
    LogCapture quiet;
    testsupport::HttpTestServer server;
    server.putFile("adapter/varnixinfo.xml", "x");
    auto net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    auto receiver = std::make_shared<WaitingDataReceiver>();
    net->setNotificationDelegate(receiver);
    for (auto _ : state) {
        net->downloadAdapterModelsInfo();
        receiver->wait();
    }
    platform::waitForHttpTransfers(std::chrono::seconds(10));
}
BENCHMARK(TinyDownloadRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

using Seconds = std::chrono::duration<double>;
constexpr double mebibyte = 1024.0 * 1024.0;

// The curl command line fetching `url` to /dev/null: its wall time (process
// start included) and the speed it reports for the transfer alone.
struct CurlRun {
    double wallSeconds = 0;
    double transferBytesPerSecond = 0;
};

std::optional<CurlRun> runCurl(const std::string& url) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}", url};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/usr/bin/curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string reported;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    CurlRun run;
    run.wallSeconds = Seconds(std::chrono::steady_clock::now() - start).count();
    run.transferBytesPerSecond = std::strtod(reported.c_str(), nullptr);
    return run;
}

template <typename Receiver>
std::optional<double> timeDownload(Receiver& receiver, std::size_t size, const std::function<void()>& start) {
    const auto begin = std::chrono::steady_clock::now();
    start();
    receiver.wait();
    const double seconds = Seconds(std::chrono::steady_clock::now() - begin).count();
    platform::waitForHttpTransfers(std::chrono::seconds(10));
    if (receiver.failed || receiver.received != size) return std::nullopt;
    return seconds;
}

// One loopback file of range(0) MiB fetched in turn by the curl command line,
// the data path (a picture download) and the firmware path, every iteration.
// 16 MiB is the picture ceiling itself; larger files get ceilings that fit.
// Counters: MiB/s of each, and each path's speed as a share of curl's own
// transfer speed (ratio*) and of curl's wall time with its process start (ratio*Wall).
void DownloadPathsAgainstCurl(benchmark::State& state) {
    LogCapture quiet;
    const auto size = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    testsupport::HttpTestServer server;
    const std::string path = "lens/Lensimage_A001E0.png";
    server.putFile(path, std::string(size, '\x5A'));
    DownloadCeilings ceilings;
    ceilings.picture = std::max<std::int64_t>(ceilings.picture, static_cast<std::int64_t>(size));
    ceilings.firmware = std::max<std::int64_t>(ceilings.firmware, static_cast<std::int64_t>(size));
    auto net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()}, ceilings);
    auto data = std::make_shared<WaitingDataReceiver>();
    auto firmware = std::make_shared<WaitingFirmwareReceiver>();
    net->setNotificationDelegate(data);
    net->setDelegate(firmware);
    const std::string url = net->urlForPath(path);

    double curlTransfer = 0, curlWall = 0, dataSeconds = 0, firmwareSeconds = 0;
    for (auto _ : state) {
        const auto curl = runCurl(url);
        const auto dataRun = timeDownload(*data, size, [&] { net->downloadLensImage("A001", "E0"); });
        const auto firmwareRun = timeDownload(*firmware, size, [&] { net->downloadFirmware(path); });
        if (!curl || curl->transferBytesPerSecond <= 0 || !dataRun || !firmwareRun) {
            state.SkipWithError("a download failed (is /usr/bin/curl there?)");
            return;
        }
        curlTransfer += static_cast<double>(size) / curl->transferBytesPerSecond;
        curlWall += curl->wallSeconds;
        dataSeconds += *dataRun;
        firmwareSeconds += *firmwareRun;
    }
    const double bytes = static_cast<double>(size) * static_cast<double>(state.iterations());
    state.counters["curlMiBps"] = bytes / curlTransfer / mebibyte;
    state.counters["dataMiBps"] = bytes / dataSeconds / mebibyte;
    state.counters["firmwareMiBps"] = bytes / firmwareSeconds / mebibyte;
    state.counters["ratioData"] = curlTransfer / dataSeconds;
    state.counters["ratioFirmware"] = curlTransfer / firmwareSeconds;
    state.counters["ratioDataWall"] = curlWall / dataSeconds;
    state.counters["ratioFirmwareWall"] = curlWall / firmwareSeconds;
}
BENCHMARK(DownloadPathsAgainstCurl)->Arg(16)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The thread alone, for comparison with the round trip above.
void ThreadStartAndJoin(benchmark::State& state) {
    for (auto _ : state) {
        std::thread t([] {});
        t.join();
    }
}
BENCHMARK(ThreadStartAndJoin)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
