/*
 * Checks the text that the logging functions produce, what they leave out and how they behave with
 * several threads. Most tests read the lines back through a LogCapture under a fixed clock, while
 * the last one captures real standard output.
 */
#include "platform/debug_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "platform/clock.h"

namespace varnix {
namespace {

// Pins both the time and the time zone, since the lines show local time. 1797854671 leaves 43471
// seconds after whole days, which is 12:04:31 in UTC; a zone one hour ahead would print 13:04:31.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        // Makes the C library read the changed TZ variable, which some time functions do not do by
        // themselves.
        tzset();
    }
    // 2026-12-21 12:04:31 UTC
    platform::ScopedClock clock{[] { return std::chrono::system_clock::from_time_t(1797854671); }};
};

// Empty parts keep their place: an empty category still prints its brackets, and an empty message
// leaves the space after them.
TEST_F(DebugLogTest, LineShapeWithFixedClock) {
    LogCapture capture;
    debugLog(logCategoryUsb, "Port Open");
    debugLog("", "empty category");
    errorLog("Thread", "");
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"12:04:31 [USB] Port Open", "12:04:31 [] empty category", "12:04:31 [Thread] "}));
}

// Decode lines are dropped by debugLog but kept by errorLog. An unknown category still prints, so
// the filter excludes by name and does not work from a list of permitted ones.
TEST_F(DebugLogTest, DecodeIsLeftOutOfTheOrdinaryLogOnly) {
    LogCapture capture;
    debugLog(logCategoryDecode, "secret step");
    errorLog(logCategoryDecode, "decode failed");
    debugLog("Unknown", "other categories print");
    EXPECT_EQ(capture.linesWithoutTime(),
              (std::vector<std::string>{"[Decode] decode failed", "[Unknown] other categories print"}));
}

TEST_F(DebugLogTest, WholeLinesUnderConcurrentWriters) {
    LogCapture capture;
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            // Each writer fills its message with its own letter, for example 'd' for writer 3, so
            // text from two writers in one line can be told apart.
            const std::string message = "writer " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
            for (int i = 0; i < perThread; ++i) debugLog(logCategoryMain, message);
        });
    }
    for (auto& w : writers) w.join();
    const auto lines = capture.linesWithoutTime();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& l : lines) {
        // Every whole line has 16 + 200 = 216 characters, as the writer numbers are single digits.
        // This must stop the test on a short line, because the subtraction below would wrap
        // around.
        ASSERT_EQ(l.size(), std::string("[Main] writer 0 ").size() + 200) << l;
        const char c = l.back();
        EXPECT_EQ(l.substr(l.size() - 200), std::string(200, c));
    }
}

TEST(DebugLogStdout, WritesToStandardOutput) {
    ::testing::internal::CaptureStdout();
    debugLog(logCategoryFile, "to stdout");
    logPlainLine("plain line");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" [File] to stdout\n"), std::string::npos);
    // The newline in front shows that a plain line carries no time or category.
    EXPECT_NE(out.find("\nplain line\n"), std::string::npos);
}

}  // namespace
}  // namespace varnix
