/*
 * Checks how model data travels from a server document to a filled record: an XML document is read
 * into one comma-separated text, and that text is split and converted into an adapter or lens
 * structure. The tests take the steps separately, from integer conversion through record filling
 * to document reading, and the last one joins the reader to the lens filler. A strict rule on the
 * number of fields runs through them: a wrong count is refused and the target stays as it was.
 * Within a lens record of the right length, a number that cannot be converted does not refuse the
 * record.
 */
#include "server/model_info_records.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/xml_reader.h"
#include "platform/integer_text.h"

namespace varnix {
namespace {

// A lens record of 27 fields; `changes` replaces fields by index.
std::string lensRecord(const std::map<int, std::string>& changes = {}) {
    // Indexes used by the cases below: 0 to 3 are texts, 4 to 7 flags, 8 and 9 counts, 10 to 17
    // the eight focus lengths, 18 and 19 maximum and minimum, 20 to 25 the limiter values, and 26
    // the key. Adding or moving a field here shifts the indexes in those cases.
    std::vector<std::string> fields = {"2024/05/06 07:08:09", "VX50", "Varnix 50mm F1.4", "0203", "true", "false",
                                       "true", "true", "6", "2", "10", "20", "30", "40", "50", "60", "70", "80",
                                       "25", "-25", "1", "12", "1", "10", "2", "11",
                                       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"};
    // An index must lie in 0 to 26, because the vector's operator[] does not check it. Replacing a
    // field keeps the count at 27 as long as the new text holds no comma.
    for (const auto& [index, text] : changes) fields[static_cast<std::size_t>(index)] = text;
    std::string out;
    // The comma goes before each field except the first, so 27 fields give 26 commas and no
    // trailing one. A trailing comma would count as a 28th, empty field.
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
    return out;
}

// The limits are not symmetric: 9223372036854775808 is refused, yet the same digits after a minus
// sign are accepted, as the 64-bit minimum lies one further from zero than the maximum. Leading
// zeros do not switch to octal (007 is 7), and blanks are refused on either side rather than
// trimmed.
TEST(IntegerText, OnlyAnOptionalSignAndDigitsWithinSixtyFourBits) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0", 0}, {"42", 42}, {"+42", 42}, {"-42", -42}, {"007", 7},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1a", std::nullopt}, {"+-1", std::nullopt},
        {"1.0", std::nullopt}, {"0x10", std::nullopt}, {"\xd9\xa3", std::nullopt} /* Arabic-Indic three */};
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(platform::integerFromText(text), expected) << '"' << text << '"';
    }
}

