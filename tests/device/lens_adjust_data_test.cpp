/*
 * Exercises the lens adjustment record: its starting values, the correction of values outside a
 * lens's ranges, the comparison of two records, the integrity check and the two shared instances.
 * The correction without an argument and the comparison depend on the lens last given to
 * LensBasicInfo::setShared, so the tests about them publish a lens before the call. Larger rule
 * sets are tables whose rows edit a fresh lens and fresh records through small lambdas, after
 * which one loop runs the call. The shared records outlive a single test, so the test that changes
 * them has to put them back.
 */
#include "device/lens_adjust_data.h"
#include "tests/support/lens_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace varnix {
namespace {

using Int = LensAdjustData::Int;
using Row = LensAdjustData::Row;

using testsupport::fullLens;

// The working and factory records must still equal a freshly built one here, which holds only
// while no other test leaves a change behind in them.
TEST(LensAdjustDataTest, NewRecordHoldsTheConstantsAndDefaults) {
    const LensAdjustData d;
    EXPECT_EQ(LensAdjustData::identifier, "VXLAD");
    EXPECT_EQ(LensAdjustData::dateFormatStr, "yyyyMMddHHmmss");
    EXPECT_EQ(LensAdjustData::dataCount, 33);
    EXPECT_EQ(LensAdjustData::commDataLength, 35);
    EXPECT_EQ(LensAdjustData::fileDataCount, 37);
    EXPECT_TRUE(d.isFullTimeManualEnable);
    EXPECT_EQ(d.fullTimeManual, 2);
    EXPECT_EQ(d.kxMode, 2);
    // The outer parentheses keep the commas of the template arguments and braces from being read
    // as separators between macro arguments.
    EXPECT_EQ((std::array<Int, 3>{d.focusLimitFirstNear, d.focusLimitFirstFar, d.focusLimitFirstMode}),
              (std::array<Int, 3>{0, 9, 1}));
    EXPECT_EQ((std::array<Int, 3>{d.focusLimitSecondNear, d.focusLimitSecondFar, d.focusLimitSecondMode}),
              (std::array<Int, 3>{0, 9, 1}));
    EXPECT_EQ(d.focusZoomClose, Row{});
    EXPECT_EQ(d.focusZoomCenter, Row{});
    EXPECT_EQ(d.focusZoomInfinite, Row{});
    EXPECT_EQ(LensAdjustData::working().get(), d);
    EXPECT_EQ(LensAdjustData::factoryDefault().get(), d);
}

// The receiver is the source and the argument the target: a.copyAdjustData(b) carries 5 and 3 from
// a into b. Writing -4 to b afterwards must leave the 5 in a, which fails if the two records share
// their row storage.
TEST(LensAdjustDataTest, CopiedArraysAreIndependent) {
    LensAdjustData a;
    a.focusZoomClose[0] = 5;
    a.kxMode = 3;
    LensAdjustData b;
    a.copyAdjustData(b);
    EXPECT_EQ(a, b);
    b.focusZoomClose[0] = -4;
    EXPECT_EQ(a.focusZoomClose[0], 5);
}

// ---------------------------------------------------------------- correction

struct CorrectionCase {
    const char* name;
    // Edits a default LensBasicInfo, so a row names just what differs from it. The defaults accept
    // offsets from -30 to 30 and limiter positions from 0 to 9.
    std::function<void(LensBasicInfo&)> lens;
    // Edits a fresh record into the state that the correction receives.
    std::function<void(LensAdjustData&)> before;
    // Fields not written here keep their earlier value in the expected record, so a correction
    // that touches an unrelated field fails the row as well.
    std::function<void(LensAdjustData&)> expected;  // applied to the `before` record
};

// An offset outside the range is replaced by (minimum + maximum) / 2 in integer division: 1 and 4
// give 2, -10 and 5 give -2. For a limiter, near is checked first, then far, then the pair. With
// near 12 and far 3, near becomes 0 and far may stay at 3; comparing the pair first would have
// found 12 above 3 and reset far to 9 too.
TEST(LensAdjustDataTest, CorrectionRulesInOrder) {
    // Being generic, this one lambda does nothing for a lens as well as for a record and fits both
    // kinds of column.
    const auto none = [](auto&) {};
    const CorrectionCase cases[] = {
        {"offset above the range goes to the middle", none, [](auto& d) { d.focusZoomClose[0] = 31; },
         [](auto& d) { d.focusZoomClose[0] = 0; }},
        {"offset below the range goes to the middle", none, [](auto& d) { d.focusZoomInfinite[7] = -31; },
         [](auto& d) { d.focusZoomInfinite[7] = 0; }},
        {"middle truncates toward zero (-5 / 2 = -2)",
         [](auto& l) { l.focusMinimum = -10; l.focusMaximum = 5; },
         [](auto& d) { d.focusZoomCenter[3] = 8; d.focusZoomCenter[4] = -11; },
         [](auto& d) { d.focusZoomCenter[3] = -2; d.focusZoomCenter[4] = -2; }},
        {"middle of a range that excludes 0 replaces the zero offsets",
         [](auto& l) { l.focusMinimum = 1; l.focusMaximum = 4; }, none,
         [](auto& d) { d.focusZoomClose.fill(2); d.focusZoomCenter.fill(2); d.focusZoomInfinite.fill(2); }},
        {"offsets beyond the lens's zoom count are corrected too",
         [](auto& l) { l.zoomCount = 3; l.isFocusZoomEnable = false; },
         [](auto& d) { d.focusZoomClose[7] = 99; }, [](auto& d) { d.focusZoomClose[7] = 0; }},
        {"near equal to far resets both", none,
         [](auto& d) { d.focusLimitFirstNear = 5; d.focusLimitFirstFar = 5; },
         [](auto& d) { d.focusLimitFirstNear = 0; d.focusLimitFirstFar = 9; }},
        {"near out of range goes to 0 first, then far stays above it", none,
         [](auto& d) { d.focusLimitFirstNear = 12; d.focusLimitFirstFar = 3; },
         [](auto& d) { d.focusLimitFirstNear = 0; d.focusLimitFirstFar = 3; }},
        {"negative near goes to 0", none,
         [](auto& d) { d.focusLimitSecondNear = -1; d.focusLimitSecondFar = 4; },
         [](auto& d) { d.focusLimitSecondNear = 0; }},
        {"far out of range goes to the last position", none,
         [](auto& d) { d.focusLimitSecondNear = 3; d.focusLimitSecondFar = 10; },
         [](auto& d) { d.focusLimitSecondFar = 9; }},
        {"far below near resets both", none,
         [](auto& d) { d.focusLimitSecondNear = 4; d.focusLimitSecondFar = 2; },
         [](auto& d) { d.focusLimitSecondNear = 0; d.focusLimitSecondFar = 9; }},
        {"divide count sets the last position", [](auto& l) { l.focusLimitSliderDivideCount = 5; }, none,
         [](auto& d) { d.focusLimitFirstFar = 4; d.focusLimitSecondFar = 4; }},
        {"limiter modes outside 1..2 become 1", none,
         [](auto& d) { d.focusLimitFirstMode = 0; d.focusLimitSecondMode = 3; },
         [](auto& d) { d.focusLimitFirstMode = 1; d.focusLimitSecondMode = 1; }},
        {"limiters are corrected on a lens without them", [](auto& l) { l.isFocusLimitEnable = false; },
         [](auto& d) { d.focusLimitSecondFar = -7; }, [](auto& d) { d.focusLimitSecondFar = 9; }},
        {"level 0 becomes 2, enable flag untouched", none,
         [](auto& d) { d.fullTimeManual = 0; d.isFullTimeManualEnable = false; },
         [](auto& d) { d.fullTimeManual = 2; }},
        {"level 4 becomes 2", none, [](auto& d) { d.fullTimeManual = 4; }, [](auto& d) { d.fullTimeManual = 2; }},
        {"KX mode 0 becomes 1, not the default 2", none, [](auto& d) { d.kxMode = 0; },
         [](auto& d) { d.kxMode = 1; }},
        {"KX mode 4 becomes 1", none, [](auto& d) { d.kxMode = 4; }, [](auto& d) { d.kxMode = 1; }},
        {"64-bit extremes", none,
         [](auto& d) {
             // The extremes pass through the ordinary rules: near falls back to 0 while far keeps
             // its default 9, and the KX mode goes to 1. Range checks that subtract instead of
             // compare could overflow on these values.
             d.focusZoomClose[1] = INT64_MIN;
             d.focusLimitFirstNear = INT64_MAX;
             d.kxMode = INT64_MIN;
         },
         [](auto& d) { d.focusZoomClose[1] = 0; d.focusLimitFirstNear = 0; d.kxMode = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LensBasicInfo lens;
        c.lens(lens);
        // The lens has to be published before the correction runs, because the call below takes no
        // lens and reads the shared one.
        LensBasicInfo::setShared(lens);
        LensAdjustData d;
        c.before(d);
        // Copied before the correction, so the expectation starts from the bad input and not from
        // the corrected record.
        LensAdjustData expected = d;
        c.expected(expected);
        // False reports that at least one value was changed, so a row whose input is already valid
        // does not belong in this table.
        EXPECT_FALSE(d.correctLensAdjustValueRange());
        EXPECT_EQ(d, expected);
        // The replacement values must satisfy the rules themselves; a middle or a limit that was
        // corrected again would return false here.
        EXPECT_TRUE(d.correctLensAdjustValueRange()) << "a second correction changes nothing";
    }
}

// Values on the edges count as inside, so this guards against comparisons that are one step too
// strict.
TEST(LensAdjustDataTest, ValuesInRangeAreLeftAlone) {
    LensBasicInfo::setShared(LensBasicInfo{});
    LensAdjustData d;
    d.focusZoomClose = {-30, 30, 0, 1, -1, 29, -29, 7};
    // Near 8 with far 9 is the tightest pair at the top of the slider: far sits on the last of ten
    // positions and near is one below it.
    d.focusLimitFirstNear = 8;
    d.focusLimitFirstFar = 9;
    d.focusLimitSecondMode = 2;
    d.fullTimeManual = 3;
    d.kxMode = 3;
    const LensAdjustData before = d;
    EXPECT_TRUE(d.correctLensAdjustValueRange());
    EXPECT_EQ(d, before);
}

// A lens may report an empty range; the correction must still settle on one result.
TEST(LensAdjustDataTest, EmptyRangesGiveAStableResult) {
    struct Case {
        const char* name;
        int minimum, maximum, divide;
        // The results expected for an offset that starts at 17, for one that starts at 0, and for
        // the two ends of a limiter.
        Int offset17, offset0, near, far;
    };
    // With minimum 5 and maximum -2 no offset can be inside, so 17 and 0 both become 3 / 2 = 1.
    // The last limiter position is the divide count minus 1: a count of 0 gives far -1, a count of
    // -5 gives -6. INT_MAX and INT_MIN add up to -1, whose half truncates to 0. The last row
    // widens to Int before subtracting, since INT_MIN - 1 does not fit in an int.
    const Case cases[] = {
        {"minimum above maximum", 10, -10, 10, 0, 0, 0, 9},
        {"minimum above maximum, odd sum", 5, -2, 10, 1, 1, 0, 9},
        {"divide count 1", -30, 30, 1, 17, 0, 0, 0},
        {"divide count 0", -30, 30, 0, 17, 0, 0, -1},
        {"negative divide count", -30, 30, -5, 17, 0, 0, -6},
        {"extreme lens values", INT_MAX, INT_MIN, INT_MIN, 0, 0, 0, static_cast<Int>(INT_MIN) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LensBasicInfo lens;
        lens.focusMinimum = c.minimum;
        lens.focusMaximum = c.maximum;
        lens.focusLimitSliderDivideCount = c.divide;
        LensBasicInfo::setShared(lens);
        LensAdjustData d;
        // A single non-zero entry is enough for the offset17 column; the untouched entry 7 of the
        // infinity row stands for offset0.
        d.focusZoomCenter[2] = 17;
        d.correctLensAdjustValueRange();
        EXPECT_EQ(d.focusZoomCenter[2], c.offset17);
        EXPECT_EQ(d.focusZoomInfinite[7], c.offset0);
        EXPECT_EQ(d.focusLimitFirstNear, c.near);
        EXPECT_EQ(d.focusLimitFirstFar, c.far);
        // Both limiters start with the same defaults and share one divide count, so they must end
        // at the same far position.
        EXPECT_EQ(d.focusLimitSecondFar, c.far);
        // With divide count 0 the pair settles at near 0 and far -1, which still breaks near below
        // far. True therefore means that the second pass left the values as they were, not that
        // they fit the lens.
        EXPECT_TRUE(d.correctLensAdjustValueRange());
    }
}

// ---------------------------------------------------------------- comparison

struct ComparisonCase {
    const char* name;
    // Edits the lens from fullLens(), the opposite start to the correction table: features are
    // taken away here, not added.
    std::function<void(LensBasicInfo&)> lens;
    // The record on which the comparison is called. Its side matters, because its own manual focus
    // flag decides whether the level is looked at.
    std::function<void(LensAdjustData&)> receiver;
    // The record passed as the argument; in nearly every row it carries the difference.
    std::function<void(LensAdjustData&)> other;
    bool equal;
};

// The lens decides what counts. Its zoom count limits how many entries of a row are compared,
// capped at 8 so that a count of 9 does not run past the row, while 0 or -4 compares none. One
// focus point drops the centre and infinity rows, two drop infinity only. A feature that the lens
// lacks hides its fields altogether.
TEST(LensAdjustDataTest, ComparisonLooksOnlyAtWhatTheLensSupports) {
    const auto none = [](auto&) {};
    const ComparisonCase cases[] = {
        {"identical records", none, none, none, true},
        {"offset within the zoom count", [](auto& l) { l.zoomCount = 3; }, none,
         [](auto& d) { d.focusZoomClose[2] = 1; }, false},
        {"offset beyond the zoom count", [](auto& l) { l.zoomCount = 3; }, none,
         [](auto& d) { d.focusZoomClose[3] = 1; }, true},
        {"zoom count above 8 compares all entries", [](auto& l) { l.zoomCount = 9; }, none,
         [](auto& d) { d.focusZoomInfinite[7] = 1; }, false},
        {"zoom count 0 compares no entry", [](auto& l) { l.zoomCount = 0; }, none,
         [](auto& d) { d.focusZoomClose[0] = 1; }, true},
        {"negative zoom count compares no entry", [](auto& l) { l.zoomCount = -4; }, none,
         [](auto& d) { d.focusZoomClose[0] = 1; }, true},
        {"middle row ignored with one focus point", [](auto& l) { l.focusCount = 1; }, none,
         [](auto& d) { d.focusZoomCenter[0] = 1; d.focusZoomInfinite[0] = 1; }, true},
        {"middle row compared with two focus points", [](auto& l) { l.focusCount = 2; }, none,
         [](auto& d) { d.focusZoomCenter[0] = 1; }, false},
        {"infinity row ignored with two focus points", [](auto& l) { l.focusCount = 2; }, none,
         [](auto& d) { d.focusZoomInfinite[0] = 1; }, true},
        {"close row compared", none, none, [](auto& d) { d.focusZoomClose[7] = -1; }, false},
        {"offsets ignored without focus adjustment", [](auto& l) { l.isFocusZoomEnable = false; }, none,
         [](auto& d) { d.focusZoomClose[0] = 1; d.focusZoomCenter[1] = 2; }, true},
        {"full-time manual flag differs", none, none, [](auto& d) { d.isFullTimeManualEnable = false; }, false},
        {"level differs while on", none, none, [](auto& d) { d.fullTimeManual = 3; }, false},
        {"level ignored while the receiver has it off", none,
         [](auto& d) { d.isFullTimeManualEnable = false; },
         [](auto& d) { d.isFullTimeManualEnable = false; d.fullTimeManual = 3; }, true},
        {"full-time manual ignored on a lens without it", [](auto& l) { l.isFullTimeManualEnable = false; }, none,
         [](auto& d) { d.isFullTimeManualEnable = false; d.fullTimeManual = 1; }, true},
        {"limiter 1 far differs", none, none, [](auto& d) { d.focusLimitFirstFar = 8; }, false},
        {"limiter 1 mode differs", none, none, [](auto& d) { d.focusLimitFirstMode = 2; }, false},
        {"limiter 2 near differs", none, none, [](auto& d) { d.focusLimitSecondNear = 1; }, false},
        {"limiter 2 ignored with one limiter", [](auto& l) { l.focusLimitCount = 1; }, none,
         [](auto& d) { d.focusLimitSecondNear = 1; d.focusLimitSecondMode = 2; }, true},
        {"limiters ignored on a lens without them", [](auto& l) { l.isFocusLimitEnable = false; }, none,
         [](auto& d) { d.focusLimitFirstNear = 1; d.focusLimitSecondFar = 2; }, true},
        {"KX mode differs", none, none, [](auto& d) { d.kxMode = 1; }, false},
        {"KX mode ignored on a lens without it", [](auto& l) { l.isKxModeEnable = false; }, none,
         [](auto& d) { d.kxMode = 1; }, true},
        {"nothing compared on a lens without features",
         [](auto& l) { l = LensBasicInfo{}; }, none,
         [](auto& d) { d.kxMode = 1; d.focusZoomClose[0] = 3; d.focusLimitFirstFar = 1; d.fullTimeManual = 0; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so features switched off by one row are back for the next.
        LensBasicInfo lens = fullLens();
        c.lens(lens);
        LensBasicInfo::setShared(lens);
        LensAdjustData receiver;
        LensAdjustData other;
        c.receiver(receiver);
        c.other(other);
        // This is not the same test as operator==, which the copy and correction tests use for
        // whole records; here two records can differ in a field and still count as equal.
        EXPECT_EQ(receiver.compareAdjustData(other), c.equal);
    }
}

// ---------------------------------------------------------------- shared instances

TEST(LensAdjustDataTest, AdoptingTheLensLimiterDefaultsTakesEndsAndModesThenCorrects) {
    // This lens is handed to the calls directly and is not published as the shared one.
    LensBasicInfo lens = fullLens();
    lens.focusLimit1NearDefault = 2;
    lens.focusLimit1FarDefault = 7;
    lens.focusLimit2NearDefault = 12;  // beyond the slider: the correction deals with it
    lens.focusLimit2FarDefault = 8;
    // The first two entries supply the modes of limiter 1 and limiter 2. They differ, so reading
    // them in the wrong order, or taking a later entry for limiter 2, would fail below.
    lens.focusLimitSwMode = {2, 1, 2, 2};
    LensAdjustData d;
    d.focusZoomClose[0] = 99;  // out of the lens's range: corrected as well
    // False comes from the correction that ends the adoption: the near default 12 and the offset
    // 99 both had to be replaced.
    EXPECT_FALSE(d.adoptLensLimiterDefaults(lens));
    EXPECT_EQ(d.focusLimitFirstNear, 2);
    EXPECT_EQ(d.focusLimitFirstFar, 7);
    EXPECT_EQ(d.focusLimitFirstMode, 2);
    EXPECT_EQ(d.focusLimitSecondMode, 1);
    EXPECT_TRUE(d.correctLensAdjustValueRange(lens)) << "already within the lens's ranges";
    // Only the loss of 99 is checked, since the replacement depends on the offset range of the
    // fixture lens.
    EXPECT_NE(d.focusZoomClose[0], 99);
}

// The range check takes the lens it is given, never the shared one, and names
// only the first value outside.
TEST(LensAdjustDataTest, IntegrityCheckUsesTheGivenLens) {
    // This lens allows offsets from -2 to 2 and positions from 0 to 3, much less than the default
    // lens that is published as the shared one.
    LensBasicInfo narrow;
    narrow.focusMinimum = -2;
    narrow.focusMaximum = 2;
    narrow.focusLimitSliderDivideCount = 4;
    LensBasicInfo::setShared(LensBasicInfo{});
    LensAdjustData d;
    // The default far of 9 lies beyond the last position 3, so both limiters are lowered before
    // the record can pass.
    d.focusLimitFirstFar = 3;
    d.focusLimitSecondFar = 3;
    std::vector<std::string> faults;
    EXPECT_TRUE(d.checkIntegrity(narrow, faults));
    EXPECT_TRUE(faults.empty());

    // An offset of 3 is outside the given lens but inside the shared default range, so a check
    // that read the shared lens would miss it.
    d.focusZoomCenter[2] = 3;
    // A second bad value, which must not appear in the list because the check stops at the offset.
    d.kxMode = 9;
    EXPECT_FALSE(d.checkIntegrity(narrow, faults));
    EXPECT_EQ(faults, std::vector<std::string>{"Error adjust check zoomCenter = 3"});
}

// Two threads add 2000 to one field each, so any increment lost between reading and writing leaves
// less than 4000. The third thread copies the working record into the factory one meanwhile,
// mixing whole-record reads and writes with the updates.
TEST(LensAdjustDataTest, SharedInstancesAreSafeUnderConcurrentUse) {
    constexpr int perThread = 2000;
    auto incrementer = [] {
        for (int i = 0; i < perThread; ++i) {
            // The read, the addition and the write have to happen inside one update call; a get
            // followed by a set would let the other thread's increment slip in between and be
            // overwritten.
            LensAdjustData::working().update([](LensAdjustData& d) { ++d.focusZoomClose[0]; });
        }
    };
    std::thread a(incrementer);
    std::thread b(incrementer);
    std::thread reader([] {
        for (int i = 0; i < perThread; ++i) {
            const LensAdjustData copy = LensAdjustData::working().get();
            LensAdjustData::factoryDefault().set(copy);
        }
    });
    // All three threads must be finished before the total is read and before the factory record is
    // changed below.
    a.join();
    b.join();
    reader.join();
    EXPECT_EQ(LensAdjustData::working().get().focusZoomClose[0], 2 * perThread);

    // update hands back what its callback returns, here the result of the correction. KX mode 0 is
    // out of range, so that result is false whatever the reader thread stored last.
    const bool unchanged = LensAdjustData::factoryDefault().update([](LensAdjustData& d) {
        d.kxMode = 0;
        return d.correctLensAdjustValueRange();
    });
    EXPECT_FALSE(unchanged);
    EXPECT_EQ(LensAdjustData::factoryDefault().get().kxMode, 1);
    LensAdjustData::working().set(LensAdjustData::factoryDefault().get());
    EXPECT_EQ(LensAdjustData::working().get(), LensAdjustData::factoryDefault().get());
    LensAdjustData::working().reset();
    EXPECT_EQ(LensAdjustData::working().get(), LensAdjustData{});
    LensAdjustData::factoryDefault().reset();  // the later tests find the shared records fresh
}

}  // namespace
}  // namespace varnix
