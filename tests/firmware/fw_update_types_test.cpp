/*
 * Checks how raw integers turn into the firmware update's enums and back: values inside a type's
 * set survive the round trip, and the others tried come back as an empty optional.
 */
#include <gtest/gtest.h>

#include "firmware/fw_update_types.h"

namespace varnix {
namespace {

TEST(FwUpdateTypes, ErrorCodeFromRawAcceptsExactlyTheElevenValues) {
    const int valid[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -3, -4};
    for (int v : valid) {
        auto code = fwErrorCodeFromRaw(v);
        ASSERT_TRUE(code.has_value()) << v;
        EXPECT_EQ(raw(*code), v);
    }
    // -2 lies between accepted values, so a plain range check from -4 to 7 would fail here; -5 and
    // 8 sit just outside.
    for (int v : {-2, -5, 8, 9, 100}) EXPECT_FALSE(fwErrorCodeFromRaw(v).has_value()) << v;
    EXPECT_EQ(fwErrorCodeFromRaw(-4), FwErrorCode::crcError);
    EXPECT_EQ(raw(FwErrorCode::formatError), -3);
}

TEST(FwUpdateTypes, TargetAndStateFromRaw) {
    EXPECT_EQ(fwUpdateTargetFromRaw(0), FwUpdateTarget::lens);
    EXPECT_EQ(fwUpdateTargetFromRaw(1), FwUpdateTarget::adapter);
    EXPECT_FALSE(fwUpdateTargetFromRaw(2).has_value());
    EXPECT_FALSE(fwUpdateTargetFromRaw(-1).has_value());
    for (int v = 0; v <= 7; ++v) EXPECT_EQ(raw(*fwUpdateStateFromRaw(v)), v);
    EXPECT_EQ(fwUpdateStateFromRaw(7), FwUpdateState::sendComplete);
    EXPECT_FALSE(fwUpdateStateFromRaw(8).has_value());
    EXPECT_FALSE(fwUpdateStateFromRaw(-1).has_value());
}

}  // namespace
}  // namespace varnix
