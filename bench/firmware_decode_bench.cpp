// Decryption of a 1 MiB firmware file: time per run and the peak of heap
// memory during a run, as a multiple of the file size (the file and the
// output are held in memory; nothing more is meant to be).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/heap_counter.h"
#include "firmware/decode_firmware.h"
#include "platform/debug_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/firmware_test_file.h"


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
        bench::HeapPeak heap;
        heap.start();
        decoder.main();
        peakRatio = static_cast<double>(heap.sinceStart()) / fileSize;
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
