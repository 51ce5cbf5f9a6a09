/*
 * Tests the settings file, one line of 37 comma-separated elements, in both directions, and the
 * helpers for its path extension and raw error values. The fixture fixes the time zone, the clock
 * and the connected lens and gives each test a fresh folder, so a saved line can be compared byte
 * for byte. fullLine() is the reference text for distinctSettings(), and the table cases change
 * single elements of it by index. Log output is checked through LogCapture, with the settings
 * dumps filtered out and counted apart.
 */
#include "adjustment/adjust_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/file_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

using Elements = std::vector<std::string>;
using Lines = std::vector<std::string>;
using testsupport::TempFolder;
using testsupport::readBytes;
using testsupport::writeBytes;

// The comma goes before each element but the first, so n elements give n - 1 commas and an empty
// element still keeps its place.
std::string join(const Elements& e) {
    std::string text;
    for (std::size_t i = 0; i < e.size(); ++i) {
        text += (i ? "," : "") + e[i];
    }
    return text;
}

using testsupport::distinctSettings;
using testsupport::fullLens;

// The line distinctSettings() gives on a lens with every feature.
Elements fullLine() {
    // The tests rely on these indices: 0 identifier, 1 date, 2 model, 3 version, 4 to 11 close
    // row, 12 to 19 center row, 20 to 27 infinity row, 28 full-time manual flag, 29 its level, 30
    // to 32 limiter 1 as near, far and mode, 33 to 35 limiter 2, 36 KX mode.
    return {"VXLAD", "20261221120431", "A000", "0102",
            "-128", "-127", "-126", "-125", "-124", "-123", "-122", "-121",
            "120", "121", "122", "123", "124", "125", "126", "127",
            "-21", "-16", "-11", "-6", "-1", "4", "9", "14",
            "1", "3", "1", "8", "2", "3", "6", "1", "1"};
}

class AdjustFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The date is compared as text, so the result must not depend on the machine's zone; tzset
        // makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        // The connected lens is shared by the whole process and several tests replace it, so each
        // test starts by setting the full one.
        LensBasicInfo::setShared(fullLens());
    }
    // 2026-12-21 12:04:31 UTC
    platform::ScopedClock clock{[] { return std::chrono::system_clock::from_time_t(1797854671); }};
    TempFolder folder;
    std::string path = folder.file("settings.vxld");
};

// Lines other than the settings dumps.
Lines progressLines(const LogCapture& capture) {
    // A dump runs from its heading to a rule of 28 dashes, and both markers are dropped with it. A
    // dump without its closing rule would swallow all lines after it, so a test expecting later
    // lines would fail.
    Lines out;
    bool inDump = false;
    for (const auto& l : capture.lines()) {
        if (l == "----- Adjust Data Dump -----") {
            inDump = true;
        } else if (inDump && l == std::string(28, '-')) {
            inDump = false;
        } else if (!inDump) {
            out.push_back(l);
        }
    }
    return out;
}

std::size_t dumpCount(const LogCapture& capture) { return capture.count("----- Adjust Data Dump -----"); }

