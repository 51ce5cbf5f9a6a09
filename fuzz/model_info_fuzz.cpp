// The model-information documents as the server may send them: any bytes read
// by the start-up screen's reader as the adapter's and as the lens's document.
// Each reading ends in exactly one outcome, a record is taken only with the
// record's number of fields, and a refused record changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_info.h"
#include "fuzz_support.h"
#include "platform/integer_text.h"
#include "server/model_info_records.h"

namespace {

using namespace varnix;

// Counts calls instead of setting flags, so that an outcome reported twice gives 2 and breaks the
// checks for exactly one.
struct CountingActions : StartupRecordActions {
    int adapterTaken = 0, adapterFailed = 0, lensTaken = 0, lensFailed = 0;
    void adapterRecordTaken() override { ++adapterTaken; }
    void adapterDocumentFailed() override { ++adapterFailed; }
    void lensRecordTaken() override { ++lensTaken; }
    void lensDocumentFailed() override { ++lensFailed; }
};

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

// Puts one text run through the splitter and both record readers, whatever element it came from.
// The expected field count is the number of commas plus one, so an empty text counts as one field.
void checkFill(const std::string& text) {
    // Counted apart from the splitting, which stops one field past the record.
    const auto fields = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    // A text of 41 fields must give 28 pieces, one of 4 fields gives 4. The extra piece is what
    // lets a caller tell a record that is too long from one that fits.
    fuzz::require(splitRecordFields(text, lensRecordFieldCount).size() == std::min(fields, lensRecordFieldCount + 1),
                  "splitting stops one field past the record");
    LensModelsInfo lens;
    const LensModelsInfo before = lens;
    // The last argument takes the values 0, 1 and 2 depending on the text's length, so the same
    // input repeats the same call.
    const auto lensOutcome = fillLensModelsInfo(text, lens, static_cast<int>(text.size() % 3));
    // Comparing the two conditions checks both directions: 27 fields must be taken, and 26 or 28
    // must be refused.
    fuzz::require((lensOutcome == RecordFillOutcome::taken) == (fields == lensRecordFieldCount),
                  "a lens record is taken exactly with 27 fields");
    // Checked for taken and refused records alike.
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
    for (const auto field : splitRecordFields(text, lensRecordFieldCount)) {
        // Fields that are not integers are skipped. The values are compared and not the texts, so
        // a field may be spelt differently from what to_string writes; a text that no longer reads
        // as an integer gives an empty optional and fails.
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
    platform::XmlReader(document).parse(runs);
    // Holds for an empty input and for malformed documents as well.
    fuzz::require(runs.starts == 1 && runs.endings == 1, "a document starts once and ends once");
    for (const auto& text : runs.runs) checkFill(text);

    // Declared before the reader, which reports to it through a reference and so must not outlive
    // it.
    CountingActions actions;
    StartupRecordReader reader(actions);
    reader.readAdapterDocument(document);
    fuzz::require(actions.adapterTaken + actions.adapterFailed == 1, "the adapter's document has one outcome");
    // Must stand before the lens document is read, because the counters run on through both
    // readings.
    fuzz::require(actions.lensTaken + actions.lensFailed == 0, "the adapter's document says nothing of the lens");

    reader.setLensInfoParser(std::make_shared<platform::XmlReader>(document));
    // True means that a document was set and read, not that its record was accepted: a malformed
    // one must also return true here and show up in lensFailed.
    fuzz::require(reader.readLensDocument(), "a lens document that is set is read");
    fuzz::require(actions.lensTaken + actions.lensFailed == 1, "the lens's document has one outcome");
    return 0;
}
