/*
 * Checks that loopback hosts count as reachable and unresolvable names do not, both directly and
 * through the network interface made for a server address.
 */
#include "platform/reachability.h"

#include <gtest/gtest.h>

#include "server/network_interface.h"

namespace varnix::platform {
namespace {

TEST(Reachability, LoopbackHostsAreReachable) {
    EXPECT_TRUE(isHostReachable("127.0.0.1"));
    EXPECT_TRUE(isHostReachable("localhost"));
    EXPECT_TRUE(NetworkInterface::make(ServerAddress{"http", "127.0.0.1", 1})->isConnectionAvailable());
}

TEST(Reachability, NamesThatCannotResolveAreNotReachable) {
    // The top-level domain "invalid" is reserved and never resolves, whatever its case or trailing
    // dot.
    for (const char* host : {"firmware.invalid", "NO-SUCH.INVALID.", "invalid", ""}) {
        EXPECT_FALSE(isHostReachable(host)) << host;
    }
    EXPECT_FALSE(NetworkInterface::make(ServerAddress{"http", "download.invalid", 0})->isConnectionAvailable());
}

}  // namespace
}  // namespace varnix::platform
