/*
 * Turns the comma-separated text of two XML documents into the shared adapter and lens records.
 * The reader is the delegate of its own XML readers: their callbacks bring element names and text,
 * a fill function puts the text into a copy of the shared record, and the copy is stored before
 * the matching action runs. parserSuccess_ links the callbacks: cleared at the start of a
 * document, set by a taken record or a handled failure, tested at the end. readingMutex_ is held
 * for a whole reading and parsersMutex_ is taken briefly inside it, so the opposite nesting could
 * deadlock.
 */
#include "server/model_info_records.h"

#include <limits>

#include "platform/debug_log.h"
#include "platform/integer_text.h"

namespace varnix {
namespace {

constexpr std::string_view trueText = "true";
constexpr std::string_view convertionLens1Suffix = "\n  x1.4";
constexpr std::string_view convertionLens2Suffix = "\n  x2";

// The comparison is exact, so "True" or " true" with a leading space gives false.
bool flagFromText(std::string_view text) { return text == trueText; }

// Leaves `field` as it was when the text is no integer or does not fit.
void assignInteger(std::string_view text, int& field) {
    const auto value = platform::integerFromText(text);
    // The range is tested before the cast, which could otherwise turn a large number into a
    // different int.
    if (value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max()) {
        field = static_cast<int>(*value);
    }
}

}  // namespace

// The returned views point into the caller's text, so they are valid only as long as it is; the
// fill functions copy what they keep into strings.
std::vector<std::string_view> splitRecordFields(std::string_view text, std::size_t fieldCount) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With fieldCount 3, "a,b,c" gives 3 fields, while "a,b,c,d,e" gives "a", "b", "c" and
        // then "d,e" uncut: 4 fields, so the caller's count test refuses it.
        if (comma == std::string_view::npos || fields.size() == fieldCount) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, comma - start));
        // After a trailing comma, start equals the text's length; find then gives npos and substr
        // an empty last field, with no read past the end.
        start = comma + 1;
    }
}

RecordFillOutcome fillAdapterModelsInfo(std::string_view recordText, AdapterModelsInfo& into) {
    const auto fields = splitRecordFields(recordText, adapterRecordFieldCount);
    if (fields.size() != adapterRecordFieldCount) {
        return RecordFillOutcome::wrongFieldCount;
    }
    into.updateDate = std::string(fields[0]);
    into.fwVersion = std::string(fields[1]);
    into.decodeKey = std::string(fields[2]);
    return RecordFillOutcome::taken;
}

RecordFillOutcome fillLensModelsInfo(std::string_view recordText, LensModelsInfo& into,
                                     int lensAttachedConvertionLens) {
    const auto fields = splitRecordFields(recordText, lensRecordFieldCount);
    // Tested before the first assignment: it keeps the target whole on a refusal and makes each
    // index used below valid.
    if (fields.size() != lensRecordFieldCount) {
        return RecordFillOutcome::wrongFieldCount;
    }
    into.updateDate = std::string(fields[0]);
    into.modelName = std::string(fields[1]);
    into.machineName = std::string(fields[2]);
    // The name was assigned afresh just above, so suffixes do not pile up when the same record is
    // filled twice. Values other than 1 and 2 leave the name bare.
    if (lensAttachedConvertionLens == 1) {
        into.machineName += convertionLens1Suffix;
    } else if (lensAttachedConvertionLens == 2) {
        into.machineName += convertionLens2Suffix;
    }
    into.fwVersion = std::string(fields[3]);
    // The record's flag order (zoom, limiter, full-time manual, KX) is not the record type's.
    into.isFocusZoomEnable = flagFromText(fields[4]);
    into.isFocusLimitEnable = flagFromText(fields[5]);
    into.isFullTimeManualEnable = flagFromText(fields[6]);
    into.isKxModeEnable = flagFromText(fields[7]);
    assignInteger(fields[8], into.zoomCount);
    assignInteger(fields[9], into.focusCount);
    constexpr std::size_t firstFocusLength = 10;
    for (std::size_t i = 0; i < into.focusLength.size(); ++i) {
        assignInteger(fields[firstFocusLength + i], into.focusLength[i]);
    }
    // The eight focus lengths take fields 10 to 17, so this is 18, and the key at 18 + 8 = 26 is
    // the last of the 27 fields. The loop above runs to the array's size while this offset uses
    // zoomCountMax, so the two must stay equal.
    constexpr std::size_t afterFocusLengths = firstFocusLength + zoomCountMax;
    assignInteger(fields[afterFocusLengths + 0], into.focusMaximum);
    assignInteger(fields[afterFocusLengths + 1], into.focusMinimum);
    assignInteger(fields[afterFocusLengths + 2], into.focusLimitCount);
    assignInteger(fields[afterFocusLengths + 3], into.focusLimitSliderDivideCount);
    assignInteger(fields[afterFocusLengths + 4], into.focusLimit1NearDefault);
    assignInteger(fields[afterFocusLengths + 5], into.focusLimit1FarDefault);
    assignInteger(fields[afterFocusLengths + 6], into.focusLimit2NearDefault);
    assignInteger(fields[afterFocusLengths + 7], into.focusLimit2FarDefault);
    into.decodeKey = std::string(fields[afterFocusLengths + 8]);
    return RecordFillOutcome::taken;
}

// ---- StartupRecordReader

StartupRecordReader::StartupRecordReader(StartupRecordActions& actions) : actions_(actions) {}

