// Firmware and data downloads from the loopback server: throughput, the heap
// a transfer needs at its peak (the body should be held once), and what the
// thread of its own costs each transfer.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "server/network_interface.h"
#include "tests/support/http_test_server.h"

namespace {

// Heap bytes in use and their peak, counted by the replaced operator new/delete.
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

void noteAllocation(void* p) {
    if (!p) return;
    const std::size_t now = heapInUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void noteRelease(void* p) {
    if (p) heapInUse.fetch_sub(malloc_usable_size(p));
}

}  // namespace

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}
void operator delete(void* p) noexcept {
    noteRelease(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    noteRelease(p);
    std::free(p);
}
#pragma GCC diagnostic pop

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
    void downloadFinished(DownloadType, const std::optional<std::vector<std::uint8_t>>& data,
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
        const std::size_t base = heapInUse.load();
        heapPeak.store(base);
        start();
        receiver.wait();
        platform::waitForHttpTransfers(std::chrono::seconds(10));
        worstPeak = std::max(worstPeak, heapPeak.load() - base);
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
