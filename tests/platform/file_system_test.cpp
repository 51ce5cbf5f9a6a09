/*
 * Tests reading, name checking and atomic replacement of files, plus the owning descriptor type,
 * on real files in temporary folders. A save or read returns an error object that tests false on
 * success, hence the many checks for false. The save tests list the folder afterwards, so a
 * forgotten temporary file shows up as an extra name. To see what an interrupted save leaves
 * behind, a helper forks a child and has a signal kill it in the middle of its write.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/temp_folder.h"

namespace varnix::platform {
namespace {

TEST(FileSystem, ReadsTheBytesOfARegularFileOnly) {
    testsupport::TempFolder folder;
    const std::string file = folder.file("block.bin");
    // The explicit length 7 (three escaped bytes and four letters) is needed because of the
    // leading NUL: without it the string would end there and be empty.
    const std::string contents("\x00\x01\xFFtail", 7);
    ASSERT_FALSE(writeFileAtomically(file, contents));

    // Holds old values so that the check below tells replacing from appending.
    std::vector<std::uint8_t> bytes{9, 9};
    EXPECT_FALSE(readRegularFileBytes(file, bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(contents.begin(), contents.end()));

    // The buffer still holds the seven bytes of the first read, so a refused read has to empty it
    // for the check below to pass.
    const auto folderRefused = readRegularFileBytes(folder.path(), bytes);
    ASSERT_TRUE(folderRefused);
    EXPECT_EQ(folderRefused->domain, posixErrorDomain);
    EXPECT_EQ(folderRefused->code, EISDIR);
    EXPECT_TRUE(bytes.empty());
    const auto missing = readRegularFileBytes(folder.file("missing"), bytes);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ENOENT);
    EXPECT_EQ(missing->failingUrl, folder.file("missing"));
}

TEST(FileSystem, PlainFileNamesStayInTheirFolder) {
    // A plain name is not empty, is neither "." nor "..", and contains no slash and no NUL. Three
    // dots have no special meaning and pass. The NUL case gives its length, 3, since the literal
    // would otherwise be cut to "a".
    const std::pair<std::string, bool> cases[] = {
        {"QZ317_0200.vxfw", true}, {".hidden", true}, {"a b", true},   {"", false},
        {".", false},              {"..", false},     {"a/b", false},  {"../x", false},
        {"/etc", false},           {std::string("a\0b", 3), false},    {"...", true},
    };
    for (const auto& [name, plain] : cases) {
        EXPECT_EQ(isPlainFileName(name), plain) << name;
    }
}

TEST(UniqueFd, ClosesWhatItHoldsAndHandsOverOnMove) {
    const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    UniqueFd first(raw);
    // After the move only the second object may close the number. If both did, the later close
    // could hit an unrelated file that had been given the same number.
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    EXPECT_GE(::fcntl(raw, F_GETFD), 0);  // the move closed nothing
    EXPECT_EQ(second.close(), 0);
    // F_GETFD fails on a number that is not open, so this proves that the descriptor is really
    // closed.
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    EXPECT_EQ(second.close(), 0);  // nothing held: nothing to report
}


using testsupport::TempFolder;
using testsupport::readBytes;
using testsupport::writeBytes;
using Names = std::vector<std::string>;

// Sorted because directory iteration has no defined order and the tests compare whole lists.
Names folderEntries(const std::string& folder) {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // directly with a value such as 0640.
    return st.st_mode & 07777;
}

// Kills a save of `path` half way (the file size limit stops its write with
// SIGXFSZ), as a crash or a kill would, and leaves what it left.
void killSaveHalfWay(const std::string& path) {
    // Empties the stdio buffers first, so that the child does not start with a copy of pending
    // output that could then be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // SIGXFSZ dumps core by default; a limit of zero keeps the child from leaving a core file.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // The signal has to end the process. Were it ignored, the write would merely fail with
        // EFBIG and the save would get the chance to tidy up.
        std::signal(SIGXFSZ, SIG_DFL);
        // The save wants 65536 bytes, but the file may not grow past 4096: a write that starts at
        // the limit raises the signal. The limit is set in the child, so the parent can go on
        // writing files of any size.
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        writeFileAtomically(path, std::string(65536, 'k'));
        // Reached only when no signal came. The child then ends without running the test program's
        // exit handlers, and the parent sees a normal exit and fails.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
}

TEST(WriteFileAtomicallyTest, ReplacedFileKeepsItsMode) {
    TempFolder folder;
    const std::string target = folder.file("settings.vxld");
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
        SCOPED_TRACE(mode);
        writeBytes(target, "old");
        // chmod sets the mode exactly, while the mode given on creation is cut by the umask.
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        ASSERT_FALSE(writeFileAtomically(target, "new"));
        EXPECT_EQ(readBytes(target), "new");
        EXPECT_EQ(modeOf(target), mode);
    }
    EXPECT_EQ(folderEntries(folder.path()), (Names{"settings.vxld"}));
}

TEST(WriteFileAtomicallyTest, NewFileTakesTheUmask) {
    TempFolder folder;
    const std::string target = folder.file("new.vxld");
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test early.
    const mode_t previous = umask(022);
    const auto error = writeFileAtomically(target, "new");
    umask(previous);
    ASSERT_FALSE(error);
    // A new file asks for 0666, and a umask of 022 takes the two write bits away: 0644.
    EXPECT_EQ(modeOf(target), 0644u);
}

TEST(WriteFileAtomicallyTest, WritesThroughSymbolicLinks) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("real"));
    struct Case {
        const char* name;
        std::string link;
        std::string pointsTo;  // as written in the link
        std::string file;      // the file that is to receive the contents
    };
    // A relative target counts from the folder that holds the link, not from the working
    // directory. The order matters: the link to a link goes through absolute.vxld, which the first
    // case creates.
    const Case cases[] = {
        {"absolute link", folder.file("absolute.vxld"), folder.file("real/a.vxld"), folder.file("real/a.vxld")},
        {"relative link into another folder", folder.file("relative.vxld"), "real/b.vxld", folder.file("real/b.vxld")},
        {"link to a link", folder.file("chain.vxld"), "absolute.vxld", folder.file("real/a.vxld")},
        {"dangling link", folder.file("dangling.vxld"), "real/c.vxld", folder.file("real/c.vxld")},
    };
    // real/c.vxld is left out on purpose, as the save through the dangling link has to create it.
    writeBytes(folder.file("real/a.vxld"), "old");
    writeBytes(folder.file("real/b.vxld"), "old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_symlink(c.pointsTo, c.link);
        // The case name serves as the contents, which tells the save through the chain from the
        // first one, though both end up in real/a.vxld.
        ASSERT_FALSE(writeFileAtomically(c.link, c.name));
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));
        EXPECT_EQ(std::filesystem::read_symlink(c.link).string(), c.pointsTo);
        EXPECT_EQ(readBytes(c.file), c.name);
    }
    EXPECT_EQ(folderEntries(folder.file("real")), (Names{"a.vxld", "b.vxld", "c.vxld"}));
}

TEST(WriteFileAtomicallyTest, LinkLoopIsRefused) {
    TempFolder folder;
    std::filesystem::create_symlink("two", folder.file("one"));
    std::filesystem::create_symlink("one", folder.file("two"));
    // The two links point at each other, so following them never reaches a file. The refusal must
    // leave both as they are and add nothing to the folder.
    const auto error = writeFileAtomically(folder.file("one"), "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ELOOP);
    EXPECT_EQ(folderEntries(folder.path()), (Names{"one", "two"}));
}

// A killed save leaves its temporary file; the next save of the same target
// removes it, one of another target stays until that target is saved.
TEST(WriteFileAtomicallyTest, NextSaveRemovesWhatAKilledSaveLeft) {
    TempFolder folder;
    const std::string target = folder.file("settings.vxld");
    const std::string other = folder.file("other.vxld");
    writeBytes(target, "old");
    killSaveHalfWay(target);
    killSaveHalfWay(other);
    // Three entries: the old settings.vxld and one leftover from each killed save. other.vxld
    // itself never came into being.
    ASSERT_EQ(folderEntries(folder.path()).size(), 3u);
    EXPECT_EQ(readBytes(target), "old");

    ASSERT_FALSE(writeFileAtomically(target, "new"));
    // What remains is the leftover of other.vxld and the target, which sorts last.
    const Names afterFirst = folderEntries(folder.path());
    ASSERT_EQ(afterFirst.size(), 2u);
    EXPECT_EQ(afterFirst.back(), "settings.vxld");
    EXPECT_EQ(readBytes(target), "new");

    ASSERT_FALSE(writeFileAtomically(other, "other"));
    EXPECT_EQ(folderEntries(folder.path()), (Names{"other.vxld", "settings.vxld"}));
}

// Saves of one target running at the same time never take each other's
// temporary file for a stale one: every save succeeds and the file is whole.
TEST(WriteFileAtomicallyTest, ConcurrentSavesOfOneTargetAllSucceed) {
    TempFolder folder;
    const std::string target = folder.file("settings.vxld");
    constexpr int writers = 4;
    constexpr int savesEach = 25;
    std::vector<std::string> contents;
    for (int w = 0; w < writers; ++w) {
        // Each writer fills 64 KiB with its own letter, so a file mixed from two saves would equal
        // none of the four contents.
        contents.push_back(std::string(64 * 1024, static_cast<char>('a' + w)));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // The index is captured by value because the loop changes it while the threads run.
        // Everything else is captured by reference and outlives the threads, as they are joined
        // below.
        threads.emplace_back([&, w] {
            for (int i = 0; i < savesEach; ++i) {
                if (writeFileAtomically(target, contents[static_cast<std::size_t>(w)])) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Which save came last is open, so the whole contents of any writer will do.
    EXPECT_NE(std::find(contents.begin(), contents.end(), readBytes(target)), contents.end());
    EXPECT_EQ(folderEntries(folder.path()), (Names{"settings.vxld"}));
}

}  // namespace
}  // namespace varnix::platform
