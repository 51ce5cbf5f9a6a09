/*
 * Checks how firmware versions compare: the first two characters are read as a number, and the
 * device is older only if its number is smaller.
 */
#include "firmware/firmware_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnix {
namespace {

TEST(FirmwareVersion, TheLeadingPairCountsCharactersNotBytes) {
    EXPECT_EQ(firmwareVersionLeadingPair("0102"), "01");
    EXPECT_EQ(firmwareVersionLeadingPair("\xc3\xa9" "01"), "\xc3\xa9" "0");  // é is two bytes, one character
    EXPECT_EQ(firmwareVersionLeadingPair("7"), "7");
    EXPECT_EQ(firmwareVersionLeadingPair(""), "");
    // The whole pair must be a number, so "1A" gives none, while "+2" is read as 2.
    EXPECT_EQ(firmwareVersionNumber("1A05"), std::nullopt);
    EXPECT_EQ(firmwareVersionNumber("+201"), 2);
}

// The last case is four bytes long and passes the length rule, but its pair, é and 0, is not a
// number.
TEST(FirmwareVersion, OlderOnlyForFourBytesWhoseLeadingPairsAreNumbers) {
    const struct {
        const char* device;
        const char* server;
        bool older;
    } cases[] = {
        {"0102", "0201", true},
        {"0150", "0199", false},  // only the first two characters count
        {"0201", "0102", false},
        {"0201", "0201", false},
        {"0102", "02010", false},
        {"010", "0201", false},
        {"0102", "x201", false},
        {"x102", "0201", false},
        {"0102", "+201", true},
        {"0102", "\xc3\xa9" "01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " / " + c.server);
        EXPECT_EQ(isFirmwareVersionOlder(c.device, c.server), c.older);
    }
}

}  // namespace
}  // namespace varnix
