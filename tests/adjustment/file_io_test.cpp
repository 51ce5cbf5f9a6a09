/*
 * Exercises folder lookup, error reporting and file deletion against real temporary directories.
 * The folder tests compare each returned path and error with what is then on disk. Tests that
 * count log lines create a LogCapture before the calls they watch, then read it through
 * fileErrorLines, which drains the global queue first. Each test builds its own FileIO, so a root
 * or folder name set in one does not carry into another.
 */
#include "adjustment/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/debug_log.h"
#include "platform/dispatch.h"
#include "tests/support/temp_folder.h"

namespace varnix {
namespace {

using testsupport::TempFolder;
using testsupport::readBytes;
using testsupport::writeBytes;
namespace fs = std::filesystem;

// Error lines of FileIO come from another thread; wait for them.
std::vector<std::string> fileErrorLines(const LogCapture& capture) {
    // Reading the capture before the queue is idle could miss lines, making an "empty" check pass
    // wrongly. The wait is limited to five seconds, and a timeout fails the test but still returns
    // what was captured.
    EXPECT_TRUE(platform::globalQueue().waitIdle(std::chrono::seconds(5)));
    std::vector<std::string> out;
    for (const auto& line : capture.linesWithoutTime()) {
        // Searching backwards from position 0 can match only at the start, so a line with "[File]
        // " further in is left out.
        if (line.rfind("[File] ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(FileIOTest, FoldersAreCreatedWithTheirParentsOnDemand) {
    TempFolder temp;
    // Two levels are missing here, so one lookup has to create data, home, Ostrel and lens.
    const std::string root = temp.file("data/home");  // not there yet
    LogCapture capture;
    FileIO io(root);
    EXPECT_FALSE(fs::exists(root));

    const auto lens = io.lensDirectory();
    EXPECT_FALSE(lens.error);
    EXPECT_EQ(lens.path, root + "/Ostrel/lens");
    EXPECT_TRUE(fs::is_directory(root + "/Ostrel/lens"));
    // Asking for one subfolder must not create its sibling.
    EXPECT_FALSE(fs::exists(root + "/Ostrel/adapter"));

    // A second instance finds the folders already there, which must count as success.
    const auto again = FileIO(root).lensDirectory();
    EXPECT_EQ(again.path, lens.path);
    EXPECT_FALSE(again.error);

    const auto adapter = io.adapterDirectory();
    EXPECT_EQ(adapter.path, root + "/Ostrel/adapter");
    EXPECT_TRUE(fs::is_directory(*adapter.path));
    EXPECT_EQ(io.baseDirectory().path, root + "/Ostrel");
    EXPECT_EQ(io.adapterDir(), "adapter");
    EXPECT_EQ(io.lensDir(), "lens");
    EXPECT_TRUE(fileErrorLines(capture).empty());
}

TEST(FileIOTest, PathsNeverEndWithASlash) {
    TempFolder temp;
    FileIO io(temp.path() + "//");
    EXPECT_EQ(io.baseDirectory().path, temp.path() + "/Ostrel");
    EXPECT_EQ(io.lensDirectory().path, temp.path() + "/Ostrel/lens");
}

TEST(FileIOTest, FolderNameCanBeChangedPerInstance) {
    TempFolder temp;
    FileIO io(temp.path());
    io.ostrelDir = "Other";
    EXPECT_EQ(io.adapterDirectory().path, temp.path() + "/Other/adapter");
    // A fresh instance still has the default, so the assignment above changed only that one
    // object.
    EXPECT_EQ(FileIO(temp.path()).ostrelDir, "Ostrel");
}

TEST(FileIOTest, UncreatableFolderIsReportedOncePerCall) {
    TempFolder temp;
    // A plain file occupying the folder's name makes creating the directory fail.
    writeBytes(temp.file("Ostrel"), "a plain file");
    LogCapture capture;
    FileIO io(temp.path());
    // All three lookups need the blocked base folder, so three calls give three lines; a failure
    // is neither remembered nor logged twice within a call.
    for (const auto& folder : {io.baseDirectory(), io.adapterDirectory(), io.lensDirectory()}) {
        EXPECT_TRUE(folder.error);
        EXPECT_FALSE(folder.path);
    }
    const auto lines = fileErrorLines(capture);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find(temp.file("Ostrel")), std::string::npos) << line;
    }
    EXPECT_EQ(readBytes(temp.file("Ostrel")), "a plain file");
}

TEST(FileIOTest, UncreatableSubfolderLogsItsOwnLine) {
    TempFolder temp;
    ASSERT_TRUE(fs::create_directory(temp.file("Ostrel")));
    // The base folder is usable and only lens is blocked, so adapter must still succeed and the
    // single line must name the subfolder.
    writeBytes(temp.file("Ostrel/lens"), "x");
    LogCapture capture;
    FileIO io(temp.path());
    EXPECT_TRUE(io.lensDirectory().error);
    EXPECT_FALSE(io.adapterDirectory().error);
    const auto lines = fileErrorLines(capture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(temp.file("Ostrel/lens")), std::string::npos) << lines[0];
}

TEST(FileIOTest, NoDataFolderGivesNoPathAndNoLine) {
    LogCapture capture;
    // With no root there is no path to name in a message: the caller gets the error, but the log
    // stays empty.
    FileIO io(std::nullopt);
    EXPECT_TRUE(io.baseDirectory().error);
    EXPECT_TRUE(io.lensDirectory().error);
    EXPECT_FALSE(io.adapterDirectory().path);
    EXPECT_TRUE(fileErrorLines(capture).empty());
}

TEST(FileIOTest, DeleteFile) {
    TempFolder temp;
    FileIO io(temp.path());
    // The result is an optional error, so false means success.
    EXPECT_FALSE(io.deleteFile(temp.file("missing.vxfw"))) << "nothing there is no error";

    const std::string file = temp.file("firmware.vxfw");
    writeBytes(file, "data");
    EXPECT_FALSE(io.deleteFile(file));
    EXPECT_FALSE(fs::exists(file));

    // A folder is never removed, let alone with its contents.
    const std::string folder = temp.file("lens");
    fs::create_directory(folder);
    writeBytes(folder + "/picture.png", "png");
    const auto error = io.deleteFile(folder);
    // Stops the test here if there is no error, since the next lines dereference it.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, EISDIR);
    EXPECT_FALSE(error->description.empty());
    EXPECT_EQ(readBytes(folder + "/picture.png"), "png");

    // A link goes, what it points to stays.
    const std::string link = temp.file("link");
    fs::create_symlink(folder, link);
    EXPECT_FALSE(io.deleteFile(link));
    // symlink_status examines the link itself, whereas a plain exists would follow it and depend
    // on the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(FileIOTest, DefaultInstanceUsesTheUserDataFolder) {
    TempFolder temp;
    // Must be set before the default constructor runs below; the final 1 replaces any value
    // inherited from the environment.
    setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    EXPECT_EQ(FileIO().lensDirectory().path, temp.path() + "/Ostrel/lens");
    EXPECT_TRUE(fs::is_directory(temp.path() + "/Ostrel/lens"));
}

}  // namespace
}  // namespace varnix