void StartupRecordReader::readAdapterDocument(const std::vector<std::uint8_t>& document) {
    // The reader must be in adapterInfoParser_ before it is read, because documentOf recognises
    // the adapter's document by the reader's address alone.
    auto reader = std::make_shared<platform::XmlReader>(document);
    {
        // This lock has to end before read: the callbacks call documentOf on the same thread,
        // which locks parsersMutex_ again, and a std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(parsersMutex_);
        adapterInfoParser_ = reader;
    }
    read(reader);
}

void StartupRecordReader::setLensInfoParser(std::shared_ptr<platform::XmlReader> reader) {
    std::lock_guard lock(parsersMutex_);
    lensInfoParser_ = std::move(reader);
}

std::shared_ptr<platform::XmlReader> StartupRecordReader::lensInfoParser() const {
    std::lock_guard lock(parsersMutex_);
    return lensInfoParser_;
}

std::shared_ptr<platform::XmlReader> StartupRecordReader::adapterInfoParser() const {
    std::lock_guard lock(parsersMutex_);
    return adapterInfoParser_;
}

bool StartupRecordReader::readLensDocument() {
    // The local pointer keeps the reader alive for the whole parse, even when another thread
    // replaces or clears lensInfoParser_ meanwhile. Text that arrives after such a change counts
    // as Document::other, since documentOf compares with the current members.
    const auto reader = lensInfoParser();
    if (!reader) {
        return false;
    }
    read(reader);
    return true;
}

std::string StartupRecordReader::parseKey() const {
    // Waits for a running reading to end. An action runs inside the reading with this mutex
    // already held, so it must not call this.
    std::lock_guard lock(readingMutex_);
    return parseKey_;
}

bool StartupRecordReader::flgParserSuccess() const {
    std::lock_guard lock(readingMutex_);
    return parserSuccess_;
}

void StartupRecordReader::read(const std::shared_ptr<platform::XmlReader>& reader) {
    // The callbacks run inside parse, so they use parseKey_ and parserSuccess_ without locking.
    // The actions run under this lock as well and must not start another reading on the same
    // thread.
    std::lock_guard lock(readingMutex_);
    reader->parse(*this);
}

StartupRecordReader::Document StartupRecordReader::documentOf(const platform::XmlReader& reader) const {
    std::lock_guard lock(parsersMutex_);
    if (&reader == lensInfoParser_.get()) {
        return Document::lens;
    }
    if (&reader == adapterInfoParser_.get()) {
        return Document::adapter;
    }
    return Document::other;
}

void StartupRecordReader::parserDidStartDocument(const platform::XmlReader& /*reader*/) {
    parserSuccess_ = false;
}

void StartupRecordReader::didStartElement(const platform::XmlReader& /*reader*/, const std::string& elementName) {
    // Not cleared when an element ends, so text that follows a nested element is still taken as
    // the nested element's.
    parseKey_ = elementName;
}

void StartupRecordReader::foundCharacters(const platform::XmlReader& reader, const std::string& text) {
    switch (documentOf(reader)) {
        case Document::adapter: {
            if (parseKey_ != adapterRecordElement) {
                errorLog(logCategoryInit, "[XML] Invalid element varnixinfo : " + parseKey_);
                return;
            }
            if (parserSuccess_) {
                return;  // one document, one record: a second one would make a second offer
            }
            AdapterModelsInfo info = AdapterModelsInfo::shared();
            if (fillAdapterModelsInfo(text, info) != RecordFillOutcome::taken) {
                return;
            }
            // Record first, then the flag, then the action: the action can read the new record
            // from shared(), and the end of the document no longer reports a failure.
            AdapterModelsInfo::setShared(info);
            parserSuccess_ = true;
            actions_.adapterRecordTaken();
            return;
        }
        case Document::lens: {
            if (parseKey_ != lensRecordElement) {
                errorLog(logCategoryInit, "[XML] Invalid element lensinfo : " + parseKey_);
                return;
            }
            if (parserSuccess_) {
                return;  // one document, one record: a second one would make a second offer
            }
            LensModelsInfo info = LensModelsInfo::shared();
            if (fillLensModelsInfo(text, info, LensBasicInfo::shared().lensAttachedConvertionLens) !=
                RecordFillOutcome::taken) {
                return;
            }
            LensModelsInfo::setShared(info);
            parserSuccess_ = true;
            actions_.lensRecordTaken();
            return;
        }
        case Document::other:
            return;
    }
}

void StartupRecordReader::parserDidEndDocument(const platform::XmlReader& reader) {
    if (parserSuccess_) {
        return;
    }
    documentFailed(documentOf(reader));
}

void StartupRecordReader::parseErrorOccurred(const platform::XmlReader& reader,
                                             const platform::XmlParseError& error) {
    errorLog(logCategoryInit, error.description);
    // An error behind a taken record, such as broken markup after it, is only logged; the record
    // stands.
    if (parserSuccess_) {
        return;
    }
    const Document document = documentOf(reader);
    if (document != Document::other) {
        // A failure handled here is not reported a second time.
        parserSuccess_ = true;
    }
    documentFailed(document);
}

void StartupRecordReader::documentFailed(Document document) {
    switch (document) {
        case Document::adapter:
            actions_.adapterDocumentFailed();
            return;
        case Document::lens:
            actions_.lensDocumentFailed();
            return;
        case Document::other:
            errorLog(logCategoryInit, "[XML] Invalid element : " + parseKey_);
            return;
    }
}

}  // namespace varnix
