#include "platform/comma_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace varnix::platform {
namespace {

TEST(CommaFields, SplittingStopsOneFieldPastTheCountAndTheLastHoldsTheRest) {
    EXPECT_EQ(splitCommaFields("a,,b,", 3), (std::vector<std::string_view>{"a", "", "b", ""}));
    EXPECT_EQ(splitCommaFields("a,b,c,d,e", 3), (std::vector<std::string_view>{"a", "b", "c", "d,e"}));
    EXPECT_EQ(splitCommaFields("a,b", 3), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(splitCommaFields("", 3), (std::vector<std::string_view>{""}));
    EXPECT_EQ(splitCommaFields(" a , b", 3), (std::vector<std::string_view>{" a ", " b"})) << "nothing is trimmed";
    // A text of nothing but commas costs no more than the count it is split for.
    const std::string commas(100000, ',');
    const auto fields = splitCommaFields(commas, 27);
    ASSERT_EQ(fields.size(), 28u);
    EXPECT_EQ(fields.back().size(), commas.size() - 27);
}

}  // namespace
}  // namespace varnix::platform
