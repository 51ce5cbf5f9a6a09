/*
 * Checks the search for an adapter's device path by vendor and product id, on a fake sysfs tree
 * and device folder instead of the machine's own. SetUp builds a new tree for each test with two
 * ttys that are not USB, and the tests add USB entries to it. find() makes a new registry on each
 * call, so it sees changes made to the tree in between.
 */
#include "platform/usb_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "tests/sim/fake_sysfs.h"

namespace varnix::platform {
namespace {

constexpr int vendor = 0x3A5C;
constexpr int product = 1;

class UsbRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test runs that overlap out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() /
               ("varnix-sysfs-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        tree = std::make_unique<sim::FakeSysfs>(root.string());
        // What every machine has besides the adapter.
        tree->addVirtualTty("tty0");
        tree->addPlatformTty("ttyS0");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string find() const { return UsbRegistry(tree->sysfsRoot(), tree->devRoot()).findDevicePath(vendor, product); }

    std::filesystem::path root;
    std::unique_ptr<sim::FakeSysfs> tree;
};

TEST_F(UsbRegistryTest, FindsTheTtyOfTheAdaptersUsbDevice) {
    tree->addUsbTty("ttyUSB0", 0x0403, 0x6001);  // some other USB serial device
    tree->addUsbTty("ttyACM0", vendor, product);
    EXPECT_EQ(find(), tree->devRoot() + "/ttyACM0");

    const auto all = UsbRegistry(tree->sysfsRoot(), tree->devRoot()).serialDevices();
    // The two USB ttys added here and the two from SetUp.
    ASSERT_EQ(all.size(), 4u);
    for (const auto& e : all) {
        if (e.ttyName == "ttyUSB0") {
            EXPECT_EQ(e.vendorId, 0x0403);
            EXPECT_EQ(e.productId, 0x6001);
        }
        if (e.ttyName == "tty0" || e.ttyName == "ttyS0") {
            // A tty without a USB device is still listed, with -1 in place of an id.
            EXPECT_EQ(e.vendorId, -1);
        }
    }
}

TEST_F(UsbRegistryTest, NoMatchGivesAnEmptyPath) {
    // Each entry agrees in one id and differs by one in the other, so a match needs both.
    tree->addUsbTty("ttyACM0", vendor, product + 1);
    tree->addUsbTty("ttyACM1", vendor + 1, product);
    EXPECT_EQ(find(), "");
    // A sysfs folder that does not exist gives the same empty path as a search without a match.
    EXPECT_EQ(UsbRegistry(root.string() + "/nowhere", tree->devRoot()).findDevicePath(vendor, product), "");
}

TEST_F(UsbRegistryTest, WithTwoAdaptersTheLastOneWins) {
    // Plain text order would put ttyACM10 first and let ttyACM2 win, so the number has to be
    // compared as a number. Adding ttyACM10 first rules out the order of creation as well.
    tree->addUsbTty("ttyACM10", vendor, product);
    tree->addUsbTty("ttyACM2", vendor, product);
    // Name order puts ttyACM2 before ttyACM10.
    EXPECT_EQ(find(), tree->devRoot() + "/ttyACM10");
}

TEST_F(UsbRegistryTest, EntryWithoutADeviceNodeIsSkipped) {
    tree->addUsbTty("ttyACM0", vendor, product);
    // Has the right ids and comes last by name, so it would win if its missing node did not rule
    // it out.
    tree->addUsbTty("ttyACM1", vendor, product, "", false);
    EXPECT_EQ(find(), tree->devRoot() + "/ttyACM0");
    tree->pointDeviceNode("ttyACM0", root.string() + "/gone");  // a dangling node counts as none
    EXPECT_EQ(find(), "");
}

}  // namespace
}  // namespace varnix::platform
