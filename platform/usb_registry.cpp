/*
 * Lists the ttys under sysfs and finds the ids of the USB device behind each one. serialDevices()
 * reads the tree afresh on each call, and findDevicePath() searches that list, so nothing is
 * cached between calls.
 */
#include "platform/usb_registry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace varnix::platform {
namespace fs = std::filesystem;
namespace {

// Gives -1 for a missing, empty or malformed file. The whole word must be hex: "1a2b" gives 6699,
// but "04g3" stops after two characters and is refused.
int readHexId(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return -1;
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used, 16);
        return used == text.size() ? value : -1;
    } catch (...) {
        return -1;
    }
}

// "ttyACM10" after "ttyACM9": compare the text before the trailing number, then the number.
bool naturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        const std::string digits = s.substr(i);
        // A name without a number gets -1 and so sorts before the same name with 0. Nine digits at
        // most are converted, which keeps std::stol in range.
        return std::make_pair(s.substr(0, i), digits.empty() ? -1L : std::stol(digits.substr(0, 9)));
    };
    const auto sa = split(a);
    const auto sb = split(b);
    // Names such as "tty01" and "tty1" split into equal pairs; comparing the full text then keeps
    // the order definite.
    return sa != sb ? sa < sb : a < b;
}

// Compares path text only. The root itself counts as inside, since its relative path is ".".
bool isInside(const fs::path& dir, const fs::path& root) {
    const auto rel = dir.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

UsbRegistry::UsbRegistry(std::string sysfsRoot, std::string devRoot)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

std::vector<UsbTtyEntry> UsbRegistry::serialDevices() const {
    std::vector<UsbTtyEntry> entries;
    std::error_code ec;
    const fs::path classDir = fs::path(sysfsRoot_) / "class" / "tty";
    // The device links below are resolved to real paths, so the root must be resolved too or the
    // comparison in isInside() would fail behind a symlink.
    const fs::path root = fs::weakly_canonical(sysfsRoot_, ec);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(classDir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), naturalLess);
    for (const auto& name : names) {
        UsbTtyEntry tty;
        tty.ttyName = name;
        tty.devicePath = (fs::path(devRoot_) / name).string();
        std::error_code linkError;
        // A tty without a device link sets linkError, which skips the walk; it is still listed,
        // with both ids at -1.
        fs::path dir = fs::canonical(classDir / name / "device", linkError);
        // Up from the interface to the USB device that carries the ids.
        while (!linkError && isInside(dir, root)) {
            if (fs::exists(dir / "idVendor", linkError) && fs::exists(dir / "idProduct", linkError)) {
                tty.vendorId = readHexId(dir / "idVendor");
                tty.productId = readHexId(dir / "idProduct");
                break;
            }
            dir = dir.parent_path();
        }
        entries.push_back(std::move(tty));
    }
    return entries;
}

// Since the list is in name order, ttyACM10 wins over ttyACM2 when both match and both nodes
// exist.
std::string UsbRegistry::findDevicePath(int vendorId, int productId) const {
    std::string result;
    for (const auto& tty : serialDevices()) {
        std::error_code ec;
        if (tty.vendorId == vendorId && tty.productId == productId && fs::exists(tty.devicePath, ec)) {
            result = tty.devicePath;  // the last match wins, as with several adapters attached
        }
    }
    return result;
}

}  // namespace varnix::platform
