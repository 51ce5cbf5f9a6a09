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
// The fill functions are pure (no shared record, no log): each reader (the
// start-up screen's below, the lens screen's of its own) takes the record it
// got, fills a copy of the shared record and stores it when it was taken.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

// The text split at ","; nothing is trimmed, empty fields are kept ("a,,b,"
// gives "a", "", "b", ""). Splitting stops at `fieldCount` + 1 fields, the last
// holding the rest of the text: enough to tell a record of `fieldCount` fields
// from any other, while a text of nothing but commas costs no more than itself.
std::vector<std::string_view> splitRecordFields(std::string_view text, std::size_t fieldCount);

// Fields 0..2 into updateDate, fwVersion, decodeKey, as they stand.
RecordFillOutcome fillAdapterModelsInfo(std::string_view recordText, AdapterModelsInfo& into);

// The 27 fields in index order. Texts as they stand; a flag is true only for
// "true"; an integer field that is no integer text (or does not fit an int)
// leaves its field as it was. The machine name gets "\n  x1.4" when
// `lensAttachedConvertionLens` is 1 and "\n  x2" when it is 2.
RecordFillOutcome fillLensModelsInfo(std::string_view recordText, LensModelsInfo& into,
                                     int lensAttachedConvertionLens);

// What the start-up screen does with the outcome of a document; called from
// inside the reading, on the thread that reads (a download's callback thread).
class StartupRecordActions {
public:
    virtual ~StartupRecordActions() = default;
    // AdapterModelsInfo::shared() holds the new record.
    virtual void adapterRecordTaken() = 0;
    // The adapter's document gave no record or was not well-formed.
    virtual void adapterDocumentFailed() = 0;
    // LensModelsInfo::shared() holds the new record.
    virtual void lensRecordTaken() = 0;
    // The lens's document gave no record or was not well-formed.
    virtual void lensDocumentFailed() = 0;
};

// The start-up screen's reader of both documents. It keeps the two readers
// (adapterInfoParser, lensInfoParser), the element last started and whether
// the document in hand has been dealt with, writes its log lines in "Init" and
// hands every outcome to the actions:
//   text of "varnixinfo" with 3 fields: record stored, adapterRecordTaken
//   text of "lensinfo" with 27 fields:  record stored, lensRecordTaken
//   text in another element: "[XML] Invalid element varnixinfo : <name>" (or lensinfo)
//   other field counts: nothing (the end of the document reports it)
//   end of a document without a record: adapterDocumentFailed / lensDocumentFailed
//   parse error: its description logged, then the failure once (none after a record)
// One document is read at a time; the readers may be set from any thread.
class StartupRecordReader : public platform::XmlReaderDelegate {
public:
    explicit StartupRecordReader(StartupRecordActions& actions);

    // Makes a reader over `document` the adapter's reader and reads it now.
    void readAdapterDocument(const std::vector<std::uint8_t>& document);

    // The lens's reader, kept until the lens's pictures are settled; none clears it.
    void setLensInfoParser(std::shared_ptr<platform::XmlReader> reader);
    std::shared_ptr<platform::XmlReader> lensInfoParser() const;
    std::shared_ptr<platform::XmlReader> adapterInfoParser() const;
    // Reads the lens's reader now; false when there is none.
    bool readLensDocument();

    // The reading state (tests; not from inside a reading).
    std::string parseKey() const;
    bool flgParserSuccess() const;

    // ---- platform::XmlReaderDelegate
    void parserDidStartDocument(const platform::XmlReader& reader) override;
    void didStartElement(const platform::XmlReader& reader, const std::string& elementName) override;
    void foundCharacters(const platform::XmlReader& reader, const std::string& text) override;
    void parserDidEndDocument(const platform::XmlReader& reader) override;
    void parseErrorOccurred(const platform::XmlReader& reader, const platform::XmlParseError& error) override;

private:
    enum class Document { adapter, lens, other };
    Document documentOf(const platform::XmlReader& reader) const;
    void read(const std::shared_ptr<platform::XmlReader>& reader);
    void documentFailed(Document document);

    StartupRecordActions& actions_;
    mutable std::mutex parsersMutex_;  // the two readers
    std::shared_ptr<platform::XmlReader> adapterInfoParser_;
    std::shared_ptr<platform::XmlReader> lensInfoParser_;
    // Held for a whole reading; guards parseKey_ and parserSuccess_.
    mutable std::mutex readingMutex_;
    std::string parseKey_;
    bool parserSuccess_ = false;
};

}  // namespace varnix
