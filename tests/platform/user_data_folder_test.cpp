/*
 * Checks how the user's data folder follows from XDG_DATA_HOME and HOME, which are set anew for
 * each case.
 */
#include "platform/user_data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace varnix {
namespace {

TEST(UserDataFolderTest, XdgRuleThenHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::optional<std::string> expected;
    };
    // Only an absolute XDG_DATA_HOME counts; a relative, empty or unset one gives way to
    // .local/share under HOME. A trailing slash is dropped, so "/home/u/" gives no double slash.
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg"},
        {"/data/xdg/", "/home/u", "/data/xdg"},
        {"relative/xdg", "/home/u", "/home/u/.local/share"},
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u/", "/home/u/.local/share"},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so an unset variable gets a text of
        // its own.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + c.home);
        if (c.xdg) {
            setenv("XDG_DATA_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        setenv("HOME", c.home, 1);
        EXPECT_EQ(platform::userDataFolder(), c.expected);
    }
}

}  // namespace
}  // namespace varnix
