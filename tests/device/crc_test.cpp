/*
 * Checks a 16-bit CRC with polynomial 0x1021 and a start value of zero, through known results,
 * table entries and the zero remainder.
 */
#include "device/crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnix {
namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Crc, KnownVectors) {
    struct Case {
        std::vector<std::uint8_t> input;
        std::uint16_t expected;
    };
    // With a zero start, a single byte yields its own table entry: 0x01 gives entry 1 and 0xFF
    // gives entry 255. Empty input leaves the start value.
    const Case cases[] = {
        {{}, 0x0000},
        {bytes("123456789"), 0x31C3},
        {{0x01}, 0x1021},
        {{0xFF}, 0x1EF0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc::calc(c.input), c.expected) << "input size " << c.input.size();
    }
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
    const std::uint16_t crc = Crc::calc(block);
    // The high byte must go first; in the other order the remainder would not cancel to zero in
    // general.
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    EXPECT_EQ(Crc::calc(block), 0);
}

}  // namespace
}  // namespace varnix
