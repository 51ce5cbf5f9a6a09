/*
 * Checks the conversion of lens settings into the 35-byte adjust payload and back. Two helpers
 * carry most of the work: one fills a fresh record from settings and returns its bytes, the other
 * loads bytes into a fresh record and converts them. Both use the forms that consult the shared
 * LensBasicInfo, so a test whose values depend on the lens must call setShared first. That lens
 * decides which bytes are zeroed and how limiter positions are mirrored.
 */
#include <gtest/gtest.h>

#include <functional>

#include "device/comm_data_format.h"
#include "device/lens_adjust_data.h"
#include "platform/debug_log.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

using Payload = std::vector<std::uint8_t>;

using testsupport::distinctSettings;
using testsupport::fullLens;

Payload sentPayload(const LensAdjustData& d) {
    CommDataFormat record;
    record.fromLensAdjustData(d);
    return record.data;
}

std::optional<LensAdjustData> received(const Payload& p) {
    CommDataFormat record;
    record.data = p;
    return record.toLensAdjustData();
}

// Both ends are inclusive, hence the added 1: bytes(p, 3, 4) gives two bytes. Nothing checks the
// range, so to must be below p.size().
Payload bytes(const Payload& p, std::size_t from, std::size_t to) {
    return Payload(p.begin() + static_cast<std::ptrdiff_t>(from), p.begin() + static_cast<std::ptrdiff_t>(to) + 1);
}

TEST(CommDataFormatAdjustTest, EveryFieldSurvivesTheRoundTrip) {
    // A complete round trip needs a lens that supports everything, since features a lens lacks are
    // sent as zeros and could not be read back.
    LensBasicInfo::setShared(fullLens());
    const LensAdjustData sent = distinctSettings();
    const auto back = received(sentPayload(sent));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sent);
}

// The forms that take a lens ignore the connected one: a screen can convert
// for the lens it shows without touching the shared record.
TEST(CommDataFormatAdjustTest, ALensHandedInDecidesAlone) {
    LensBasicInfo narrowSlider = fullLens();
    // Positions are mirrored as divide count - 1 - value, so near position 1 goes out as 18 on
    // this slider and as 8 on the shared 10-step one.
    narrowSlider.focusLimitSliderDivideCount = 20;
    LensBasicInfo::setShared(fullLens());
    const LensAdjustData sent = distinctSettings();
    CommDataFormat command;
    command.fromLensAdjustData(sent, narrowSlider);
    EXPECT_NE(command.data, sentPayload(sent));  // the limiter ends mirror on the other slider
    const auto back = command.toLensAdjustData(narrowSlider);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sent);
    EXPECT_NE(received(command.data), sent);
}

TEST(CommDataFormatAdjustTest, FullPayloadLayout) {
    LensBasicInfo::setShared(fullLens());
    const Payload p = sentPayload(distinctSettings());
    ASSERT_EQ(p.size(), 35u);
    // Level, KX byte and a reserved zero, then near, far, mode and a reserved zero per limiter.
    // The ends are already mirrored: first near 1 is sent as 9 - 1 = 8.
    EXPECT_EQ(bytes(p, 0, 10), (Payload{3, 1, 0, 8, 1, 2, 0, 6, 3, 1, 0}));
    // Focus entries are signed bytes in three runs of eight: close from 11, center from 19,
    // infinite from 27. Negative values go as two's complement, so -121 becomes 256 - 121 = 135,
    // or 0x87.
    EXPECT_EQ(p[11], 0x80);  // -128
    EXPECT_EQ(p[18], 0x87);  // -121
    EXPECT_EQ(p[19], 120);
    EXPECT_EQ(p[27], 0xEB);  // -21
}

