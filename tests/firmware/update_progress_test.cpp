/*
 * Pins down the numbers behind the progress bar. Each state has a fixed value, downloading fills 5
 * to 40, decoding 40 to 50 and sending 50 to 100. Sending is split evenly between the parts, and
 * each part ends with a step for its reset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "firmware/update_progress.h"

namespace varnix {
namespace {

TEST(UpdateProgress, StateValuesAndTextKeys) {
    // Indexed by the raw state value, 0 to 7.
    const double values[] = {0, 5, 5, 40, 40, 50, 50, 100};
    for (int s = 0; s <= 7; ++s) {
        EXPECT_DOUBLE_EQ(progressForState(*fwUpdateStateFromRaw(s)), values[s]) << s;
    }
    EXPECT_EQ(stateTextKey(FwUpdateState::connecting), "updateStateConnecting");
    EXPECT_EQ(stateTextKey(FwUpdateState::downloadStart), "updateStateDownloading");
    EXPECT_EQ(stateTextKey(FwUpdateState::decodeStart), "updateStateDecoding");
    EXPECT_EQ(stateTextKey(FwUpdateState::sendStart), "updateStateSending");
    for (auto s : {FwUpdateState::reachable, FwUpdateState::downloadComplete, FwUpdateState::decodeComplete,
                   FwUpdateState::sendComplete}) {
        EXPECT_FALSE(stateTextKey(s).has_value());
    }
}

TEST(UpdateProgress, BandsAndPercentText) {
    // Half of the download band: 5 + 0.5 * 35 = 22.5, which the text cuts to 22. A quarter of the
    // decode band gives 40 + 0.25 * 10 = 42.5.
    EXPECT_DOUBLE_EQ(downloadProgress(0.5), 22.5);
    EXPECT_EQ(percentText(downloadProgress(0.5)), "22%");
    EXPECT_DOUBLE_EQ(decodeProgress(0.25), 42.5);
    EXPECT_EQ(percentText(decodeProgress(0.25)), "42%");
    EXPECT_EQ(percentText(39.99), "39%");
    EXPECT_EQ(percentText(100), "100%");
    EXPECT_EQ(percentText(0), "0%");
}

struct SendCase {
    int parts;
    int part;
    double fraction;
    bool isReset;
    double expected;
};

TEST(UpdateProgress, SendingFormula) {
    // With n parts each gets 50 / n, of which 5 belong to the reset and the rest to the data. For
    // two parts that is 20 + 5, so part 2 at one half stands at 50 + 25 + 10 = 85.
    const SendCase cases[] = {
        // one part: 50 to 95, reset 100
        {1, 1, 0.0, false, 50}, {1, 1, 1.0, false, 95}, {1, 1, 1.0, true, 100},
        // two parts: 50 to 70, reset 75; 75 to 95, reset 100
        {2, 1, 1.0, false, 70}, {2, 1, 1.0, true, 75}, {2, 2, 0.0, false, 75}, {2, 2, 0.5, false, 85},
        {2, 2, 1.0, true, 100},
        // three parts: share 35/3
        {3, 1, 1.0, false, 50 + 35.0 / 3}, {3, 1, 1.0, true, 50 + 50.0 / 3}, {3, 2, 1.0, false, 50 + 50.0 / 3 + 35.0 / 3},
        {3, 2, 1.0, true, 50 + 100.0 / 3}, {3, 3, 1.0, false, 95}, {3, 3, 1.0, true, 100},
        // ten parts: share 0, steps of 5 at each reset
        {10, 1, 0.7, false, 50}, {10, 1, 1.0, true, 55}, {10, 4, 0.3, false, 65}, {10, 10, 1.0, true, 100},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(sendProgress(c.fraction, c.part, c.parts, c.isReset), c.expected, 1e-9)
            << c.parts << " parts, part " << c.part << " p=" << c.fraction << " reset=" << c.isReset;
    }
}

// From 11 parts on, 50 / n is less than the 5 kept for a reset (50 / 11 is about 4.55), so the
// plain formula would give the data a negative share and the bar would step back.
TEST(UpdateProgress, ManyPartsNeverRunBackwardsAndEndAt100) {
    for (int parts : {11, 12, 25}) {
        // Carried over from part to part, so a step back at the start of a new part is caught too.
        double last = 50;
        for (int k = 1; k <= parts; ++k) {
            for (double p : {0.0, 0.25, 0.5, 1.0}) {
                const double v = sendProgress(p, k, parts, false);
                EXPECT_GE(v, last - 1e-9) << parts << " parts, part " << k << " p=" << p;
                last = v;
            }
            const double reset = sendProgress(1.0, k, parts, true);
            EXPECT_GE(reset, last);
            EXPECT_LE(reset, 100 + 1e-9);
            last = reset;
        }
        EXPECT_NEAR(last, 100, 1e-9) << parts;
    }
}

}  // namespace
}  // namespace varnix
