#pragma once

#include <string>
#include <vector>

namespace varnix::platform {

// One serial device found under the sysfs tty class.
struct UsbTtyEntry {
    std::string ttyName;     // "ttyACM0"
    std::string devicePath;  // "<dev root>/ttyACM0"
    int vendorId = -1;       // -1 when the tty is not on a USB device
    int productId = -1;
};

// The USB registry over sysfs: walks <sysfs>/class/tty/*/device up to the USB
// device directory that holds idVendor and idProduct (hex) and names the device
// node <dev>/<tty name>. Both roots are parameters so tests can use a fake tree.
class UsbRegistry {
public:
    UsbRegistry(std::string sysfsRoot = "/sys", std::string devRoot = "/dev");

    // Every tty of the class in name order (ttyACM2 before ttyACM10), with the ids of its USB device.
    std::vector<UsbTtyEntry> serialDevices() const;
    // The device node of the last tty whose USB device has these ids and whose node
    // exists; "" when there is none.
    std::string findDevicePath(int vendorId, int productId) const;

private:
    std::string sysfsRoot_;
    std::string devRoot_;
};

}  // namespace varnix::platform