TEST(CommDataFormatAdjustTest, ReplyIntoSettings) {
    LensBasicInfo::setShared(fullLens());
    Payload p(35, 0);
    p[0] = 3;
    p[1] = 2;
    p[2] = p[6] = p[10] = 0xAA;  // reserved, never read
    p[3] = 9;
    p[4] = 0;
    p[5] = 2;
    p[7] = 4;
    p[8] = 1;
    p[9] = 1;
    p[11] = 0xF6;
    p[26] = 0x7F;
    p[34] = 0x81;
    auto d = received(p);
    ASSERT_TRUE(d);
    // The payload has no separate enable byte: a non-zero level in byte 0 turns the flag on, and
    // zero turns it off.
    EXPECT_TRUE(d->isFullTimeManualEnable);
    EXPECT_EQ(d->fullTimeManual, 3);
    EXPECT_EQ(d->kxMode, 2);
    EXPECT_EQ(d->focusLimitFirstNear, 0);
    EXPECT_EQ(d->focusLimitFirstFar, 9);
    EXPECT_EQ(d->focusLimitFirstMode, 2);
    EXPECT_EQ(d->focusLimitSecondNear, 5);
    EXPECT_EQ(d->focusLimitSecondFar, 8);
    EXPECT_EQ(d->focusZoomClose[0], -10);
    EXPECT_EQ(d->focusZoomCenter[7], 127);
    EXPECT_EQ(d->focusZoomInfinite[7], -127);

    p[0] = 0;
    d = received(p);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isFullTimeManualEnable);
    EXPECT_EQ(d->fullTimeManual, 0);
}

TEST(CommDataFormatAdjustTest, LimiterEndsAreMirroredOnTheSlider) {
    struct Case {
        int divide;
        std::uint8_t nearByte, farByte;
        LensAdjustData::Int near, far;
    };
    // Wire bytes come before the settings they mean. In the second row 9 - 5 = 4 is near and 9 - 2
    // = 7 is far; with two steps the mirror is 1 - byte.
    const Case cases[] = {
        {10, 9, 0, 0, 9},
        {10, 5, 2, 4, 7},
        {2, 1, 0, 0, 1},
        {2, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.divide * 1000 + c.nearByte * 10 + c.farByte);
        LensBasicInfo lens = fullLens();
        lens.focusLimitSliderDivideCount = c.divide;
        LensBasicInfo::setShared(lens);
        Payload reply(35, 0);
        reply[3] = reply[7] = c.nearByte;
        reply[4] = reply[8] = c.farByte;
        const auto d = received(reply);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->focusLimitFirstNear, c.near);
        EXPECT_EQ(d->focusLimitFirstFar, c.far);
        EXPECT_EQ(d->focusLimitSecondNear, c.near);
        EXPECT_EQ(d->focusLimitSecondFar, c.far);
        const Payload sent = sentPayload(*d);
        EXPECT_EQ(bytes(sent, 3, 4), (Payload{c.nearByte, c.farByte}));
        EXPECT_EQ(bytes(sent, 7, 8), (Payload{c.nearByte, c.farByte}));
    }
}

TEST(CommDataFormatAdjustTest, ShortReplyGivesNoRecordAndTheErrorLine) {
    LogCapture capture;
    // One byte under the required 35 is refused just like an empty payload, and each refusal logs
    // one line.
    EXPECT_FALSE(received(Payload(34, 1)));
    EXPECT_FALSE(received(Payload{}));
    EXPECT_EQ(capture.linesWithoutTime(),
              (std::vector<std::string>{"[Comm] Adjust data convert error", "[Comm] Adjust data convert error"}));
    capture.clear();
    EXPECT_TRUE(received(Payload(35, 1)));
    Payload longer(40, 1);
    longer[35] = 0x55;
    EXPECT_EQ(received(longer), received(Payload(35, 1)));  // bytes past the 35th are ignored
    EXPECT_TRUE(capture.lines().empty());
}

struct GatingCase {
    const char* name;
    std::function<void(LensBasicInfo&)> lens;
    std::function<void(Payload&)> expected;  // applied to the payload of the full lens
};

