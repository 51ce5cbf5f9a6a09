// Decryption of a 1 MiB firmware file: time per run and the peak of heap
// memory during a run, as a multiple of the file size (the file and the
// output are held in memory; nothing more is meant to be).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "firmware/decode_firmware.h"
#include "platform/debug_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/firmware_test_file.h"

namespace {

std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

// Each block carries its size in front so that the delete side can count it.
constexpr std::size_t header = alignof(std::max_align_t);

void* countedAllocate(std::size_t size) {
    auto* raw = static_cast<unsigned char*>(std::malloc(size + header));
    if (!raw) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(raw) = size;
    const std::size_t now = heapInUse.fetch_add(size) + size;
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return raw + header;
}

void countedFree(void* p) noexcept {
    if (!p) return;
    auto* raw = static_cast<unsigned char*>(p) - header;
    heapInUse.fetch_sub(*reinterpret_cast<std::size_t*>(raw));
    std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

namespace varnix {
namespace {

class Silent : public DecodeFirmwareDelegate {
public:
    void decodeProgressChanged(double) override {}
    void decodeProgressComplete(int) override {}
    void decodeFinish(FwErrorCode errorCode) override { code = errorCode; }
    FwErrorCode code = FwErrorCode::success;
};

void BM_DecodeOneMiB(benchmark::State& state) {
    LogCapture quiet(false);
    testsupport::TempFolder folder;
    testsupport::TestFirmwarePart part;
    part.data = testsupport::patternBytes(1024 * 1024 - 1024, 3);
    const auto encrypted = testsupport::encipherFirmware(testsupport::makePlainFirmware({part}));
    const std::string in = folder.file("fw.vxfw");
    testsupport::writeFileBytes(in, encrypted);
    const double fileSize = static_cast<double>(encrypted.size());

    double peakRatio = 0;
    for (auto _ : state) {
        auto delegate = std::make_shared<Silent>();
        DecodeFirmware decoder;
        decoder.setDelegate(delegate);
        decoder.setFileNameWithEncodeFile(in, folder.file("fw.dec"));
        decoder.setDecodeKey(testsupport::testDecodeKey);
        const std::size_t base = heapInUse.load();
        heapPeak.store(base);
        decoder.main();
        peakRatio = static_cast<double>(heapPeak.load() - base) / fileSize;
        if (delegate->code != FwErrorCode::success) {
            state.SkipWithError("decryption failed");
            return;
        }
    }
    state.counters["file_MiB"] = fileSize / (1024.0 * 1024.0);
    state.counters["peak_heap_x_file"] = peakRatio;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fileSize));
}
BENCHMARK(BM_DecodeOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