// Fields are split at commas alone; blanks and line breaks stay part of their field. ",," is
// therefore a valid record of three empty fields, while "d,0201,key," has four fields and is
// refused.
TEST(AdapterRecord, ExactlyThreeFieldsAreTakenAsTheyStand) {
    struct Case {
        std::string text;
        RecordFillOutcome outcome;
        AdapterModelsInfo expected;
    };
    // A default-constructed record, used as the expected value wherever the count is wrong: a
    // refused text must not leave the first fields behind.
    const AdapterModelsInfo start;
    const std::vector<Case> cases = {
        {"2024/01/02 03:04:05,0201,abc", RecordFillOutcome::taken, {"2024/01/02 03:04:05", "0201", "abc"}},
        {" d , 0201 ,\nkey\n", RecordFillOutcome::taken, {" d ", " 0201 ", "\nkey\n"}},
        {",,", RecordFillOutcome::taken, {"", "", ""}},
        {"d,0201", RecordFillOutcome::wrongFieldCount, start},
        {"d,0201,key,extra", RecordFillOutcome::wrongFieldCount, start},
        {"d,0201,key,", RecordFillOutcome::wrongFieldCount, start},
        {"", RecordFillOutcome::wrongFieldCount, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AdapterModelsInfo info;
        EXPECT_EQ(fillAdapterModelsInfo(c.text, info), c.outcome);
        EXPECT_EQ(info, c.expected);
    }
}

// The flags are "true", "false", "true", "true", so a swap of the first two would show. The last
// argument is 0, which adds nothing to the machine name; other values are covered below.
TEST(LensRecord, EveryFieldGoesToItsNamedField) {
    LensModelsInfo info;
    ASSERT_EQ(fillLensModelsInfo(lensRecord(), info, 0), RecordFillOutcome::taken);
    EXPECT_EQ(info.updateDate, "2024/05/06 07:08:09");
    EXPECT_EQ(info.modelName, "VX50");
    EXPECT_EQ(info.machineName, "Varnix 50mm F1.4");
    EXPECT_EQ(info.fwVersion, "0203");
    // Record order zoom, limiter, full-time manual, KX: limiter is the "false" one.
    EXPECT_TRUE(info.isFocusZoomEnable);
    EXPECT_FALSE(info.isFocusLimitEnable);
    EXPECT_TRUE(info.isFullTimeManualEnable);
    EXPECT_TRUE(info.isKxModeEnable);
    EXPECT_EQ(info.zoomCount, 6);
    EXPECT_EQ(info.focusCount, 2);
    // Fields 10 to 17 in record order, so array element n comes from field 10 + n.
    EXPECT_EQ(info.focusLength, (std::array<int, 8>{10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(info.focusMaximum, 25);
    EXPECT_EQ(info.focusMinimum, -25);
    EXPECT_EQ(info.focusLimitCount, 1);
    EXPECT_EQ(info.focusLimitSliderDivideCount, 12);
    EXPECT_EQ(info.focusLimit1NearDefault, 1);
    EXPECT_EQ(info.focusLimit1FarDefault, 10);
    EXPECT_EQ(info.focusLimit2NearDefault, 2);
    EXPECT_EQ(info.focusLimit2FarDefault, 11);
    EXPECT_EQ(info.decodeKey, "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
}

// Each case alters a few fields of the valid record and leaves the count at 27, so the outcome is
// taken even where a field cannot be converted. The check then looks at the fields concerned.
TEST(LensRecord, ConversionsOfSingleFields) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        // Value 1 appends a line break, two blanks and "x1.4" to the machine name, and 2 does the
        // same with "x2"; 0 and 3 append nothing. "M1" with 1 becomes "M1\n  x1.4", and an empty
        // name still gets the suffix.
        int convertionLens;
        std::function<void(const LensModelsInfo&)> check;
    };
    const std::vector<Case> cases = {
        {"flags: only the four letters true count", {{4, "TRUE"}, {5, "1"}, {6, " true"}, {7, "True"}}, 0,
         [](const LensModelsInfo& i) {
             // The comparison is exact: upper case, a leading blank and "1" all give false. Unlike
             // the integers, a flag text that is not recognised does not keep an earlier value, it
             // counts as false.
             EXPECT_FALSE(i.isFocusZoomEnable);
             EXPECT_FALSE(i.isFocusLimitEnable);
             EXPECT_FALSE(i.isFullTimeManualEnable);
             EXPECT_FALSE(i.isKxModeEnable);
         }},
        {"flags: true, false, true, TRUE", {{4, "true"}, {5, "false"}, {6, "true"}, {7, "TRUE"}}, 0,
         [](const LensModelsInfo& i) {
             EXPECT_TRUE(i.isFocusZoomEnable);
             EXPECT_FALSE(i.isFocusLimitEnable);
             EXPECT_TRUE(i.isFullTimeManualEnable);
             EXPECT_FALSE(i.isKxModeEnable);
         }},
        {"no integer keeps the earlier value",
         {{8, "six"}, {9, " 2"}, {12, ""}, {18, "+30"}, {19, "-0"}, {21, "99999999999"}}, 0,
         [](const LensModelsInfo& i) {
             // 8 is what a default-constructed record holds. "six" is no integer, so the field is
             // left alone; the 3, the 0 and the 10 below are such earlier values too.
             EXPECT_EQ(i.zoomCount, 8);
             EXPECT_EQ(i.focusCount, 3);
             EXPECT_EQ(i.focusLength[2], 0);
             // Field 12 was empty and left element 2 unchanged, but field 13 is still converted:
             // one bad length does not stop the ones after it.
             EXPECT_EQ(i.focusLength[3], 40);
             EXPECT_EQ(i.focusMaximum, 30);
             EXPECT_EQ(i.focusMinimum, 0);
             // 99999999999 fits in 64 bits, so integer conversion alone would accept it. The
             // narrower range of int is a second check, and failing it also keeps the earlier
             // value instead of a truncated one.
             EXPECT_EQ(i.focusLimitSliderDivideCount, 10);  // beyond an int
         }},
        {"texts keep blanks and line ends", {{1, " VX50 "}, {3, "0203\n"}, {26, " key"}}, 0,
         [](const LensModelsInfo& i) {
             // Texts are copied without trimming, so a stray blank or line end in the document
             // ends up in the record.
             EXPECT_EQ(i.modelName, " VX50 ");
             EXPECT_EQ(i.fwVersion, "0203\n");
             EXPECT_EQ(i.decodeKey, " key");
         }},
        {"converter lens 1", {{2, "M1"}}, 1, [](const LensModelsInfo& i) { EXPECT_EQ(i.machineName, "M1\n  x1.4"); }},
        {"converter lens 2", {{2, "M1"}}, 2, [](const LensModelsInfo& i) { EXPECT_EQ(i.machineName, "M1\n  x2"); }},
        {"converter lens 3", {{2, "M1"}}, 3, [](const LensModelsInfo& i) { EXPECT_EQ(i.machineName, "M1"); }},
        {"empty machine name, lens 1", {{2, ""}}, 1,
         [](const LensModelsInfo& i) { EXPECT_EQ(i.machineName, "\n  x1.4"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, since the cases on kept values depend on the defaults.
        LensModelsInfo info;
        ASSERT_EQ(fillLensModelsInfo(lensRecord(c.changes), info, c.convertionLens), RecordFillOutcome::taken);
        c.check(info);
    }
}

TEST(LensRecord, AnotherNumberOfFieldsLeavesTheRecordUntouched) {
    const std::string full = lensRecord();
    // The four texts have 28 fields (the last empty), 26 (the key cut off at the last comma), one
    // empty field, and 28 with a filled extra one. The limits on both sides of 27 are thus
    // covered.
    const std::vector<std::string> texts = {full + ",", full.substr(0, full.rfind(',')), "", full + ",extra"};
    for (const auto& text : texts) {
        LensModelsInfo info;
        // A marker that differs from the default shows that a refusal neither fills nor resets the
        // record. With converter lens 1, a suffix added before the count check would also show, in
        // the machine name.
        info.modelName = "kept";
        EXPECT_EQ(fillLensModelsInfo(text, info, 1), RecordFillOutcome::wrongFieldCount);
        LensModelsInfo expected;
        expected.modelName = "kept";
        EXPECT_EQ(info, expected);
    }
}

TEST(RecordFields, ATextOfNothingButCommasIsRefusedAsBefore) {
    // From one comma short of a record to far beyond: only the record's own count is taken.
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{25}, std::size_t{26},
                                    std::size_t{27}, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        // n commas separate n + 1 empty fields: 2 commas make an adapter record, 26 make a lens
        // record, and the other counts fit neither.
        const std::string commas(count, ',');
        AdapterModelsInfo adapter;
        EXPECT_EQ(fillAdapterModelsInfo(commas, adapter),
                  count + 1 == adapterRecordFieldCount ? RecordFillOutcome::taken : RecordFillOutcome::wrongFieldCount);
        LensModelsInfo lens;
        EXPECT_EQ(fillLensModelsInfo(commas, lens, 0),
                  count + 1 == lensRecordFieldCount ? RecordFillOutcome::taken : RecordFillOutcome::wrongFieldCount);
    }
    // The first 27 fields are valid here and 100000 empty ones follow. The record must still be
    // refused as a whole, without the valid beginning being written.
    LensModelsInfo info;
    EXPECT_EQ(fillLensModelsInfo(lensRecord() + std::string(100000, ','), info, 0), RecordFillOutcome::wrongFieldCount);
    EXPECT_EQ(info, LensModelsInfo{});
}

// ---- The reader of both documents

using Outcome = ModelInfoReading::Outcome;
using Stray = std::pair<std::string, bool>;  // element, in the record's element

// Turns the strays into plain pairs, which the cases can list literally and gtest can compare and
// print.
std::vector<Stray> straysOf(const ModelInfoReading& reading) {
    std::vector<Stray> out;
    for (const auto& s : reading.strays) out.emplace_back(s.element, s.inRecordElement);
    return out;
}

// One document with everything the reader reports about it. A stray is a run of text that did not
// become the record; its flag tells whether it stood in the element that should carry the record.
struct ReadingCase {
    const char* name;
    std::string document;
    Outcome outcome;
    std::string record;  // when the outcome is a record
    std::vector<Stray> strays;
    // Kept apart from the outcome because both can occur together: a record that was complete
    // before the XML broke is still returned, along with the error.
    bool parseError;
};

void expectReadings(ModelInfoRecordKind kind, const std::vector<ReadingCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelInfoReading reading = readModelInfoDocument(platform::XmlReader(c.document), kind);
        EXPECT_EQ(reading.outcome, c.outcome);
        // For an outcome other than record the text must be empty, so a caller cannot pick up a
        // text that was rejected.
        EXPECT_EQ(reading.record, c.outcome == Outcome::record ? c.record : std::string());
        EXPECT_EQ(straysOf(reading), c.strays);
        EXPECT_EQ(reading.parseError.has_value(), c.parseError);
        if (reading.parseError) {
            // rfind with start position 0 can match only at the very beginning, so a result of 0
            // means that the description starts with these words.
            EXPECT_EQ(reading.parseError->description.rfind("XML parse error at line", 0), 0u);
        }
    }
}

TEST(ModelInfoReader, AdapterDocuments) {
    const std::string record = "2024/01/01 00:00:00,0201,KEY";
    // A wrong field count makes the text a stray inside the right element, and a right count in
    // another element makes it a stray outside. In the last case the outer element is never
    // closed, so the first record comes with a parse error, and the nested one does not replace
    // it.
    expectReadings(adapterRecordKind,
                   {
                       {"three fields", "<?xml version=\"1.0\"?>\n<varnixinfo>" + record + "</varnixinfo>\n",
                        Outcome::record, record, {}, false},
                       {"two fields", "<varnixinfo>2024/01/01 00:00:00,0201</varnixinfo>", Outcome::noRecord, "",
                        {{"varnixinfo", true}}, false},
                       {"four fields", "<varnixinfo>a,0201,KEY,x</varnixinfo>", Outcome::noRecord, "",
                        {{"varnixinfo", true}}, false},
                       {"another root element", "<lensinfo>" + record + "</lensinfo>", Outcome::noRecord, "",
                        {{"lensinfo", false}}, false},
                       {"no XML", "Service Unavailable", Outcome::parseError, "", {}, true},
                       {"record, then junk", "<varnixinfo>" + record + "</varnixinfo><x/>", Outcome::record, record,
                        {}, true},
                       {"a second record inside the first",
                        "<varnixinfo>" + record + "<varnixinfo>a,b,c</varnixinfo>", Outcome::record, record, {},
                        true},
                   });
}

TEST(ModelInfoReader, LensDocuments) {
    // A line break after the root's end tag is not character data and leaves no trace, whereas
    // inside a parent it is reported as a stray of lensinfo, the element just closed. The error
    // page is well-formed and gives noRecord; the sign-in page leaves its input element open, so
    // parsing fails.
    expectReadings(lensRecordKind,
                   {
                       {"27 fields, a line break after the end tag", "<lensinfo>" + lensRecord() + "</lensinfo>\n",
                        Outcome::record, lensRecord(), {}, false},
                       {"inside a parent, the line break after its end tag still counts as its text",
                        "<doc><lensinfo>" + lensRecord() + "</lensinfo>\n</doc>", Outcome::record, lensRecord(),
                        {{"lensinfo", true}}, false},
                       {"trailing comma", "<lensinfo>" + lensRecord() + ",</lensinfo>", Outcome::noRecord, "",
                        {{"lensinfo", true}}, false},
                       {"another root element", "<varnixinfo>" + lensRecord() + "</varnixinfo>", Outcome::noRecord,
                        "", {{"varnixinfo", false}}, false},
                       {"an error page", "<html><body>404</body></html>", Outcome::noRecord, "", {{"body", false}},
                        false},
                       {"a sign-in page",
                        "<!DOCTYPE html><html><body><form><input type=\"submit\"></form></body></html>",
                        Outcome::parseError, "", {}, true},
                       {"no XML", "\x89PNG\r\n", Outcome::parseError, "", {}, true},
                       {"a second record is ignored",
                        "<lensinfo>" + lensRecord() + "<lensinfo>" + lensRecord({{1, "Second"}}) +
                            "</lensinfo></lensinfo>",
                        Outcome::record, lensRecord(), {}, false},
                   });
}

// Entities and line ends make expat hand the text over in pieces; the reader
// gets them joined as one run, which is the record.
TEST(ModelInfoReader, ARecordThatExpatSplitsIsReadAsOne) {
    const ModelInfoReading reading = readModelInfoDocument(
        platform::XmlReader("<lensinfo>" + lensRecord({{2, "Varnix &amp; Co&#x2122;"}, {26, "KEY\r\n"}}) +
                            "</lensinfo>"),
        lensRecordKind);
    ASSERT_EQ(reading.outcome, Outcome::record);
    // Had the pieces been judged one by one, each would have had the wrong number of fields and
    // turned up here as a stray.
    EXPECT_TRUE(reading.strays.empty());
    LensModelsInfo info;
    ASSERT_EQ(fillLensModelsInfo(reading.record, info, 2), RecordFillOutcome::taken);
    // The entity &amp; becomes "&", and &#x2122; becomes the three UTF-8 bytes E2 84 A2. The
    // suffix comes from converter lens 2.
    EXPECT_EQ(info.machineName, "Varnix & Co\xe2\x84\xa2\n  x2");
    // XML turns the pair "\r\n" into a single "\n" before the text is handed over; the filler then
    // keeps that line end.
    EXPECT_EQ(info.decodeKey, "KEY\n");
    EXPECT_EQ(info.zoomCount, 6);
}

}  // namespace
}  // namespace varnix
