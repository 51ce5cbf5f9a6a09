/*
 * Checks the device records: mount lookups, default values, the initial state of the shared
 * records and their replacement while another thread reads. Defaults are read from new objects,
 * because the shared records may already hold what another test stored. Both kinds of check are
 * needed, since a correct default does not show that the shared record starts with it.
 */
#include "device/device_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace varnix {
namespace {

TEST(DeviceInfo, MountLookups) {
    // Mounts 1 to 3 have a code and a name; other numbers, negative ones included, give empty
    // strings instead of failing.
    const std::tuple<int, const char*, const char*> cases[] = {
        {1, "E0", "Canon"}, {2, "N0", "Nikon"}, {3, "S0", "SONY"}, {0, "", ""}, {4, "", ""}, {-1, "", ""}, {255, "", ""},
    };
    for (const auto& [mount, code, name] : cases) {
        AdapterBasicInfo info;
        info.mountInfo = mount;
        EXPECT_EQ(info.mountCode(), code) << mount;
        EXPECT_EQ(info.mountName(), name) << mount;
    }
}

TEST(DeviceInfo, RecordsCarryTheDesignedDefaults) {
    const AdapterBasicInfo adapter;
    EXPECT_EQ(adapter.fwVersion, "0000");
    EXPECT_EQ(adapter.mountInfo, 1);
    EXPECT_EQ(adapter.hwVersion, "00");
    EXPECT_EQ(adapter.communicationVersion, "0000");

    const LensBasicInfo lens;
    EXPECT_EQ(lens.modelName, "A000");
    EXPECT_EQ(lens.serialNumber, "0000000000000000");
    EXPECT_EQ(lens.zoomCount, 8);
    EXPECT_EQ(lens.focusCount, 3);
    EXPECT_EQ(lens.focusLimitCount, 2);
    EXPECT_EQ(lens.focusLimitSwType, 1);
    EXPECT_EQ(lens.focusLimitSwMode, (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_EQ(lens.focusDistance, (std::array<int, 8>{}));
    EXPECT_EQ(lens.focusMaximum, 30);
    EXPECT_EQ(lens.focusMinimum, -30);
    EXPECT_EQ(lens.focusLimit1FarDefault, 9);
    // A new lens record has its counts at the maximum but all four features off.
    EXPECT_FALSE(lens.isFocusZoomEnable || lens.isFullTimeManualEnable || lens.isFocusLimitEnable || lens.isKxModeEnable);

    const LensModelsInfo model;
    EXPECT_EQ(model.updateDate, "2000/01/01 00:00:00");
    EXPECT_EQ(model.machineName, "");
    EXPECT_EQ(model.decodeKey, "");
    EXPECT_EQ(model.focusLength, (std::array<int, 8>{}));

    EXPECT_EQ(AdapterModelsInfo{}.updateDate, "2000/01/01 00:00:00");
    EXPECT_EQ(zoomCountMax, 8);
    EXPECT_EQ(focusCountMax, 3);
}

// Other tests of this program replace the shared records, and the program may
// run its tests in one process in any order: the start is checked in a fresh
// process of its own (the thread-safe style runs this binary again).
TEST(DeviceInfo, SharedRecordsStartWithDefaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must both exit with 0 and print exactly "defaults" to stderr. _Exit ends it at
    // once, without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            const bool defaults = AdapterBasicInfo::shared() == AdapterBasicInfo{} &&
                                  LensBasicInfo::shared() == LensBasicInfo{} &&
                                  LensModelsInfo::shared() == LensModelsInfo{} &&
                                  AdapterModelsInfo::shared() == AdapterModelsInfo{};
            std::fputs(defaults ? "defaults" : "replaced", stderr);
            std::_Exit(defaults ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^defaults$");
}

TEST(DeviceInfo, ReplacementIsWholeUnderConcurrentReaders) {
    // Two consistent values; a reader must never see a mix of their fields.
    LensBasicInfo a;
    // Name and zoom count identify each value together, so "AAAA" with count 2 can only come from
    // a torn copy.
    a.modelName = "AAAA";
    a.zoomCount = 1;
    LensBasicInfo b;
    b.modelName = "BBBBBBBBBBBBBBBB";
    b.zoomCount = 2;
    // Stored before the threads start, so the reader meets only a or b and not a record left by
    // another test.
    LensBasicInfo::setShared(a);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::thread writer([&] {
        // Even steps store b and odd steps store a, so the value changes on each pass.
        for (int i = 0; i < 20000; ++i) LensBasicInfo::setShared(i % 2 ? a : b);
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            const auto v = LensBasicInfo::shared();
            // Both comparisons are true for a and both are false for b; they differ only when
            // fields of the two are mixed.
            if ((v.modelName == "AAAA") != (v.zoomCount == 1)) ++mixed;
        }
    });
    // Both threads are joined before the count is read, so no late mismatch is missed.
    writer.join();
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace varnix
