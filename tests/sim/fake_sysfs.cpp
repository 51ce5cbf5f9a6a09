/*
 * Writes directories, small text files and relative links that make a folder look like the parts
 * of sysfs and /dev that a serial port search reads. The constructor lays the base folders; each
 * add method then puts the real directory under devices and a link to it under class/tty, and they
 * differ in where the tty's device link leads, if it has one. The node in dev can be redirected
 * later without touching the tree.
 */
#include "tests/sim/fake_sysfs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace varnix::sim {
namespace fs = std::filesystem;

namespace {

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::trunc);
    out << text;
}

// Gives four lower-case hex digits and a newline, as sysfs shows ids: 0x12 becomes "0012\n". The
// mask keeps the text at five characters, which fit the buffer.
std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x\n", value & 0xFFFF);
    return text;
}

}  // namespace

FakeSysfs::FakeSysfs(std::string root) : root_(std::move(root)) {
    fs::create_directories(sysfsRoot() + "/class/tty");
    fs::create_directories(sysfsRoot() + "/devices");
    fs::create_directories(devRoot());
}

void FakeSysfs::addUsbTty(const std::string& name, int vendor, int product, const std::string& deviceNode,
                          bool withDeviceNode) {
    // Each device gets a bus of its own, so several can stand side by side: the first is
    // usb1/1-1/1-1:1.0 with minor number 0.
    const int bus = nextBus_++;
    const std::string usbDev = std::to_string(bus) + "-1";
    const std::string usbInterface = usbDev + ":1.0";
    const fs::path devicesRel = fs::path("pci0000:00") / ("usb" + std::to_string(bus)) / usbDev;
    const fs::path usbDir = fs::path(sysfsRoot()) / "devices" / devicesRel;
    const fs::path ttyDir = usbDir / usbInterface / "tty" / name;
    fs::create_directories(ttyDir);
    writeText(usbDir / "idVendor", hex4(vendor));
    writeText(usbDir / "idProduct", hex4(product));
    writeText(usbDir / usbInterface / "bInterfaceClass", "02\n");
    writeText(ttyDir / "dev", "166:" + std::to_string(bus - 1) + "\n");
    // Seen from the tty's folder, three levels up is the USB device folder, so the link ends at
    // the interface, whose parent holds idVendor and idProduct.
    fs::create_symlink(fs::path("../../..") / usbInterface, ttyDir / "device");
    fs::create_symlink(fs::path("../../devices") / devicesRel / usbInterface / "tty" / name,
                       fs::path(sysfsRoot()) / "class" / "tty" / name);
    if (withDeviceNode) {
        if (deviceNode.empty()) {
            writeText(fs::path(devRoot()) / name, "");
        } else {
            pointDeviceNode(name, deviceNode);
        }
    }
}

void FakeSysfs::addPlatformTty(const std::string& name) {
    const fs::path platformDir = fs::path(sysfsRoot()) / "devices" / "platform" / ("serial-" + name);
    const fs::path ttyDir = platformDir / "tty" / name;
    fs::create_directories(ttyDir);
    // Leads to the platform folder, which has no id files in or above it.
    fs::create_symlink(fs::path("../.."), ttyDir / "device");
    fs::create_symlink(fs::path("../../devices/platform") / ("serial-" + name) / "tty" / name,
                       fs::path(sysfsRoot()) / "class" / "tty" / name);
    writeText(fs::path(devRoot()) / name, "");
}

void FakeSysfs::addVirtualTty(const std::string& name) {
    const fs::path ttyDir = fs::path(sysfsRoot()) / "devices" / "virtual" / "tty" / name;
    fs::create_directories(ttyDir);
    fs::create_symlink(fs::path("../../devices/virtual/tty") / name, fs::path(sysfsRoot()) / "class" / "tty" / name);
    writeText(fs::path(devRoot()) / name, "");
}

void FakeSysfs::pointDeviceNode(const std::string& name, const std::string& deviceNode) {
    const fs::path link = fs::path(devRoot()) / name;
    const fs::path staging = fs::path(devRoot()) / ("." + name + ".new");
    std::error_code ec;
    // A link left over from an interrupted call would make create_symlink fail.
    fs::remove(staging, ec);
    fs::create_symlink(deviceNode, staging);
    fs::rename(staging, link);  // atomic: a search never sees the node missing
}

}  // namespace varnix::sim
