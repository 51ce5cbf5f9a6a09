#include "server/model_info_records.h"

#include <limits>

#include "platform/comma_fields.h"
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

RecordFillOutcome fillAdapterModelsInfo(std::string_view recordText, AdapterModelsInfo& into) {
    const auto fields = platform::splitCommaFields(recordText, adapterRecordFieldCount);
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
    const auto fields = platform::splitCommaFields(recordText, lensRecordFieldCount);
    if (fields.size() != lensRecordFieldCount) {
        return RecordFillOutcome::wrongFieldCount;
    }
    into.updateDate = std::string(fields[0]);
    into.modelName = std::string(fields[1]);
    into.machineName = std::string(fields[2]);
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

// ---- The reader

namespace {

// The events of one reading, turned into its answer.
class RecordFinder : public platform::XmlReaderDelegate {
public:
    explicit RecordFinder(ModelInfoRecordKind kind) : kind_(kind) {}

    ModelInfoReading take() && {
        if (found_) {
            reading_.outcome = ModelInfoReading::Outcome::record;
        } else if (reading_.parseError) {
            reading_.outcome = ModelInfoReading::Outcome::parseError;
        }
        return std::move(reading_);
    }

    void parserDidStartDocument(const platform::XmlReader&) override {}
    void didStartElement(const platform::XmlReader&, const std::string& elementName) override {
        element_ = elementName;
    }
    void foundCharacters(const platform::XmlReader&, const std::string& text) override {
        if (element_ != kind_.element) {
            reading_.strays.push_back({element_, false});
            return;
        }
        if (platform::splitCommaFields(text, kind_.fieldCount).size() != kind_.fieldCount) {
            reading_.strays.push_back({element_, true});
            return;
        }
        if (!found_) {
            found_ = true;
            reading_.record = text;
        }
    }
    void parserDidEndDocument(const platform::XmlReader&) override {}
    void parseErrorOccurred(const platform::XmlReader&, const platform::XmlParseError& error) override {
        reading_.parseError = error;
    }

private:
    const ModelInfoRecordKind kind_;
    std::string element_;  // the element last opened
    bool found_ = false;
    ModelInfoReading reading_;
};

}  // namespace

ModelInfoReading readModelInfoDocument(const platform::XmlReader& document, ModelInfoRecordKind kind) {
    RecordFinder finder(kind);
    document.parse(finder);
    return std::move(finder).take();
}

}  // namespace varnix
