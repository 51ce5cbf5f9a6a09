/*
 * Checks how comma-separated adapter and lens records become filled structures, first from plain
 * text and then from whole XML documents. The lower tests call the integer, splitting and filling
 * functions directly, mostly with variations of one valid lens record. The upper ones feed
 * documents to the start-up reader and compare three results: the actions it called, the lines it
 * logged and the shared record it left behind. Those shared records outlive a single test, so the
 * fixture resets them before each one.
 */
#include "server/model_info_records.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/debug_log.h"
#include "platform/integer_text.h"

namespace varnix {
namespace {

// A lens record of 27 fields; `changes` replaces fields by index.
std::string lensRecord(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> fields = {"2024/05/06 07:08:09", "VX50", "Varnix 50mm F1.4", "0203", "true", "false",
                                       "true", "true", "6", "2", "10", "20", "30", "40", "50", "60", "70", "80",
                                       "25", "-25", "1", "12", "1", "10", "2", "11",
                                       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"};
    for (const auto& [index, text] : changes) fields[static_cast<std::size_t>(index)] = text;
    std::string out;
    // The comma goes before each field but the first, so 27 fields get 26 commas and no trailing
    // one, which would count as a further empty field.
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
    return out;
}

TEST(IntegerText, OnlyAnOptionalSignAndDigitsWithinSixtyFourBits) {
    // The two limits are not symmetric: 9223372036854775808 is refused without a sign but accepted
    // with a minus. Leading zeros do not mean octal, so 007 is 7. Blanks, a second sign and digits
    // outside ASCII make the whole text invalid instead of ending the number early.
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

TEST(AdapterRecord, ExactlyThreeFieldsAreTakenAsTheyStand) {
    struct Case {
        std::string text;
        RecordFillOutcome outcome;
        AdapterModelsInfo expected;
    };
    // A refused record must leave the target as it was, which here means equal to a freshly made
    // one.
    const AdapterModelsInfo start;
    // The number of commas alone decides. Two commas with nothing around them are three empty
    // fields and are taken, while a trailing comma after the third field opens a fourth and is
    // refused. Blanks and line ends stay part of the text.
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

TEST(LensRecord, EveryFieldGoesToItsNamedField) {
    LensModelsInfo info;
    // The last argument selects the converter lens; 0 adds no suffix, so the machine name must
    // equal field 2 exactly.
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
    // Fields 10 to 17 fill the eight lengths in order, so field 10 + n goes to element n.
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

TEST(LensRecord, ConversionsOfSingleFields) {
    // Each case changes a few fields of the valid record and checks just the members they affect.
    // The number of fields stays 27, so the record itself is always taken.
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
        int convertionLens;
        std::function<void(const LensModelsInfo&)> check;
    };
    const std::vector<Case> cases = {
        {"flags: only the four letters true count", {{4, "TRUE"}, {5, "1"}, {6, " true"}, {7, "True"}}, 0,
         [](const LensModelsInfo& i) {
             // The comparison is exact: other case, a leading blank or the digit 1 all end as
             // false, without making the record invalid.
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
             // A field that is no integer is skipped and the value already in the structure stays,
             // here the default of a new one: 8, 3, 0 and 10. Field 12 is element 2 of the
             // lengths; leaving it empty does not shift element 3, which still gets 40 from field
             // 13. A plus sign is accepted and -0 becomes 0.
             EXPECT_EQ(i.zoomCount, 8);
             EXPECT_EQ(i.focusCount, 3);
             EXPECT_EQ(i.focusLength[2], 0);
             EXPECT_EQ(i.focusLength[3], 40);
             EXPECT_EQ(i.focusMaximum, 30);
             EXPECT_EQ(i.focusMinimum, 0);
             // The text 99999999999 fits 64 bits, so it parses, but it is too large for the int
             // member. It is then treated like text that is no number, not cut down to its lower
             // bits.
             EXPECT_EQ(i.focusLimitSliderDivideCount, 10);  // beyond an int
         }},
        {"texts keep blanks and line ends", {{1, " VX50 "}, {3, "0203\n"}, {26, " key"}}, 0,
         [](const LensModelsInfo& i) {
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
        LensModelsInfo info;
        ASSERT_EQ(fillLensModelsInfo(lensRecord(c.changes), info, c.convertionLens), RecordFillOutcome::taken);
        c.check(info);
    }
}

TEST(LensRecord, AnotherNumberOfFieldsLeavesTheRecordUntouched) {
    const std::string full = lensRecord();
    // These texts have 28, 26, one and 28 fields. The second cuts at the last comma and so loses
    // the key together with its separator.
    const std::vector<std::string> texts = {full + ",", full.substr(0, full.rfind(',')), "", full + ",extra"};
    for (const auto& text : texts) {
        LensModelsInfo info;
        // A value other than the default shows that a refused record neither writes fields nor
        // resets the structure. Converter lens 1 is passed so that a suffix added too early would
        // show up in the machine name.
        info.modelName = "kept";
        EXPECT_EQ(fillLensModelsInfo(text, info, 1), RecordFillOutcome::wrongFieldCount);
        LensModelsInfo expected;
        expected.modelName = "kept";
        EXPECT_EQ(info, expected);
    }
}

TEST(RecordFields, SplittingStopsOneFieldPastTheRecordAndTheLastHoldsTheRest) {
    // The limit is the number of fields wanted, and one more entry may follow as the sign of too
    // many. So "a,,b," gives four entries for a limit of 3, the last being the empty text after
    // the final comma. A shorter text gives just the fields it has.
    EXPECT_EQ(splitRecordFields("a,,b,", 3), (std::vector<std::string_view>{"a", "", "b", ""}));
    EXPECT_EQ(splitRecordFields("a,b,c,d,e", 3), (std::vector<std::string_view>{"a", "b", "c", "d,e"}));
    EXPECT_EQ(splitRecordFields("a,b", 3), (std::vector<std::string_view>{"a", "b"}));
    const std::string commas(100000, ',');
    const auto fields = splitRecordFields(commas, lensRecordFieldCount);
    ASSERT_EQ(fields.size(), lensRecordFieldCount + 1);
    // The first 27 fields are empty and use up 27 commas, so the last entry holds the remaining
    // 100000 - 27 = 99973 unsplit. The result stays at 28 entries however long the text is. The
    // entries are views, so the text is kept in a named string while they are read.
    EXPECT_EQ(fields.back().size(), commas.size() - lensRecordFieldCount);
}

TEST(RecordFields, ATextOfNothingButCommasIsRefusedAsBefore) {
    // From one comma short of a record to far beyond: only the record's own count is taken.
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{25}, std::size_t{26},
                                    std::size_t{27}, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        // A run of n commas separates n + 1 empty fields. Two commas therefore make an adapter
        // record and 26 make a lens record; the neighbouring counts check one field too few and
        // one too many.
        const std::string commas(count, ',');
        AdapterModelsInfo adapter;
        EXPECT_EQ(fillAdapterModelsInfo(commas, adapter),
                  count + 1 == adapterRecordFieldCount ? RecordFillOutcome::taken : RecordFillOutcome::wrongFieldCount);
        LensModelsInfo lens;
        EXPECT_EQ(fillLensModelsInfo(commas, lens, 0),
                  count + 1 == lensRecordFieldCount ? RecordFillOutcome::taken : RecordFillOutcome::wrongFieldCount);
    }
    LensModelsInfo info;
    // The first 27 fields are valid here, yet none may be stored, because the count is wrong only
    // after them.
    EXPECT_EQ(fillLensModelsInfo(lensRecord() + std::string(100000, ','), info, 0), RecordFillOutcome::wrongFieldCount);
    EXPECT_EQ(info, LensModelsInfo{});
}

// ---- The start-up screen's reader

class RecordingActions : public StartupRecordActions {
public:
    void adapterRecordTaken() override { calls.emplace_back("adapterTaken"); }
    void adapterDocumentFailed() override { calls.emplace_back("adapterFailed"); }
    void lensRecordTaken() override { calls.emplace_back("lensTaken"); }
    void lensDocumentFailed() override { calls.emplace_back("lensFailed"); }
    std::vector<std::string> calls;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class StartupReader : public ::testing::Test {
protected:
    void SetUp() override {
        // The records are shared by the whole process, so values from an earlier test would
        // otherwise appear here as if this one had filled them.
        AdapterModelsInfo::setShared({});
        LensModelsInfo::setShared({});
        LensBasicInfo::setShared({});
    }
    void readLens(const std::string& document) {
        reader.setLensInfoParser(std::make_shared<platform::XmlReader>(document));
        // True means that a parser was there and the document was read, not that its record was
        // good: documents that end in lensFailed pass this check as well. The parser must be set
        // first.
        ASSERT_TRUE(reader.readLensDocument());
    }
    // Log lines of category Init, without the time.
    std::vector<std::string> initLines() const {
        std::vector<std::string> out;
        for (const auto& l : log.linesWithoutTime()) {
            // The prefix is 7 characters long, which is what substr removes. Searching backwards
            // from position 0 matches at the start of the line only.
            if (l.rfind("[Init] ", 0) == 0) out.push_back(l.substr(7));
        }
        return out;
    }

    // The Init lines are `expected`, where "*" stands for any XML parse error.
    void expectInitLines(const std::vector<std::string>& expected) const {
        const auto lines = initLines();
        // The sizes must agree before the loop, since it uses one index for both lists. The text
        // of a parse error depends on the XML library, so for "*" just its beginning is compared.
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (expected[i] == "*") {
                EXPECT_EQ(lines[i].rfind("XML parse error at line", 0), 0u) << lines[i];
            } else {
                EXPECT_EQ(lines[i], expected[i]);
            }
        }
    }

    LogCapture log{false};
    RecordingActions actions;
    // The reader is built from actions, so it has to be declared after it.
    StartupRecordReader reader{actions};
};

TEST_F(StartupReader, AdapterDocuments) {
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> calls;
        std::vector<std::string> lines;  // "*" matches the parse error's description
        bool filled;
    };
    // A wrong field count fails without a log line, while a wrong element or broken XML is also
    // logged. Once the record has been taken, a later parse error is logged but takes nothing
    // back: the last two cases still report a single adapterTaken and keep the shared record. In
    // the last one the inner record is ignored.
    const std::vector<Case> cases = {
        {"three fields", "<?xml version=\"1.0\"?>\n<varnixinfo>2024/01/01 00:00:00,0201,KEY</varnixinfo>\n",
         {"adapterTaken"}, {}, true},
        {"two fields", "<varnixinfo>2024/01/01 00:00:00,0201</varnixinfo>", {"adapterFailed"}, {}, false},
        {"four fields", "<varnixinfo>a,0201,KEY,x</varnixinfo>", {"adapterFailed"}, {}, false},
        {"another root element", "<lensinfo>2024/01/01 00:00:00,0201,KEY</lensinfo>", {"adapterFailed"},
         {"[XML] Invalid element varnixinfo : lensinfo"}, false},
        {"no XML", "Service Unavailable", {"adapterFailed"}, {"*"}, false},
        {"record, then junk", "<varnixinfo>2024/01/01 00:00:00,0201,KEY</varnixinfo><x/>", {"adapterTaken"},
         {"*"}, true},
        {"a second record inside the first", "<varnixinfo>2024/01/01 00:00:00,0201,KEY<varnixinfo>a,b,c</varnixinfo>",
         {"adapterTaken"}, {"*"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One reader serves all cases, so the shared record, the calls and the log are emptied
        // before each. Otherwise a failing document would seem to have filled the record of the
        // case before.
        AdapterModelsInfo::setShared({});
        actions.calls.clear();
        log.clear();
        reader.readAdapterDocument(bytes(c.document));
        EXPECT_EQ(actions.calls, c.calls);
        expectInitLines(c.lines);
        const AdapterModelsInfo filled{"2024/01/01 00:00:00", "0201", "KEY"};
        EXPECT_EQ(AdapterModelsInfo::shared(), c.filled ? filled : AdapterModelsInfo{});
    }
}

TEST_F(StartupReader, LensDocuments) {
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
        bool filled;
    };
    // For the error page the log names body, the element around the text, and not the html root.
    // The trailing comma makes 28 fields, so that record fails although its XML is well formed.
    const std::vector<Case> cases = {
        {"27 fields", "<lensinfo>" + lensRecord() + "</lensinfo>\n", {"lensTaken"}, {}, true},
        {"trailing comma", "<lensinfo>" + lensRecord() + ",</lensinfo>", {"lensFailed"}, {}, false},
        {"another root element", "<varnixinfo>" + lensRecord() + "</varnixinfo>", {"lensFailed"},
         {"[XML] Invalid element lensinfo : varnixinfo"}, false},
        {"an error page", "<html><body>404</body></html>", {"lensFailed"},
         {"[XML] Invalid element lensinfo : body"}, false},
        {"no XML", "\x89PNG\r\n", {"lensFailed"}, {"*"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LensModelsInfo::setShared({});
        actions.calls.clear();
        log.clear();
        readLens(c.document);
        EXPECT_EQ(actions.calls, c.calls);
        expectInitLines(c.lines);
        // The model name stands for the whole record: VX50 comes from the sample, and A000 is the
        // default left by the reset above.
        EXPECT_EQ(LensModelsInfo::shared().modelName, c.filled ? "VX50" : "A000");
    }
}

TEST_F(StartupReader, ALensRecordThatExpatSplitsIsReadOnceWithTheLensConverterSuffix) {
    auto lens = LensBasicInfo::shared();
    // The reader is given no converter lens directly; it takes it from the shared basic
    // information, so this must be stored before the document is read.
    lens.lensAttachedConvertionLens = 2;
    LensBasicInfo::setShared(lens);
    // Entities and line ends make expat hand the text over in several pieces.
    readLens("<lensinfo>" + lensRecord({{2, "Varnix &amp; Co&#x2122;"}, {26, "KEY\r\n"}}) + "</lensinfo>");
    // A single entry shows that the pieces were joined before the fields were counted. Handling
    // each piece as a record would have given further calls or a failure.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"lensTaken"}));
    EXPECT_TRUE(initLines().empty());
    const LensModelsInfo info = LensModelsInfo::shared();
    // The entities arrive decoded, with the trade mark sign as three UTF-8 bytes, and the suffix
    // for converter lens 2 comes after the full name.
    EXPECT_EQ(info.machineName, "Varnix & Co\xe2\x84\xa2\n  x2");
    // XML turns a carriage return and line feed into a single line feed. That one is kept, since
    // the record's texts are not trimmed.
    EXPECT_EQ(info.decodeKey, "KEY\n");
    EXPECT_EQ(info.zoomCount, 6);
}

TEST_F(StartupReader, EachDocumentStartsUndecidedAndWithoutALensReaderNothingIsRead) {
    // No lens parser has been set yet, so the call returns false. It also reports no action, as
    // the list of calls at the end shows.
    EXPECT_FALSE(reader.readLensDocument());
    reader.readAdapterDocument(bytes("<varnixinfo>a,0201,KEY</varnixinfo>"));
    EXPECT_TRUE(reader.flgParserSuccess());
    // The adapter's success does not carry over to the lens's document.
    readLens("<lensinfo>too,few</lensinfo>");
    // Two fields are too few, so the flag must be false again after the adapter's document had set
    // it to true. The reader is also left expecting the lens element.
    EXPECT_FALSE(reader.flgParserSuccess());
    EXPECT_EQ(reader.parseKey(), "lensinfo");
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"adapterTaken", "lensFailed"}));
}

}  // namespace
}  // namespace varnix
