#pragma once

#include <string>

namespace varnix::sim {

// A fake sysfs tree and /dev folder laid out like Linux does for USB serial
// devices, so that the port search can be pointed at it:
//   <root>/sys/class/tty/<name> -> ../../devices/.../<usb dev>/<usb dev>:1.0/tty/<name>
//   <root>/sys/class/tty/<name>/device -> ../../../<usb dev>:1.0
//   <root>/sys/devices/.../<usb dev>/idVendor, idProduct (4 hex digits)
//   <root>/dev/<name> (a symlink to the real node, or a plain file)
// The tree lives under a folder the caller owns; nothing is removed here.
class FakeSysfs {
public:
    explicit FakeSysfs(std::string root);

    std::string sysfsRoot() const { return root_ + "/sys"; }
    std::string devRoot() const { return root_ + "/dev"; }

    // A tty on a USB interface of a device with these ids. `deviceNode` is what
    // <dev>/<name> points at; empty makes a plain file; withDeviceNode false makes none.
    void addUsbTty(const std::string& name, int vendor, int product, const std::string& deviceNode = "",
                   bool withDeviceNode = true);
    // A tty whose device is no USB device (like a built-in UART).
    void addPlatformTty(const std::string& name);
    // A tty without a device link at all (like a virtual console).
    void addVirtualTty(const std::string& name);
    // Points <dev>/<name> at another node (replug), atomically.
    void pointDeviceNode(const std::string& name, const std::string& deviceNode);

private:
    std::string root_;
    int nextBus_ = 1;
};

}  // namespace varnix::sim
