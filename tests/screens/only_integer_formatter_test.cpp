#include "screens/only_integer_formatter.h"
#include "platform/integer_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varnix {
namespace {

TEST(OnlyIntegerFormatter, EachKeystrokeOfATextIsJudgedByTheTextItWouldLeave) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"", true},
        {"-", true},   {"-1", true},  {"-12", true},  // a minus sign, then 12
        {"+", true},   {"+7", true},                  // a plus sign, then 7
        {"1-", false},                                // a sign after a digit
        {"12a", false},                               // a letter after digits
        {"1 2", false},                               // a space between digits
        {"- ", false},                                // a space after a leading sign
        {" 1", false},  {"--1", false}, {"+-1", false}, {"1.5", false},
        {"\xEF\xBC\x91", false},  // a full-width digit one: not ASCII
        {"1234567890123456789", true},    // 19 characters
        {"12345678901234567890", false},  // the 20th
        {"-123456789012345678", true},    // 19 with the sign
        {"-1234567890123456789", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnlyIntegerFormatter::isPartialStringValid(c.text), c.accepted) << '"' << c.text << '"';
    }
}

TEST(IntegerText, ReadsASignedRunOfDigitsWithinTheSixtyFourBitRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"+5", 5},
        {"-30", -30},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // 19 digits, one beyond the range
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::integerFromText(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace varnix
