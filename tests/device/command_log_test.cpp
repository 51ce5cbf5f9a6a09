/*
 * Checks the one log line that debugLogCommand writes for a block of bytes. Each row is logged
 * under its own capture and compared without the time stamp. The line is the prefix, unchanged,
 * followed by a command name or a length; an empty block logs nothing.
 */
#include "device/command_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/debug_log.h"

namespace varnix {
namespace {

TEST(CommandLog, CommandNames) {
    struct Case {
        std::string prefix;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> line;
    };
    // The function code sits at index 6, and nothing else varies between these packets.
    auto packet = [](std::uint8_t f) { return std::vector<std::uint8_t>{0x0F, 1, 0, 0, 1, 0, f, 0, 0, 0xF0}; };
    // The 1029 bytes of 0x02 and the lone 0x06 are reported by length. The three-byte block starts
    // like a packet but ends before index 6, so it is named "Command Undefine", as the unknown
    // code 0x12 is.
    const Case cases[] = {
        {"Recv Response ", packet(0xFA), "[USB] Recv Response Get Basic Info"},
        {"Send Command ", packet(0xF7), "[USB] Send Command Check Lens Mounted"},
        {"Send Command ", packet(0xF8), "[USB] Send Command Req Lens Connect"},
        {"Send Command ", packet(0xF9), "[USB] Send Command Req Lens Disconnect"},
        {"Send Command ", packet(0xFB), "[USB] Send Command Set Adj Data"},
        {"Send Command ", packet(0xFC), "[USB] Send Command Command Get Adj Data"},
        {"Send Command ", packet(0xFD), "[USB] Send Command Command Update Firmware"},
        {"Recv Response ", packet(0xFF), "[USB] Recv Response Command Comm Error"},
        {"Recv Response ", packet(0x12), "[USB] Recv Response Command Undefine"},
        {"NoBlank", packet(0xFA), "[USB] NoBlankGet Basic Info"},
        {"Send Command ", std::vector<std::uint8_t>(1029, 0x02), "[USB] Send Command Length = 1029"},
        {"Recv Response ", {0x06}, "[USB] Recv Response Length = 1"},
        {"Short ", {0x0F, 1, 0}, "[USB] Short Command Undefine"},
        {"Empty ", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        debugLogCommand(c.prefix, c.bytes);
        if (c.line) {
            EXPECT_EQ(capture.linesWithoutTime(), std::vector<std::string>{*c.line});
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
    }
}

}  // namespace
}  // namespace varnix
