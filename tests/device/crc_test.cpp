#include "device/crc.h"

#include <gtest/gtest.h>

#include <string>

namespace varnix {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Crc, KnownVectorsLowByteFirst) {
    struct Case {
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {{}, {0x00, 0x00}},
        {bytes("123456789"), {0xC3, 0x31}},
        {{0x01}, {0x21, 0x10}},
        {{0xFF}, {0xF0, 0x1E}},
    };
    for (const auto& c : cases) {
        const auto result = Crc().calc(c.input);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected) << "input size " << c.input.size();
    }
    EXPECT_EQ(Crc::value(bytes("123456789")), 0x31C3);
}

TEST(Crc, TableEntries) {
    const auto& t = Crc::table();
    const std::pair<int, std::uint16_t> entries[] = {{0, 0x0000}, {1, 0x1021}, {2, 0x2042}, {16, 0x1231}, {255, 0x1EF0}};
    for (const auto& [index, value] : entries) {
        EXPECT_EQ(t[static_cast<std::size_t>(index)], value) << "entry " << index;
    }
}

TEST(Crc, AppendingTheCrcHighFirstGivesZeroRemainder) {
    // The property the receiver of a firmware block relies on.
    std::vector<std::uint8_t> block(1024);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::uint16_t crc = Crc::value(block);
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    EXPECT_EQ(Crc::value(block), 0);
}

}  // namespace
}  // namespace varnix
