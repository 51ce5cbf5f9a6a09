/*
 * Checks the conversions from raw numbers to the device enumerations by trying ranges that reach
 * past the valid values at both ends, so gaps and out-of-range numbers are shown to give an empty
 * result.
 */
#include "device/application_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace varnix {
namespace {

TEST(ApplicationStateRaw, EveryListedValueRoundTripsAndNothingElseConverts) {
    const int listed[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 255};
    int converted = 0;
    // Going past 255 also catches a conversion that cuts its input down to one byte, where 256
    // would pass as 0.
    for (int value = -1; value <= 300; ++value) {
        const auto state = applicationStateFromRaw(value);
        const bool isListed = std::find(std::begin(listed), std::end(listed), value) != std::end(listed);
        EXPECT_EQ(state.has_value(), isListed) << value;
        if (state) {
            EXPECT_EQ(raw(*state), value);
            ++converted;
        }
    }
    // Nine values from 0 to 8, three from 10 to 12, and 255 make 13.
    EXPECT_EQ(converted, 13);
    EXPECT_EQ(applicationStateFromRaw(9), std::nullopt);
    EXPECT_EQ(applicationStateFromRaw(255), ApplicationState::terminate);
    EXPECT_EQ(applicationStateFromRaw(10), ApplicationState::idle);
}

TEST(ApplicationStateRaw, SmallEnumerationsConvertZeroToTwoOnly) {
    // -1 and 3 are the nearest values outside the range on either side.
    for (int value = -1; value <= 3; ++value) {
        const bool inRange = value >= 0 && value <= 2;
        EXPECT_EQ(threadStateFromRaw(value).has_value(), inRange) << value;
        EXPECT_EQ(processingErrorTypeFromRaw(value).has_value(), inRange) << value;
        EXPECT_EQ(usbThreadErrorCodeFromRaw(value).has_value(), inRange) << value;
    }
    EXPECT_EQ(threadStateFromRaw(2), ThreadState::responded);
    EXPECT_EQ(processingErrorTypeFromRaw(2), ProcessingErrorType::adapterConnectError);
    EXPECT_EQ(usbThreadErrorCodeFromRaw(2), UsbThreadErrorCode::overCurrent);
}

}  // namespace
}  // namespace varnix
