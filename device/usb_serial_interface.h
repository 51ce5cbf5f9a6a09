#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/comm_data_format.h"
#include "device/comm_firmware_format.h"
#include "device/port_open_failure.h"
#include "device/usb_protocol.h"

namespace varnix {

// Receiver of the serial link's results. Each send with reply wait ends in
// exactly one of the first three calls unless the port is removed first.
// Calls arrive on the link's reader or timer thread.
class UsbSerialDelegate {
public:
    virtual ~UsbSerialDelegate() = default;
    virtual void usbSerialReceive(const CommDataFormat& recvData) = 0;
    virtual void usbSerialReceiveResult(ResponseCode code) = 0;
    virtual void usbSerialReceiveError(UsbSerialErrorCode code) = 0;
    virtual void usbSerialRemoved() = 0;
};

// The one serial link to the adapter (and through it the lens): port
// discovery, opening and removal, command packets with reply checks and
// resends, firmware blocks and the one-byte answers.
class UsbSerialInterface {
public:
    static UsbSerialInterface& shared();

    UsbSerialInterface();
    ~UsbSerialInterface();
    UsbSerialInterface(const UsbSerialInterface&) = delete;
    UsbSerialInterface& operator=(const UsbSerialInterface&) = delete;

    static constexpr int baudrate = 115200;
    static constexpr int dataLength = 8;
    static constexpr unsigned parityBit = 0;
    static constexpr unsigned stopBit = 1;
    static constexpr std::uint8_t bitOverCurrent = 0x20;
    // Designed time-out (seconds) of handing a request to the port; the one
    // in force comes from the timing record (serialRequestTimeout).
    static constexpr double requestTimeout = 5.0;
    // The adapter's compiled-in USB ids, which the port search looks for.
    int usbVendor() const;
    int usbProduct() const;

    // Where the port search looks (defaults "/sys" and "/dev"); tests point it at a fake tree.
    void setDeviceRoots(std::string sysfsRoot, std::string devRoot);

    void setDelegate(std::shared_ptr<UsbSerialDelegate> delegate);
    std::shared_ptr<UsbSerialDelegate> delegate() const;

    // Port
    bool portOpen(const std::string& path);
    // The same, and why the port is not open afterwards (none when it is).
    bool portOpen(const std::string& path, PortOpenFailure& failure);
    bool portClose();
    bool isOpen() const;
    bool findPort(std::string& path);
    std::string getPortPath() const;

    // Senders
    UsbSendErrorCode sendCommand(const CommDataFormat& packet, ReSendCountParam resend);
    UsbSendErrorCode sendFirmwareBlock(const CommFirmwareFormat& block, ReSendCountParam resend);
    UsbSendErrorCode sendData(const std::vector<std::uint8_t>& bytes);
    void sendCommandNotWait(const std::vector<std::uint8_t>& bytes);

    // State, for callers and tests
    bool isResponseWaiting() const;
    std::uint8_t packetNumber() const;
    UsbSerialErrorCode responseErrorCode() const;
    std::vector<std::uint8_t> sendBuffer() const;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace varnix
