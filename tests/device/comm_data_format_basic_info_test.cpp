/*
 * Checks how the basic info replies of the adapter and of the lens are parsed into records, and
 * when they are refused. Two builders make a valid payload of the minimum length; a table row
 * edits a fresh copy, a helper puts it into a new CommDataFormat and converts it, and the row
 * states the outcome. A refusal is an empty optional, so one bad field discards the whole record.
 * No shared record is involved, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "device/comm_data_format.h"

namespace varnix {
namespace {

using Payload = std::vector<std::uint8_t>;

// The filled bytes give firmware "1205" from 35 and 36, mount 2 from 47, hardware "01" from 48 and
// communication version "0003" from 49 and 50. The zeros elsewhere are not looked at by these
// tests.
Payload validAdapterPayload() {
    Payload p(63, 0);
    p[35] = 0x12;
    p[36] = 0x05;
    p[47] = 2;
    p[48] = 0x01;
    p[49] = 0x00;
    p[50] = 0x03;
    return p;
}

Payload validLensPayload() {
    Payload p(85, 0);
    // The name field spans bytes 3 to 18 and ends at its first zero, so these four characters read
    // as "L123". The serial after it fills all of 19 to 34.
    p[3] = 'L';
    p[4] = '1';
    p[5] = '2';
    p[6] = '3';
    for (int i = 0; i < 16; ++i) p[static_cast<std::size_t>(19 + i)] = static_cast<std::uint8_t>('0' + i % 10);
    // Firmware versions take two BCD bytes each, so a pair of 0x01 reads as "0101".
    for (int i = 35; i <= 42; ++i) p[static_cast<std::size_t>(i)] = 0x01;
    p[47] = 0x02;
    p[48] = 0x00;
    p[49] = 0x00;
    p[50] = 0x03;
    p[51] = 0x0F;
    p[52] = 1;
    p[53] = 8;
    p[54] = 3;
    p[55] = 0x02;
    p[56] = 10;
    // The focus range is signed: 0x1E is 30 and 0xE2 is 226 - 256 = -30.
    p[63] = 0x1E;
    p[64] = 0xE2;
    // Limiter defaults are mirrored on the slider as divide count - 1 - byte: with 10 steps, byte
    // 9 is near position 0 and byte 0 is far position 9.
    p[65] = 9;
    p[66] = 0;
    p[67] = 9;
    p[68] = 0;
    return p;
}

std::optional<AdapterBasicInfo> adapterFrom(const Payload& p) {
    CommDataFormat r;
    r.data = p;
    return r.toAdapterBasicInfo();
}

std::optional<LensBasicInfo> lensFrom(const Payload& p) {
    CommDataFormat r;
    r.data = p;
    return r.toLensBasicInfo();
}

TEST(BcdToString, DigitsAndRejects) {
    // A byte is refused as soon as either half is above 9: 0x1A fails on its low half, 0xA0 on its
    // high half. Valid bytes keep their leading zero.
    const std::pair<std::uint8_t, std::optional<std::string>> cases[] = {
        {0x00, "00"}, {0x07, "07"}, {0x12, "12"}, {0x42, "42"}, {0x99, "99"},
        {0x0A, std::nullopt}, {0x0F, std::nullopt}, {0x1A, std::nullopt}, {0x1F, std::nullopt},
        {0xA0, std::nullopt}, {0xFF, std::nullopt}, {0x9A, std::nullopt},
    };
    for (const auto& [byte, expected] : cases) {
        // The cast prints a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(CommDataFormat::bcdToString(byte), expected) << int(byte);
    }
}

TEST(AdapterBasicInfoReply, Table) {
    struct Case {
        const char* name;
        std::function<void(Payload&)> edit;
        std::optional<AdapterBasicInfo> expected;
    };
    // Firmware bytes may be 0xFF, which reads as "ff", while the same value in the hardware or
    // communication bytes is refused. Mount 0 passes with firmware "ffff" but not with "1205", and
    // mounts 4 and 5 are refused. A longer payload is accepted and its tail ignored.
    const Case cases[] = {
        {"63 bytes valid", [](Payload&) {}, AdapterBasicInfo{"1205", 2, "01", "0003"}},
        {"62 bytes", [](Payload& p) { p.resize(62); }, std::nullopt},
        {"longer payload accepted", [](Payload& p) { p.resize(100, 0xEE); }, AdapterBasicInfo{"1205", 2, "01", "0003"}},
        {"ffff with mount 0", [](Payload& p) { p[35] = 0xFF; p[36] = 0xFF; p[47] = 0; }, AdapterBasicInfo{"ffff", 0, "01", "0003"}},
        {"01ff mount 5", [](Payload& p) { p[35] = 0x01; p[36] = 0xFF; p[47] = 5; }, std::nullopt},
        {"01ff mount 1", [](Payload& p) { p[35] = 0x01; p[36] = 0xFF; p[47] = 1; }, AdapterBasicInfo{"01ff", 1, "01", "0003"}},
        {"mount 0 normal firmware", [](Payload& p) { p[47] = 0; }, std::nullopt},
        {"mount 4", [](Payload& p) { p[47] = 4; }, std::nullopt},
        {"hw 0xFF", [](Payload& p) { p[48] = 0xFF; }, std::nullopt},
        {"firmware byte not BCD", [](Payload& p) { p[36] = 0x1A; }, std::nullopt},
        {"comm byte not BCD", [](Payload& p) { p[50] = 0xFF; }, std::nullopt},
        {"ff rule only for firmware bytes", [](Payload& p) { p[35] = 0xFF; p[49] = 0xFF; }, std::nullopt},
    };
    for (const auto& c : cases) {
        Payload p = validAdapterPayload();
        c.edit(p);
        EXPECT_EQ(adapterFrom(p), c.expected) << c.name;
    }
}

TEST(LensBasicInfoReply, ValidPayloadFillsEveryField) {
    const auto info = lensFrom(validLensPayload());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->modelName, "L123");
    EXPECT_EQ(info->serialNumber, "0123456789012345");
    EXPECT_EQ(info->main0FwVersion, "0101");
    EXPECT_EQ(info->sub1FwVersion, "0101");
    EXPECT_EQ(info->hwVersion, "0200");
    EXPECT_EQ(info->communicationVersion, "0003");
    EXPECT_TRUE(info->isFocusZoomEnable && info->isFullTimeManualEnable && info->isFocusLimitEnable && info->isKxModeEnable);
    EXPECT_EQ(info->kxAdjType, 1);
    EXPECT_EQ(info->zoomCount, 8);
    EXPECT_EQ(info->focusCount, 3);
    EXPECT_EQ(info->focusLimitCount, 2);
    EXPECT_EQ(info->focusLimitSwType, 0);
    EXPECT_EQ(info->focusLimitSliderDivideCount, 10);
    EXPECT_EQ(info->focusMaximum, 30);
    EXPECT_EQ(info->focusMinimum, -30);
    EXPECT_EQ(info->focusLimit1NearDefault, 0);
    EXPECT_EQ(info->focusLimit1FarDefault, 9);
    EXPECT_EQ(info->lensAttachedConvertionLens, 0);
}

TEST(LensBasicInfoReply, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Payload&)> edit;
        std::function<void(const std::optional<LensBasicInfo>&)> check;
    };
    const auto none = [](const std::optional<LensBasicInfo>& r) { EXPECT_FALSE(r.has_value()); };
    // A divide count below 2 refuses the record. Limiter defaults are not clamped: with 2 steps
    // byte 9 gives 2 - 1 - 9 = -8, and with 10 steps byte 12 gives -3. Distances are pairs from
    // byte 69, low byte first, so 0x34, 0x12 is 0x1234 = 4660. Name bytes count as code points of
    // their own: 0xC5 becomes the two bytes C3 85, even where the raw bytes would already form a
    // UTF-8 sequence.
    const Case cases[] = {
        {"84 bytes", [](Payload& p) { p.resize(84); }, none},
        {"byte 35 = 0x0A", [](Payload& p) { p[35] = 0x0A; }, none},
        {"hw byte not BCD", [](Payload& p) { p[48] = 0xFF; }, none},
        {"divide count 1", [](Payload& p) { p[56] = 1; }, none},
        {"divide count 0", [](Payload& p) { p[56] = 0; }, none},
        {"divide count 2", [](Payload& p) { p[56] = 2; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->focusLimitSliderDivideCount, 2); EXPECT_EQ(r->focusLimit1NearDefault, -8); }},
        {"flags 0x05", [](Payload& p) { p[51] = 0x05; },
         [](const auto& r) {
             // 0x05 sets bits 0 and 2, which cover focus adjustment and the limiter; bits 1 and 3
             // stay clear for the other two features.
             ASSERT_TRUE(r);
             EXPECT_TRUE(r->isFocusZoomEnable);
             EXPECT_FALSE(r->isFullTimeManualEnable);
             EXPECT_TRUE(r->isFocusLimitEnable);
             EXPECT_FALSE(r->isKxModeEnable);
         }},
        {"limit info 0x5B", [](Payload& p) { p[55] = 0x5B; },
         [](const auto& r) {
             // 0x5B is 0101 1011: the lowest two bits give count 3, the next two give switch type
             // 2, and the high half gives the alternating modes.
             ASSERT_TRUE(r);
             EXPECT_EQ(r->focusLimitCount, 3);
             EXPECT_EQ(r->focusLimitSwType, 2);
             EXPECT_EQ(r->focusLimitSwMode, (std::array<int, 4>{2, 1, 2, 1}));
         }},
        {"limiter inversion", [](Payload& p) { p[65] = 0; p[66] = 9; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->focusLimit1NearDefault, 9); EXPECT_EQ(r->focusLimit1FarDefault, 0); }},
        {"limiter default beyond the slider", [](Payload& p) { p[65] = 12; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->focusLimit1NearDefault, -3); }},
        {"signed range", [](Payload& p) { p[63] = 0x7F; p[64] = 0x80; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->focusMaximum, 127); EXPECT_EQ(r->focusMinimum, -128); }},
        {"minimum above maximum taken as is", [](Payload& p) { p[63] = 0xE2; p[64] = 0x1E; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->focusMaximum, -30); EXPECT_EQ(r->focusMinimum, 30); }},
        {"distance low byte first", [](Payload& p) { p[69] = 0x34; p[70] = 0x12; p[83] = 0xFF; p[84] = 0xFF; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->focusDistance[0], 4660); EXPECT_EQ(r->focusDistance[7], 65535); }},
        {"sixteen-character model name", [](Payload& p) { for (int i = 3; i < 19; ++i) p[static_cast<std::size_t>(i)] = 'A'; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->modelName, std::string(16, 'A')); }},
        {"name stops at the first zero", [](Payload& p) { p[5] = 0; p[6] = 'X'; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->modelName, "L1"); }},
        {"empty name", [](Payload& p) { p[3] = 0; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->modelName, ""); }},
        {"serial keeps zero bytes", [](Payload& p) { for (int i = 23; i < 35; ++i) p[static_cast<std::size_t>(i)] = 0; },
         [](const auto& r) {
             // Unlike the name, the serial has a fixed width of 16, so the twelve zero bytes stay
             // in the string.
             ASSERT_TRUE(r);
             EXPECT_EQ(r->serialNumber, std::string("0123") + std::string(12, '\0'));
         }},
        {"bytes of 0x80 and above become valid UTF-8", [](Payload& p) { p[3] = 0xC5; p[4] = 0x80; p[5] = 0xFF; p[6] = 0; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->modelName, "\xC3\x85\xC2\x80\xC3\xBF"); }},
        {"converter lens", [](Payload& p) { p[0] = 2; },
         [](const auto& r) { ASSERT_TRUE(r); EXPECT_EQ(r->lensAttachedConvertionLens, 2); }},
    };
    for (const auto& c : cases) {
        // An ASSERT inside a check leaves just that lambda, so later rows still run and this trace
        // tells which row failed.
        SCOPED_TRACE(c.name);
        Payload p = validLensPayload();
        c.edit(p);
        c.check(lensFrom(p));
    }
}

TEST(GetBasicInfoOffsets, RawValuesRoundTrip) {
    // Raw values convert only when they match an enumerator. Bytes 36 and 66 are used in the
    // payload, yet they have no name of their own, so they give an empty result. The lens
    // dataLength of 85 is also the shortest reply accepted.
    EXPECT_EQ(usbGetBasicInfoAdapterFromRaw(63), UsbGetBasicInfoAdapter::dataLength);
    EXPECT_FALSE(usbGetBasicInfoAdapterFromRaw(36));
    EXPECT_EQ(usbGetBasicInfoLensFromRaw(69), UsbGetBasicInfoLens::focusDistance);
    EXPECT_FALSE(usbGetBasicInfoLensFromRaw(66));
    EXPECT_EQ(raw(UsbGetBasicInfoLens::dataLength), 85);
}

}  // namespace
}  // namespace varnix