TEST(CommDataFormatAdjustTest, PayloadFollowsWhatTheLensSupports) {
    // Unsupported features are zeroed in place, so later offsets do not shift. A zoom count above
    // eight is held to eight, and a negative one counts as none.
    const GatingCase cases[] = {
        {"every feature", [](auto&) {}, [](auto&) {}},
        {"zoom count 5 and two focus points",
         [](auto& l) { l.zoomCount = 5; l.focusCount = 2; },
         [](auto& p) {
             // Five zoom entries leave indexes 5 to 7 of each run empty: 11 + 5 = 16 to 18 and 19
             // + 5 = 24 to 26. Two focus points drop the third run, 27 to 34, entirely.
             for (std::size_t i : {16, 17, 18, 24, 25, 26}) p[i] = 0;
             for (std::size_t i = 27; i <= 34; ++i) p[i] = 0;
         }},
        {"zoom count 9 sends all eight entries", [](auto& l) { l.zoomCount = 9; }, [](auto&) {}},
        {"one focus point", [](auto& l) { l.focusCount = 1; },
         [](auto& p) { for (std::size_t i = 19; i <= 34; ++i) p[i] = 0; }},
        {"no focus adjustment", [](auto& l) { l.isFocusZoomEnable = false; },
         [](auto& p) { for (std::size_t i = 11; i <= 34; ++i) p[i] = 0; }},
        {"one limiter", [](auto& l) { l.focusLimitCount = 1; }, [](auto& p) { p[7] = p[8] = 0; }},
        {"no limiters", [](auto& l) { l.isFocusLimitEnable = false; },
         [](auto& p) { p[3] = p[4] = p[7] = p[8] = 0; }},
        {"limiter count 0", [](auto& l) { l.focusLimitCount = 0; },
         [](auto& p) { p[3] = p[4] = p[7] = p[8] = 0; }},
        {"no full-time manual focus", [](auto& l) { l.isFullTimeManualEnable = false; },
         [](auto& p) { p[0] = 0; }},
        {"no KX mode still sends the KX byte", [](auto& l) { l.isKxModeEnable = false; }, [](auto&) {}},
        {"negative zoom count sends no entry", [](auto& l) { l.zoomCount = -1; },
         [](auto& p) { for (std::size_t i = 11; i <= 34; ++i) p[i] = 0; }},
    };
    LensBasicInfo::setShared(fullLens());
    // Must be taken while the shared lens is still the full one, because the loop replaces it.
    const Payload full = sentPayload(distinctSettings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LensBasicInfo lens = fullLens();
        c.lens(lens);
        LensBasicInfo::setShared(lens);
        Payload expected = full;
        c.expected(expected);
        EXPECT_EQ(sentPayload(distinctSettings()), expected);
    }
}

TEST(CommDataFormatAdjustTest, LevelIsZeroWhileFullTimeManualIsOff) {
    LensBasicInfo::setShared(fullLens());
    LensAdjustData d = distinctSettings();
    // The record keeps its level of 3 and the lens supports the feature, so this flag alone forces
    // the zero.
    d.isFullTimeManualEnable = false;
    EXPECT_EQ(sentPayload(d)[0], 0);
}

TEST(CommDataFormatAdjustTest, CommandRecordFields) {
    LensBasicInfo::setShared(fullLens());
    CommDataFormat record;
    record.packetNumber = 7;
    record.reserved = 3;
    record.destination = 1;
    record.crc = {0x12, 0x34};
    record.data = Payload(50, 0xEE);
    record.fromLensAdjustData(distinctSettings());
    const Payload first = record.data;
    record.fromLensAdjustData(distinctSettings());
    EXPECT_EQ(record.data, first);
    EXPECT_EQ(record.data.size(), 35u);
    // The length is the 35 payload bytes plus one, low byte first. Destination and function code
    // are set too, while packet number, reserved and crc keep the caller's values.
    EXPECT_EQ(record.commandLength, (std::array<std::uint8_t, 2>{36, 0}));
    EXPECT_EQ(record.destination, 0);
    EXPECT_EQ(record.funcNumber, 0xFB);
    EXPECT_EQ(record.packetNumber, 7);
    EXPECT_EQ(record.reserved, 3);
    EXPECT_EQ(record.crc, (std::array<std::uint8_t, 2>{0x12, 0x34}));
}

// Values the callers never pass go as their low byte, without undefined arithmetic.
TEST(CommDataFormatAdjustTest, OutOfRangeValuesGoAsTheirLowByte) {
    LensBasicInfo::setShared(fullLens());
    // A new record has full-time manual focus on, so its level reaches byte 0 instead of being
    // zeroed.
    LensAdjustData d;
    d.fullTimeManual = 0x1FF;
    d.kxMode = -1;
    // A signed 9 - INT64_MIN would overflow. Modulo 256, INT64_MIN is 0 and INT64_MAX is 255, so
    // the bytes are 9 and 9 - 255 = -246, which is 10.
    d.focusLimitFirstNear = INT64_MIN;
    d.focusLimitFirstFar = INT64_MAX;
    d.focusZoomClose[0] = 300;
    const Payload p = sentPayload(d);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[3], 9);               // 9 - INT64_MIN, low byte
    EXPECT_EQ(p[4], 10);              // 9 - INT64_MAX, low byte
    EXPECT_EQ(p[11], 300 & 0xFF);
}

}  // namespace
}  // namespace varnix
