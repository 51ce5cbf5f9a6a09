#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/temp_folder.h"

namespace varnix::platform {
namespace {

TEST(FileSystem, ReadsTheBytesOfARegularFileOnly) {
    testsupport::TempFolder folder;
    const std::string file = folder.file("block.bin");
    const std::string contents("\x00\x01\xFFtail", 7);
    ASSERT_FALSE(writeFileAtomically(file, contents));

    std::vector<std::uint8_t> bytes{9, 9};
    EXPECT_FALSE(readRegularFileBytes(file, bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(contents.begin(), contents.end()));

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
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
    EXPECT_GE(::fcntl(raw, F_GETFD), 0);  // the move closed nothing
    EXPECT_EQ(second.close(), 0);
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    EXPECT_EQ(second.close(), 0);  // nothing held: nothing to report
}

}  // namespace
}  // namespace varnix::platform
