// The model-information documents as the server may send them: any bytes read
// as the adapter's and as the lens's document. Each reading ends in exactly
// one outcome, a record is found only with the record's number of fields, and
// a refused record changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_info.h"
#include "fuzz_support.h"
#include "platform/comma_fields.h"
#include "platform/integer_text.h"
#include "server/model_info_records.h"

namespace {

using namespace varnix;

// Every text run of the document, as the reader hands them over.
struct TextRuns : platform::XmlReaderDelegate {
    std::vector<std::string> runs;
    int starts = 0, endings = 0;
    void parserDidStartDocument(const platform::XmlReader&) override { ++starts; }
    void didStartElement(const platform::XmlReader&, const std::string&) override {}
    void foundCharacters(const platform::XmlReader&, const std::string& text) override {
        // An error counts as an ending too, so text handed over after a parse error also breaks
        // this rule.
        fuzz::require(endings == 0, "no text after the document ended");
        runs.push_back(text);
    }
    void parserDidEndDocument(const platform::XmlReader&) override { ++endings; }
    // Shares the counter with the normal end: a reader that reported an error and then also the
    // end of the document would reach 2 and fail the check after the parse.
    void parseErrorOccurred(const platform::XmlReader&, const platform::XmlParseError&) override { ++endings; }
};

void checkFill(const std::string& text) {
    // Counted apart from the splitting, which stops one field past the record.
    const auto fields = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    fuzz::require(
        platform::splitCommaFields(text, lensRecordFieldCount).size() == std::min(fields, lensRecordFieldCount + 1),
        "splitting stops one field past the record");
    LensModelsInfo lens;
    const LensModelsInfo before = lens;
    const auto lensOutcome = fillLensModelsInfo(text, lens, static_cast<int>(text.size() % 3));
    fuzz::require((lensOutcome == RecordFillOutcome::taken) == (fields == lensRecordFieldCount),
                  "a lens record is taken exactly with 27 fields");
    fuzz::require(lens.focusLength.size() == before.focusLength.size(), "the focus lengths keep their count");
    if (lensOutcome != RecordFillOutcome::taken) {
        fuzz::require(lens.machineName == before.machineName && lens.fwVersion == before.fwVersion &&
                          lens.decodeKey == before.decodeKey && lens.zoomCount == before.zoomCount,
                      "a refused lens record changes nothing");
    }
    AdapterModelsInfo adapter;
    const auto adapterOutcome = fillAdapterModelsInfo(text, adapter);
    fuzz::require((adapterOutcome == RecordFillOutcome::taken) == (fields == adapterRecordFieldCount),
                  "an adapter record is taken exactly with 3 fields");
    for (const auto field : platform::splitCommaFields(text, lensRecordFieldCount)) {
        if (const auto value = platform::integerFromText(field)) {
            fuzz::require(platform::integerFromText(std::to_string(*value)) == value, "an integer reads back as itself");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzz::QuietLog quiet;
    const std::vector<std::uint8_t> document(bytes, bytes + size);

    TextRuns runs;
    const bool wellFormed = platform::XmlReader(document).parse(runs);
    fuzz::require(runs.starts == 1 && runs.endings == 1, "a document starts once and ends once");
    for (const auto& text : runs.runs) checkFill(text);

    const platform::XmlReader reader(document);
    for (const ModelInfoRecordKind kind : {adapterRecordKind, lensRecordKind}) {
        const ModelInfoReading reading = readModelInfoDocument(reader, kind);
        const bool found = reading.outcome == ModelInfoReading::Outcome::record;
        fuzz::require(found || reading.record.empty(), "a record only with the outcome of a record");
        fuzz::require(!found || platform::splitCommaFields(reading.record, kind.fieldCount).size() == kind.fieldCount,
                      "a record has the record's number of fields");
        fuzz::require((reading.outcome == ModelInfoReading::Outcome::parseError) ==
                          (!found && reading.parseError.has_value()),
                      "a parse error is the outcome only without a record");
        fuzz::require(reading.parseError.has_value() == !wellFormed,
                      "a parse error exactly for a document that is not well-formed");
    }
    return 0;
}
