// Reading model-information documents that are nothing but commas: the heap a
// reading needs at its peak, beyond the document already in memory, in MiB and
// as a multiple of the document's size. The record is refused either way; what
// is measured is what the refusal costs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "device/device_info.h"
#include "bench/heap_counter.h"
#include "platform/debug_log.h"
#include "platform/xml_reader.h"
#include "server/model_info_records.h"


namespace varnix {
namespace {

constexpr std::size_t mebibyte = 1024 * 1024;

void reportPeak(benchmark::State& state, std::size_t worstPeak, std::size_t documentSize) {
    state.counters["peakMiB"] = static_cast<double>(worstPeak) / static_cast<double>(mebibyte);
    state.counters["peakPerDocument"] = static_cast<double>(worstPeak) / static_cast<double>(documentSize);
}

// The reader over a lens document whose record is `commas` commas, as the start-up screen holds it.
void LensDocumentOfCommas(benchmark::State& state) {
    LogCapture quiet;
    const auto commas = static_cast<std::size_t>(state.range(0)) * mebibyte;
    std::string text = "<lensinfo>";
    text.append(commas, ',');
    text += "</lensinfo>";
    const std::vector<std::uint8_t> document(text.begin(), text.end());
    text = std::string();
    std::size_t worstPeak = 0;
    for (auto _ : state) {
        bench::HeapPeak heap;
        heap.start();
        auto reader = std::make_unique<platform::XmlReader>(document);
        const ModelInfoReading reading = readModelInfoDocument(*reader, lensRecordKind);
        reader.reset();
        worstPeak = std::max(worstPeak, heap.sinceStart());
        if (reading.outcome != ModelInfoReading::Outcome::noRecord) {
            state.SkipWithError("the record was not refused once");
            break;
        }
    }
    reportPeak(state, worstPeak, document.size());
}
BENCHMARK(LensDocumentOfCommas)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

// The record text alone, as the reader hands it over.
void LensRecordOfCommas(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)) * mebibyte, ',');
    std::size_t worstPeak = 0;
    for (auto _ : state) {
        LensModelsInfo info;
        bench::HeapPeak heap;
        heap.start();
        const auto outcome = fillLensModelsInfo(text, info, 0);
        worstPeak = std::max(worstPeak, heap.sinceStart());
        if (outcome != RecordFillOutcome::wrongFieldCount) {
            state.SkipWithError("the record was not refused");
            break;
        }
    }
    reportPeak(state, worstPeak, text.size());
}
BENCHMARK(LensRecordOfCommas)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace varnix

BENCHMARK_MAIN();
