#pragma once

// The two model-information records of the maker's server and their reading.
//
// The adapter's document has the root element "varnixinfo" whose text is 3
// comma-separated fields: update date, firmware version, decryption key. The
// lens's document has the root element "lensinfo" whose text is 27 fields:
// update date, model name, machine name, firmware version, four flags (zoom,
// limiter, full-time manual focus, KX mode), zoom count, focus count, the eight
// focus lengths, focus maximum and minimum, limiter count, slider divide count,
// the four limiter defaults, decryption key.
//
// The one reader of both documents and the fill functions are pure (no shared
// record, no log): each screen reads the document it got, logs what it must,
// fills a copy of the shared record from the record found and stores it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_info.h"
#include "platform/xml_reader.h"

namespace varnix {

inline constexpr std::string_view adapterRecordElement = "varnixinfo";
inline constexpr std::string_view lensRecordElement = "lensinfo";
inline constexpr std::size_t adapterRecordFieldCount = 3;
inline constexpr std::size_t lensRecordFieldCount = 27;

enum class RecordFillOutcome {
    taken,            // every field stored in the target
    wrongFieldCount,  // not exactly the record's number of fields; the target is untouched
};

// Fields 0..2 into updateDate, fwVersion, decodeKey, as they stand.
RecordFillOutcome fillAdapterModelsInfo(std::string_view recordText, AdapterModelsInfo& into);

// The 27 fields in index order. Texts as they stand; a flag is true only for
// "true"; an integer field that is no integer text (or does not fit an int)
// leaves its field as it was. The machine name gets "\n  x1.4" when
// `lensAttachedConvertionLens` is 1 and "\n  x2" when it is 2.
RecordFillOutcome fillLensModelsInfo(std::string_view recordText, LensModelsInfo& into,
                                     int lensAttachedConvertionLens);

// Which record a document is read for: its element and its number of fields.
struct ModelInfoRecordKind {
    std::string_view element;
    std::size_t fieldCount;
};
inline constexpr ModelInfoRecordKind adapterRecordKind{adapterRecordElement, adapterRecordFieldCount};
inline constexpr ModelInfoRecordKind lensRecordKind{lensRecordElement, lensRecordFieldCount};

// What one model-information document gave.
struct ModelInfoReading {
    enum class Outcome {
        record,      // `record` holds the document's record
        noRecord,    // well-formed, but no text of the element with the record's number of fields
        parseError,  // not well-formed, and no record before the error
    };
    Outcome outcome = Outcome::noRecord;
    // The first run of text in the record's element with exactly the record's
    // number of fields; a later one is ignored (one document, one record).
    std::string record;
    // Each other run of text, in document order, by the element last opened
    // (the reader has no end-of-element event, so text after the record's end
    // tag still counts as the record's element).
    struct StrayText {
        std::string element;
        bool inRecordElement = false;  // the record's element, with another number of fields
    };
    std::vector<StrayText> strays;
    // Why the document is not well-formed, also when a record came before the error.
    std::optional<platform::XmlParseError> parseError;
};

// Reads `document` for the record of `kind`. Every text run is taken as a
// whole record by itself; runs are never joined.
ModelInfoReading readModelInfoDocument(const platform::XmlReader& document, ModelInfoRecordKind kind);

}  // namespace varnix
