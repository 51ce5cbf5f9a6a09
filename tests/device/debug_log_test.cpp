/*
 * Checks the log functions: the shape of a line, the category that the ordinary log drops, command
 * names, whole lines under concurrent writers, and output to stdout. The fixture pins the clock
 * and the time zone, so stamps are the same on each run. Most tests read lines through a
 * LogCapture, while the last one goes without it to reach real standard output.
 */
#include "device/debug_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "platform/clock.h"

namespace varnix {
namespace {

class DebugLogTest : public ::testing::Test {
protected:
    // The stamp is printed as local time, so the zone has to be fixed along with the clock. tzset
    // makes the C library take up the new TZ value, which stays set for the whole process.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // 2026-12-21 12:04:31 UTC
    platform::ScopedClock clock{[] { return std::chrono::system_clock::from_time_t(1797854671); }};
};

TEST_F(DebugLogTest, LineShapeWithFixedClock) {
    LogCapture capture;
    debugLog(logCategoryUsb, "Port Open");
    debugLog("", "empty category");
    errorLog("Thread", "");
    // An empty message still leaves the space after the bracket, and an empty category still
    // prints its brackets.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"12:04:31 [USB] Port Open", "12:04:31 [] empty category", "12:04:31 [Thread] "}));
}

TEST_F(DebugLogTest, DecodeIsLeftOutOfTheOrdinaryLogOnly) {
    LogCapture capture;
    // Dropped by category in debugLog alone: errorLog prints the same category, and an unknown
    // category is printed as well.
    debugLog(logCategoryDecode, "secret step");
    errorLog(logCategoryDecode, "decode failed");
    debugLog("Unknown", "other categories print");
    EXPECT_EQ(capture.linesWithoutTime(),
              (std::vector<std::string>{"[Decode] decode failed", "[Unknown] other categories print"}));
}

TEST_F(DebugLogTest, CommandNames) {
    struct Case {
        std::string prefix;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> line;
    };
    // Index 6 carries the function code; blocks too short to reach it are named "Command Undefine"
    // if they start like a packet.
    auto packet = [](std::uint8_t f) { return std::vector<std::uint8_t>{0x0F, 1, 0, 0, 1, 0, f, 0, 0, 0xF0}; };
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

TEST_F(DebugLogTest, WholeLinesUnderConcurrentWriters) {
    LogCapture capture;
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            // Each writer repeats its own letter 200 times, so text from two writers mixed in one
            // line would show.
            const std::string message = "writer " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
            for (int i = 0; i < perThread; ++i) debugLog(logCategoryMain, message);
        });
    }
    // All writers must be finished before the lines are counted: 8 * 500 = 4000.
    for (auto& w : writers) w.join();
    const auto lines = capture.linesWithoutTime();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& l : lines) {
        // The writer number has one digit for all eight threads, so each line has the same length:
        // 16 characters of lead and 200 letters.
        ASSERT_EQ(l.size(), std::string("[Main] writer 0 ").size() + 200) << l;
        // The last letter tells which writer the line belongs to, and the 200 before the end must
        // all match it. The order of lines between writers is left open.
        const char c = l.back();
        EXPECT_EQ(l.substr(l.size() - 200), std::string(200, c));
    }
}

TEST(DebugLogStdout, WritesToStandardOutput) {
    ::testing::internal::CaptureStdout();
    // No fixed clock here, so the search starts after the time stamp. The plain line is matched
    // with a line break in front, which shows that it carries no stamp.
    debugLog(logCategoryFile, "to stdout");
    logPlainLine("plain line");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" [File] to stdout\n"), std::string::npos);
    EXPECT_NE(out.find("\nplain line\n"), std::string::npos);
}

}  // namespace
}  // namespace varnix