// Sorted because a directory iterator gives no fixed order. Comparing the whole list also reveals
// a temporary file left beside the target.
Elements folderEntries(const std::string& folder) {
    Elements names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------- save

TEST_F(AdjustFileTest, GoldenLineWithAFixedClockAndItsReadBack) {
    // This lens uses three zoom positions, two focus rows and one limiter and has no KX mode, so a
    // good part of the settings below has no place on it.
    LensBasicInfo lens = fullLens();
    lens.zoomCount = 3;
    lens.focusCount = 2;
    lens.focusLimitCount = 1;
    lens.isKxModeEnable = false;
    LensBasicInfo::setShared(lens);

    LensAdjustData d;
    // The 9s lie past the third zoom position and the 4s in the unused third row. None of them may
    // reach the file: the close row is written as -2,0,5,0,0,0,0,0.
    d.focusZoomClose = {-2, 0, 5, 9, 9, 9, 9, 9};
    d.focusZoomCenter = {1, -1, 0, 9, 9, 9, 9, 9};
    d.focusZoomInfinite.fill(4);
    d.isFullTimeManualEnable = true;
    d.fullTimeManual = 2;
    d.focusLimitFirstNear = 1;
    d.focusLimitFirstFar = 8;
    d.focusLimitFirstMode = 2;
    d.focusLimitSecondNear = 3;
    d.focusLimitSecondFar = 4;
    d.focusLimitSecondMode = 2;
    d.kxMode = 3;

    const std::string golden =
        "VXLAD,20261221120431,A000,0000,-2,0,5,0,0,0,0,0,1,-1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,2,1,8,2,0,0,0,0";
    // Starts with an old error, so the check after the save shows that success clears it.
    std::optional<platform::Error> error = platform::Error{"x", 1, "stale", ""};
    LogCapture capture;
    ASSERT_TRUE(saveAdjustData(d, path, "A000", "0000", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(readBytes(path), golden);
    EXPECT_EQ(progressLines(capture), (Lines{"[Save Data] Length = " + std::to_string(golden.size())}));
    EXPECT_EQ(dumpCount(capture), 1u);
    EXPECT_EQ(folderEntries(folder.path()), (Elements{"settings.vxld"}));

    capture.clear();
    LensAdjustData loaded;
    std::string model;
    std::string version;
    ASSERT_EQ(loadAdjustData(loaded, path, model, version, error), FileAccessErrorType::noError);
    EXPECT_FALSE(error);
    EXPECT_EQ(model, "A000");
    EXPECT_EQ(version, "0000");
    // Accepts the loaded record although its unused entries came back as 0 instead of 9 or 4. The
    // equality check further down does not, which is why `expected` gets those zeros first.
    EXPECT_TRUE(loaded.compareAdjustData(d));
    LensAdjustData expected = d;
    expected.focusZoomClose = {-2, 0, 5, 0, 0, 0, 0, 0};
    expected.focusZoomCenter = {1, -1, 0, 0, 0, 0, 0, 0};
    expected.focusZoomInfinite.fill(0);
    // Limiter 2 was set to 3, 4 and 2 above, but with a limiter count of 1 the file carries zeros
    // for it.
    expected.focusLimitSecondNear = expected.focusLimitSecondFar = expected.focusLimitSecondMode = 0;
    expected.kxMode = 0;
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(progressLines(capture), (Lines{"[Load Data] Length = " + std::to_string(golden.size())}));
    EXPECT_EQ(dumpCount(capture), 1u);
}

TEST_F(AdjustFileTest, EveryValueComesBackOnALensWithEveryFeature) {
    std::optional<platform::Error> error;
    LogCapture capture;
    ASSERT_TRUE(saveAdjustData(distinctSettings(), path, "A000", "0102", error));
    EXPECT_EQ(readBytes(path), join(fullLine()));
    // A new record, so each value that matches afterwards must have come from the file.
    LensAdjustData loaded;
    std::string model;
    std::string version;
    ASSERT_EQ(loadAdjustData(loaded, path, model, version, error), FileAccessErrorType::noError);
    EXPECT_EQ(loaded, distinctSettings());
}

TEST_F(AdjustFileTest, SavedLineFollowsTheConnectedLens) {
    // Each case starts again from the full lens, distinctSettings() and fullLine(), and changes
    // only what its three functions touch.
    struct Case {
        const char* name;
        std::function<void(LensBasicInfo&)> lens;
        std::function<void(LensAdjustData&)> data;
        std::function<void(Elements&)> expected;  // applied to fullLine()
    };
    const auto none = [](auto&) {};
    // Both ends are included: from 9 to 11 clears three elements.
    auto zeros = [](Elements& e, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i) e[i] = "0";
    };
    // With zoom count 5 the positions 0 to 4 of each row survive. The rows start at 4, 12 and 20,
    // so the zeros fall on 9 to 11, 17 to 19 and 25 to 27. Focus counts cut whole rows instead:
    // one point clears from 12 on, two points from 20 on. A zoom count of 9 is above the eight
    // positions stored and must not write more than eight.
    const Case cases[] = {
        {"every feature", none, none, none},
        {"zoom count 9 writes all eight", [](auto& l) { l.zoomCount = 9; }, none, none},
        {"zoom count 5", [](auto& l) { l.zoomCount = 5; }, none,
         [&](auto& e) { zeros(e, 9, 11); zeros(e, 17, 19); zeros(e, 25, 27); }},
        {"zoom count 0", [](auto& l) { l.zoomCount = 0; }, none, [&](auto& e) { zeros(e, 4, 27); }},
        {"one focus point", [](auto& l) { l.focusCount = 1; }, none, [&](auto& e) { zeros(e, 12, 27); }},
        {"two focus points", [](auto& l) { l.focusCount = 2; }, none, [&](auto& e) { zeros(e, 20, 27); }},
        {"no focus adjustment", [](auto& l) { l.isFocusZoomEnable = false; }, none,
         [&](auto& e) { zeros(e, 4, 27); }},
        {"full-time manual off in the settings", none, [](auto& d) { d.isFullTimeManualEnable = false; },
         [&](auto& e) { zeros(e, 28, 29); }},
        {"lens without full-time manual", [](auto& l) { l.isFullTimeManualEnable = false; }, none,
         [&](auto& e) { zeros(e, 28, 29); }},
        {"one limiter", [](auto& l) { l.focusLimitCount = 1; }, none, [&](auto& e) { zeros(e, 33, 35); }},
        {"limiter count 0", [](auto& l) { l.focusLimitCount = 0; }, none, [&](auto& e) { zeros(e, 30, 35); }},
        {"no limiters", [](auto& l) { l.isFocusLimitEnable = false; }, none, [&](auto& e) { zeros(e, 30, 35); }},
        {"no KX mode", [](auto& l) { l.isKxModeEnable = false; }, none, [](auto& e) { e[36] = "0"; }},
        {"negative and 64-bit values in decimal", none,
         [](auto& d) { d.focusZoomClose[0] = INT64_MIN; d.kxMode = INT64_MAX; },
         [](auto& e) { e[4] = "-9223372036854775808"; e[36] = "9223372036854775807"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LensBasicInfo lens = fullLens();
        c.lens(lens);
        LensBasicInfo::setShared(lens);
        LensAdjustData d = distinctSettings();
        c.data(d);
        Elements expected = fullLine();
        c.expected(expected);
        std::optional<platform::Error> error;
        LogCapture capture;
        ASSERT_TRUE(saveAdjustData(d, path, "A000", "0102", error));
        EXPECT_EQ(readBytes(path), join(expected));
    }
}

// A lens handed in decides alone; the connected one is not looked at.
TEST_F(AdjustFileTest, SavedLineFollowsTheLensHandedIn) {
    // The two lenses differ only in the KX mode, so element 36 tells which of them the save went
    // by.
    LensBasicInfo withoutKx = fullLens();
    withoutKx.isKxModeEnable = false;
    LensBasicInfo::setShared(fullLens());
    Elements expected = fullLine();
    expected[36] = "0";
    std::optional<platform::Error> error;
    LogCapture capture;
    ASSERT_TRUE(saveAdjustData(distinctSettings(), withoutKx, path, "A000", "0102", error));
    EXPECT_EQ(readBytes(path), join(expected));
}

TEST_F(AdjustFileTest, ModelOrVersionOfTheWrongLengthWritesNothing) {
    struct Case {
        std::string model;
        std::string version;
    };
    // The case with four bytes has to stay last: it creates the file, and a refused case after it
    // would fail the check that no file exists.
    const Case cases[] = {{"A00", "0000"}, {"A0000", "0000"}, {"A000", "000"}, {"A000", "00000"}, {"", ""},
                          {"\xC3\xA9\xC3\xA9", "0000"}};  // two characters, but 4 bytes: see below
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + "/" + c.version);
        // Saving measures both names in bytes, so two letters of two bytes each pass as a model
        // name of length 4.
        const bool fourBytes = c.model.size() == 4 && c.version.size() == 4;
        std::optional<platform::Error> error;
        LogCapture capture;
        const bool saved = saveAdjustData(distinctSettings(), path, c.model, c.version, error);
        EXPECT_EQ(saved, fourBytes);
        if (fourBytes) {
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(progressLines(capture).empty());
        ASSERT_TRUE(error) << "the caller shows a reason";
        EXPECT_EQ(error->domain, adjustFileErrorDomain);
        EXPECT_EQ(error->code, static_cast<int>(AdjustFileErrorCode::badModelOrVersion));
        EXPECT_FALSE(error->description.empty());
    }
    std::filesystem::remove(path);

    // A file already there stays as it was.
    writeBytes(path, "old contents");
    std::optional<platform::Error> error;
    LogCapture capture;
    EXPECT_FALSE(saveAdjustData(distinctSettings(), path, "A00", "0000", error));
    EXPECT_EQ(readBytes(path), "old contents");
}

TEST_F(AdjustFileTest, MissingFolderGivesThePlatformError) {
    const std::string target = folder.file("missing/settings.vxld");
    std::optional<platform::Error> error;
    LogCapture capture;
    EXPECT_FALSE(saveAdjustData(distinctSettings(), target, "A000", "0102", error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, platform::posixErrorDomain);
    EXPECT_EQ(error->code, ENOENT);
    EXPECT_EQ(error->failingUrl, target);
    // The only line is the error's own description; the length line of a successful save must not
    // appear.
    EXPECT_EQ(progressLines(capture), (Lines{error->description}));
}

// Runs `body` as an unprivileged user in a child process when the tests run
// as root, since root writes into read-only folders; gives body's exit code.
int runWithoutPrivileges(const std::function<int()>& body) {
    // Without root rights the folder permissions already apply, so no child is needed and `body`
    // runs in this process.
    if (geteuid() != 0) {
        return body();
    }
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0) {
            _exit(99);
        }
        // _exit ends the child without running the test program's exit handlers or static
        // destructors a second time.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 98 stands for a child that did not exit by itself, such as one ended by a signal, and 99 for
    // rights that could not be dropped. `body` must keep to other codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(AdjustFileTest, UnwritableFolderKeepsTheExistingFile) {
    const std::string locked = folder.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string target = locked + "/settings.vxld";
    writeBytes(target, "previous settings");
    // The outer folder must let another user pass, and the file itself is made writable for
    // everyone. The refusal can then come only from the locked folder, where no new entry can be
    // created.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);

    // A failed expectation inside a forked child would not reach the parent's result, so each
    // check has an exit code: 1 for a save that succeeded, 2 for a wrong kind of error, 3 for
    // wrong log lines, 4 for a code other than EACCES.
    const int code = runWithoutPrivileges([&] {
        std::optional<platform::Error> error;
        LogCapture capture;
        if (saveAdjustData(distinctSettings(), target, "A000", "0102", error)) {
            return 1;
        }
        if (!error || error->domain != platform::posixErrorDomain || error->description.empty()) {
            return 2;
        }
        if (progressLines(capture) != Lines{error->description}) {
            return 3;
        }
        return error->code == EACCES ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readBytes(target), "previous settings");
    // Write permission comes back so that the folder's contents can be deleted when the test ends.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(folderEntries(locked), (Elements{"settings.vxld"}));
}

// A write that fails half way (here: the file size limit) leaves neither a
// damaged file nor a temporary one behind.
TEST_F(AdjustFileTest, FailedWriteLeavesTheOldFileWhole) {
    writeBytes(path, "previous settings");
    // By default this signal ends the process; when it is ignored, the write fails with EFBIG
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // The saved line is far longer than 16 bytes, so the write cannot complete. Only the soft
    // limit is lowered, since an unprivileged process could not raise a lowered hard limit again.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<platform::Error> error;
    bool saved = true;
    {
        LogCapture capture;
        saved = saveAdjustData(distinctSettings(), path, "A000", "0102", error);
    }
    // Lifted before the first check, because a failing ASSERT leaves the test at once and would
    // carry the limit into the tests that follow.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EFBIG);
    EXPECT_EQ(readBytes(path), "previous settings");
    EXPECT_EQ(folderEntries(folder.path()), (Elements{"settings.vxld"}));
}

TEST_F(AdjustFileTest, SaveReplacesAnExistingFileWhole) {
    // Longer than the saved line, so writing over it without cutting the file would leave a tail
    // of x's.
    writeBytes(path, std::string(500, 'x'));
    std::optional<platform::Error> error;
    LogCapture capture;
    ASSERT_TRUE(saveAdjustData(distinctSettings(), path, "A000", "0102", error));
    EXPECT_EQ(readBytes(path), join(fullLine()));
    EXPECT_EQ(folderEntries(folder.path()), (Elements{"settings.vxld"}));
}

TEST_F(AdjustFileTest, TargetNameAtTheLengthLimit) {
    // 250 + 5 = 255 bytes, the usual limit for one name on Linux. A temporary file named by adding
    // to the target's name would exceed it, so the save must not depend on that.
    const std::string name = std::string(250, 'a') + ".vxld";  // 255 bytes
    std::optional<platform::Error> error;
    LogCapture capture;
    ASSERT_TRUE(saveAdjustData(distinctSettings(), folder.file(name), "A000", "0102", error));
    EXPECT_EQ(readBytes(folder.file(name)), join(fullLine()));
    EXPECT_EQ(folderEntries(folder.path()), (Elements{name}));
}

TEST_F(AdjustFileTest, SaveOntoAFolderFailsAndKeepsIt) {
    const std::string target = folder.file("taken");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    std::optional<platform::Error> error;
    LogCapture capture;
    EXPECT_FALSE(saveAdjustData(distinctSettings(), target, "A000", "0102", error));
    // Only the presence of an error is required here, not a certain code; what counts is that the
    // folder survives and nothing is left beside it.
    ASSERT_TRUE(error);
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(folderEntries(folder.path()), (Elements{"taken"}));
}

// ---------------------------------------------------------------- load

struct LoadCase {
    const char* name;
    std::function<std::string()> contents;  // the file's bytes
    FileAccessErrorType result;
    Lines lines;                     // progress lines after "[Load Data] Length = ..."
    bool namesTaken;                 // the file's model name and version were handed back
    std::function<void(LensAdjustData&)> stored;  // what the load changed in the record; none: unchanged
};

// Gives a function rather than the line, to fit LoadCase::contents. Index and value are captured
// by copy, as the function runs long after this call has returned. A value with a comma in it
// would also change the element count.
std::function<std::string()> lineWith(std::size_t index, std::string value) {
    return [index, value] {
        Elements e = fullLine();
        e[index] = value;
        return join(e);
    };
}

// The cases fix the order of the checks: element count, date length, handing back of model and
// version, version length, identifier, then the values from left to right. That is why a wrong
// count or date leaves the names alone while a wrong version or identifier does not. Values are
// stored as they are read, so the ones before a bad element stay in the record.
TEST_F(AdjustFileTest, LoadChecksAndTheirResults) {
    using R = FileAccessErrorType;
    // An empty function, not one that does nothing: the loop tests for it before calling.
    const auto unchanged = std::function<void(LensAdjustData&)>{};
    const auto whole = [](LensAdjustData& d) { d = distinctSettings(); };
    // Loading measures date and version in characters. The date with one two-byte letter has 14
    // characters in 15 bytes, the version of four such letters has 8 bytes, and both are accepted.
    const LoadCase cases[] = {
        {"valid file", [] { return join(fullLine()); }, R::noError, {}, true, whole},
        {"trailing line end", [] { return join(fullLine()) + "\n"; }, R::valueError, {}, true,
         [](auto& d) {  // every value but the last, the KX mode, is taken
             // The line end sticks to element 36, which becomes "1\n" and is no number.
             const auto kxMode = d.kxMode;
             d = distinctSettings();
             d.kxMode = kxMode;
         }},
        {"36 elements",
         [] {
             // The commas decide the count: 37 elements less one give 36, a trailing comma adds an
             // empty 38th, 63 more commas make 37 + 63 = 100, and an empty file still counts as
             // one element.
             Elements e = fullLine();
             e.pop_back();
             return join(e);
         },
         R::formatError, {"[Load Data] Element Error : 36"}, false, unchanged},
        {"38 elements", [] { Elements e = fullLine(); e.push_back("1"); return join(e); }, R::formatError,
         {"[Load Data] Element Error : 38"}, false, unchanged},
        {"trailing comma", [] { return join(fullLine()) + ","; }, R::formatError,
         {"[Load Data] Element Error : 38"}, false, unchanged},
        {"100 elements", [] { return join(fullLine()) + std::string(63, ','); }, R::formatError,
         {"[Load Data] Element Error : 100"}, false, unchanged},
        {"empty file", [] { return std::string(); }, R::formatError, {"[Load Data] Element Error : 1"}, false,
         unchanged},
        {"date of 13 characters", lineWith(1, "2026122112043"), R::formatError,
         {"[Load Data] Date Error : 2026122112043"}, false, unchanged},
        {"date of 15 characters", lineWith(1, "202612211204310"), R::formatError,
         {"[Load Data] Date Error : 202612211204310"}, false, unchanged},
        {"date of 14 arbitrary characters", lineWith(1, "ab cd\xC3\xA9""fghijklm"), R::noError, {}, true, whole},
        {"version of 3 characters", lineWith(3, "010"), R::formatError, {}, true, unchanged},
        {"version of 5 characters", lineWith(3, "01020"), R::formatError, {}, true, unchanged},
        {"version of 4 characters in 8 bytes", lineWith(3, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), R::noError, {},
         true, whole},
        {"wrong identifier", lineWith(0, "VXLAX"), R::formatError, {"[Load Data] Identifier Error VXLAD : VXLAX"},
         true, unchanged},
        {"identifier in other letter case", lineWith(0, "vxlad"), R::formatError,
         {"[Load Data] Identifier Error VXLAD : vxlad"}, true, unchanged},
        {"letter in the close row", lineWith(4, "a"), R::valueError, {}, true, unchanged},
        {"bad entry late in the close row", lineWith(11, "x"), R::valueError, {}, true,
         [](auto& d) {
             // Element 11 is the eighth of the row that starts at 4, so the seven before it are
             // already stored when the load stops.
             for (std::size_t i = 0; i < 7; ++i) d.focusZoomClose[i] = distinctSettings().focusZoomClose[i];
         }},
        {"empty element in the middle row", lineWith(12, ""), R::valueError, {}, true,
         [](auto& d) { d.focusZoomClose = distinctSettings().focusZoomClose; }},
        {"leading space in the infinity row", lineWith(20, " 7"), R::valueError, {}, true,
         [](auto& d) {
             // A leading space is refused like a letter; by then the two rows before the infinity
             // row are complete.
             d.focusZoomClose = distinctSettings().focusZoomClose;
             d.focusZoomCenter = distinctSettings().focusZoomCenter;
         }},
        {"full-time manual flag 2", lineWith(28, "2"), R::valueError, {}, true,
         [](auto& d) {
             d.focusZoomClose = distinctSettings().focusZoomClose;
             d.focusZoomCenter = distinctSettings().focusZoomCenter;
             d.focusZoomInfinite = distinctSettings().focusZoomInfinite;
         }},
        {"full-time manual flag +1", lineWith(28, "+1"), R::valueError, {}, true,
         [](auto& d) {
             // The flag is stricter than the numbers: "+1" is refused here, while the close row
             // takes "+7" as 7.
             d.focusZoomClose = distinctSettings().focusZoomClose;
             d.focusZoomCenter = distinctSettings().focusZoomCenter;
             d.focusZoomInfinite = distinctSettings().focusZoomInfinite;
         }},
        {"level that is a letter", lineWith(29, "b"), R::valueError, {}, true,
         [](auto& d) {
             d.focusZoomClose = distinctSettings().focusZoomClose;
             d.focusZoomCenter = distinctSettings().focusZoomCenter;
             d.focusZoomInfinite = distinctSettings().focusZoomInfinite;
             // The flag at 28 is stored before the level at 29 is read, so it stays set although
             // its level was refused.
             d.isFullTimeManualEnable = true;
         }},
        {"bad limiter 2 mode", lineWith(35, "1.0"), R::valueError, {}, true,
         [](auto& d) {
             // Near and far of limiter 2, elements 33 and 34, are stored before element 35 fails.
             // Element 36 is not reached, so the KX mode keeps the 2 it had at creation.
             d = distinctSettings();
             d.focusLimitSecondMode = 1;  // the record's own value stays
             d.kxMode = 2;
         }},
        {"bad KX mode", lineWith(36, "-"), R::valueError, {}, true,
         [](auto& d) {
             d = distinctSettings();
             d.kxMode = 2;
         }},
        {"plus sign", lineWith(4, "+7"), R::noError, {}, true,
         [](auto& d) { d = distinctSettings(); d.focusZoomClose[0] = 7; }},
        {"minus sign", lineWith(4, "-7"), R::noError, {}, true,
         [](auto& d) { d = distinctSettings(); d.focusZoomClose[0] = -7; }},
        {"leading zeros", lineWith(4, "-007"), R::noError, {}, true,
         [](auto& d) { d = distinctSettings(); d.focusZoomClose[0] = -7; }},
        {"decimal point", lineWith(4, "1.5"), R::valueError, {}, true, unchanged},
        {"trailing space", lineWith(4, "7 "), R::valueError, {}, true, unchanged},
        {"lone plus", lineWith(4, "+"), R::valueError, {}, true, unchanged},
        {"two signs", lineWith(4, "+-7"), R::valueError, {}, true, unchanged},
        {"hex form", lineWith(4, "0x10"), R::valueError, {}, true, unchanged},
        {"exponent form", lineWith(4, "1e3"), R::valueError, {}, true, unchanged},
        {"non-ASCII digit", lineWith(4, "\xD9\xA3"), R::valueError, {}, true, unchanged},
        {"largest 64-bit value", lineWith(4, "9223372036854775807"), R::noError, {}, true,
         [](auto& d) { d = distinctSettings(); d.focusZoomClose[0] = INT64_MAX; }},
        {"smallest 64-bit value", lineWith(4, "-9223372036854775808"), R::noError, {}, true,
         [](auto& d) { d = distinctSettings(); d.focusZoomClose[0] = INT64_MIN; }},
        {"64-bit overflow", lineWith(4, "9223372036854775808"), R::valueError, {}, true, unchanged},
        {"64-bit underflow", lineWith(4, "-9223372036854775809"), R::valueError, {}, true, unchanged},
        {"out-of-range values are accepted", lineWith(36, "99"), R::noError, {}, true,
         [](auto& d) { d = distinctSettings(); d.kxMode = 99; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.contents();
        writeBytes(path, text);
        LensAdjustData data;  // values at creation: distinct from distinctSettings()
        // A copy of the untouched record, so a field changed by the load but not named by the case
        // shows up in the last comparison.
        LensAdjustData expected = data;
        if (c.stored) {
            c.stored(expected);
        }
        // Four letters that no case's file contains as a name, so it is plain whether the load has
        // replaced them.
        std::string model = "mmmm";
        std::string version = "vvvv";
        // The old error must be gone after every case, refused files included: a format or value
        // error is told by the result alone.
        std::optional<platform::Error> error = platform::Error{"x", 1, "stale", ""};
        LogCapture capture;
        EXPECT_EQ(loadAdjustData(data, path, model, version, error), c.result);
        EXPECT_FALSE(error);
        Lines lines{"[Load Data] Length = " + std::to_string(text.size())};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(progressLines(capture), lines);
        // The settings are dumped only after a complete load; a partly filled record leaves no
        // dump.
        EXPECT_EQ(dumpCount(capture), c.result == R::noError ? 1u : 0u);
        if (c.namesTaken) {
            // Splits the text independently of the loader and keeps empty pieces: "a,,b" gives
            // "a", "" and "b". The piece after the last comma is added behind the loop.
            const Elements e = [&] {
                Elements parts;
                std::size_t start = 0;
                for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
                    parts.push_back(text.substr(start, comma - start));
                }
                parts.push_back(text.substr(start));
                return parts;
            }();
            EXPECT_EQ(model, e[2]);
            EXPECT_EQ(version, e[3]);
        } else {
            EXPECT_EQ(model, "mmmm");
            EXPECT_EQ(version, "vvvv");
        }
        EXPECT_EQ(data, expected);
    }
}

TEST_F(AdjustFileTest, UnreadableFilesGiveReadErrorWithTheError) {
    struct Case {
        const char* name;
        std::function<std::string()> prepare;  // gives the path
        std::string domain;
        int code;
    };
    const Case cases[] = {
        {"missing file", [&] { return folder.file("missing.vxld"); }, std::string(platform::posixErrorDomain),
         ENOENT},
        {"a folder", [&] { return folder.path(); }, std::string(platform::posixErrorDomain), EISDIR},
        {"not UTF-8",
         [&] {
             // 0xFF does not occur in UTF-8. The literal is split because a hex escape would
             // otherwise take the following digits as its own.
             writeBytes(path, lineWith(2, "A\xFF" "00")());
             return path;
         },
         std::string(adjustFileErrorDomain), static_cast<int>(AdjustFileErrorCode::notUtf8)},
        {"encoded surrogate",
         [&] {
             // These three bytes spell U+D800, half of a surrogate pair, which UTF-8 does not
             // allow on its own.
             writeBytes(path, lineWith(2, "\xED\xA0\x80")());
             return path;
         },
         std::string(adjustFileErrorDomain), static_cast<int>(AdjustFileErrorCode::notUtf8)},
        {"overlong form",
         [&] {
             // 0xC0 0xAC is the comma, 0x2C, spelled in two bytes. A lenient decoder would find an
             // extra separator here.
             writeBytes(path, lineWith(2, "\xC0\xAC" "00")());
             return path;
         },
         std::string(adjustFileErrorDomain), static_cast<int>(AdjustFileErrorCode::notUtf8)},
        {"cut multibyte character",
         [&] {
             // 0xE2 announces a character of three bytes, but the file ends after the second.
             writeBytes(path, join(fullLine()) + "\xE2\x82");
             return path;
         },
         std::string(adjustFileErrorDomain), static_cast<int>(AdjustFileErrorCode::notUtf8)},
        // Not regular files: each would be read without end, or wait for a writer.
        {"link to /dev/zero",
         [&] {
             // The name looks like any settings file, so the kind of file must be judged by what
             // the link points to.
             const std::string link = folder.file("zero.vxld");
             std::filesystem::create_symlink("/dev/zero", link);
             return link;
         },
         std::string(platform::posixErrorDomain), EINVAL},
        {"device node", [] { return std::string("/dev/null"); }, std::string(platform::posixErrorDomain), EINVAL},
        {"named pipe",
         [&] {
             const std::string pipe = folder.file("pipe.vxld");
             mkfifo(pipe.c_str(), 0600);
             return pipe;
         },
         std::string(platform::posixErrorDomain), EINVAL},
        {"more than 1 MiB",
         [&] {
             // The line comes on top of 1,048,576 spaces, so the file is over the limit; a file of
             // exactly 1 MiB is still read, as the test with commas shows.
             writeBytes(path, join(fullLine()) + std::string(1024 * 1024, ' '));
             return path;
         },
         std::string(platform::posixErrorDomain), EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.prepare();
        LensAdjustData data;
        // Differs from the value at creation, so a load that reset the record before failing would
        // be noticed.
        data.kxMode = 3;
        const LensAdjustData before = data;
        std::string model = "mmmm";
        std::string version = "vvvv";
        std::optional<platform::Error> error;
        LogCapture capture;
        EXPECT_EQ(loadAdjustData(data, target, model, version, error), FileAccessErrorType::readError);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, c.domain);
        EXPECT_EQ(error->code, c.code);
        EXPECT_FALSE(error->description.empty());
        // Not even the length line may appear, since no text was obtained.
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_EQ(model, "mmmm");
        EXPECT_EQ(version, "vvvv");
        EXPECT_EQ(data, before);
    }
}

// Peak resident memory in bytes since resetPeakMemory(); none where the system cannot tell.
std::optional<std::size_t> peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of "VmHWM:"; stoull passes over the blanks and stops at the
            // unit. The value is in kB: "VmHWM: 2048 kB" gives 2048 * 1024 = 2,097,152 bytes.
            return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
        }
    }
    return std::nullopt;
}

bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    // On Linux, writing 5 to this file sets the recorded peak back to the current resident size.
    clear << "5";
    // Forces the write now, so that a refusal by the system shows in the stream's state returned
    // below.
    clear.flush();
    return static_cast<bool>(clear);
}

// A file of the largest size that is read, all commas: refused for its
// element count, which is still given in full, without holding a piece per
// element.
TEST_F(AdjustFileTest, FileOfCommasIsRefusedWithinItsOwnSize) {
    constexpr std::size_t size = 1024 * 1024;
    writeBytes(path, std::string(size, ','));
    // Reset only after the file is written, so the megabyte built for writing it does not count
    // towards the measured peak. Systems without these entries skip the test.
    if (!resetPeakMemory() || !peakMemory()) {
        GTEST_SKIP() << "peak memory not available";
    }
    const std::size_t before = *peakMemory();
    LensAdjustData data;
    std::string model;
    std::string version;
    std::optional<platform::Error> error;
    LogCapture capture;
    EXPECT_EQ(loadAdjustData(data, path, model, version, error), FileAccessErrorType::formatError);
    // Both values are unsigned, but the peak only rises between two resets, so the difference
    // cannot wrap.
    const std::size_t growth = *peakMemory() - before;
    // n commas separate n + 1 elements, so 1,048,576 commas are reported as 1,048,577 elements.
    EXPECT_EQ(progressLines(capture), (Lines{"[Load Data] Length = " + std::to_string(size),
                                             "[Load Data] Element Error : " + std::to_string(size + 1)}));
    // One piece per element would take 16 bytes each; the text itself is read into about twice its size.
    EXPECT_LT(growth, 8 * size);
}

TEST(FileAccessErrorTypeTest, RawValues) {
    EXPECT_EQ(fileAccessErrorTypeFromRaw(0), FileAccessErrorType::noError);
    EXPECT_EQ(fileAccessErrorTypeFromRaw(1), FileAccessErrorType::readError);
    EXPECT_EQ(fileAccessErrorTypeFromRaw(2), FileAccessErrorType::formatError);
    EXPECT_EQ(fileAccessErrorTypeFromRaw(3), FileAccessErrorType::valueError);
    // The values next to both ends of the valid range, 4 and -1, must give no result instead of
    // being cast to an enumerator.
    EXPECT_FALSE(fileAccessErrorTypeFromRaw(4));
    EXPECT_FALSE(fileAccessErrorTypeFromRaw(-1));
}

// ---------------------------------------------------------------- robustness

// Random bytes, random lines of the file's alphabet and mutations of a valid
// line: every load ends with one of the four results, consistent with its
// error object. Meant for the sanitizer build.
TEST_F(AdjustFileTest, LoadSurvivesRandomAndMutatedFiles) {
    // The fixed seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261221);
    // Gives 0 to n - 1. n must not be 0, because n - 1 would then wrap around to the largest size.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // The comma is listed four times to come up more often than a digit. The last three bytes are
    // drawn one by one, so they mostly form broken UTF-8.
    const std::string alphabet = "0123456789,,,,+-VXLAD .\n\xC3\xA9\xFF";
    const std::string valid = join(fullLine());

    std::vector<std::string> inputs;
    for (int i = 0; i < 1000; ++i) {
        // Lengths run from 0 to 199, so an empty file can be among the inputs.
        std::string bytes(pick(200), '\0');
        for (auto& b : bytes) b = static_cast<char>(pick(256));
        inputs.push_back(bytes);
    }
    for (int i = 0; i < 1000; ++i) {
        std::string text(pick(150), ' ');
        for (auto& ch : text) ch = alphabet[pick(alphabet.size())];
        inputs.push_back(text);
    }
    // One to four small edits leave a line close enough to a valid one to pass the early checks
    // and reach the later ones, which random bytes hardly do.
    for (int i = 0; i < 2000; ++i) {
        std::string text = valid;
        const std::size_t edits = 1 + pick(4);
        // Erasing or cutting at position 0 can leave nothing, and pick must not be called with 0.
        for (std::size_t k = 0; k < edits && !text.empty(); ++k) {
            const std::size_t at = pick(text.size());
            switch (pick(5)) {
                case 0: text[at] = alphabet[pick(alphabet.size())]; break;
                case 1: text.erase(at, 1 + pick(3)); break;
                case 2: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
                // Repeats a stretch of up to 19 characters; substr makes its own copy and stops at
                // the end of the text.
                case 3: text.insert(at, text.substr(at, pick(20))); break;
                default: text.resize(at); break;
            }
        }
        inputs.push_back(text);
    }

    std::array<int, 4> seen{};
    LogCapture capture;
    for (const auto& input : inputs) {
        writeBytes(path, input);
        LensAdjustData data;
        std::string model;
        std::string version;
        std::optional<platform::Error> error;
        const auto result = loadAdjustData(data, path, model, version, error);
        // Must hold before the count below, which uses the raw value as an index into four places.
        ASSERT_TRUE(fileAccessErrorTypeFromRaw(raw(result)));
        // Only a read error carries an error object, so its presence and the result must agree in
        // both directions.
        EXPECT_EQ(error.has_value(), result == FileAccessErrorType::readError);
        ++seen[static_cast<std::size_t>(raw(result))];
        // Emptied after each of the 4000 loads, so the captured lines do not pile up.
        capture.clear();
    }
    // The mutations reach every outcome, so all the checks were exercised.
    for (int count : seen) {
        EXPECT_GT(count, 0);
    }
}

TEST(AdjustFileExtension, ExtensionIsWhatFollowsTheLastDotOfTheName) {
    struct Case {
        const char* path;
        const char* extension;
        const char* withExtension;
    };
    // A dot counts only inside the last part of the path and not as its first character, so
    // "/a.vxld/b" and "/a/.vxld" have no extension. Letter case matters: "Vxld" is not the file's
    // own extension and gets ".vxld" added. A name ending in a dot has an empty extension and ends
    // up with two dots.
    const Case cases[] = {
        {"/a/b.vxld", "vxld", "/a/b.vxld"},
        {"/a/b.tar.vxld", "vxld", "/a/b.tar.vxld"},
        {"/a.vxld/b", "", "/a.vxld/b.vxld"},
        {"/a/.vxld", "", "/a/.vxld.vxld"},
        {"/a/b.Vxld", "Vxld", "/a/b.Vxld.vxld"},
        {"/a/b.", "", "/a/b..vxld"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(pathWithAdjustExtension(c.path), c.withExtension);
    }
}

}  // namespace
}  // namespace varnix
