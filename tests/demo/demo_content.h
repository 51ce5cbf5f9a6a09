#pragma once

// A maker's server and an adapter with a lens, as the program meets them in
// the field, for the end-to-end tests and for trying the program without the
// hardware: the simulated adapter on a pseudo-terminal and a loopback server
// holding the adapter's and the lens's model information, the three pictures
// and enciphered firmware files for both devices.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/sim/simulated_adapter.h"

namespace varnix::demo {

struct DemoVersions {
    // What the devices carry before an update ("0105": BCD bytes 0x01 0x05).
    std::string adapterOnDevice = "0105";
    std::string lensOnDevice = "0100";
    // What the server's model information names; newer than the device's offers the update.
    std::string adapterOnServer = "0105";
    std::string lensOnServer = "0100";
};

// The lens the simulator reports ("VX50", all features) and its server files.
inline constexpr const char* demoLensModel = "VX50";
inline constexpr const char* demoMachineName = "Varnix VX50 50mm F1.4";

// Sets the devices' versions on the simulator; a transfer to either device leaves
// it at the server's version.
void prepareAdapter(sim::SimulatedAdapter& adapter, const DemoVersions& versions);

// Fills the server's "adapter" and "lens" folders: varnixinfo.xml, lensinfo_VX50E0.xml,
// Lensimage_VX50E0.png, FocusAdjustment_VX50.png, FocusLimit_VX50.png, and the
// firmware files QZ317_<adapterOnServer>.vxfw and VX50E0_<lensOnServer>.vxfw.
void fillServer(testsupport::HttpTestServer& server, const DemoVersions& versions);

// The lens record text of the server's lensinfo document (27 fields).
std::string lensRecord(const DemoVersions& versions);
// The adapter record text of varnixinfo.xml (3 fields).
std::string adapterRecord(const DemoVersions& versions);

// The plain firmware (part header and data) that the server's file for the lens
// or for the adapter holds enciphered: what a transfer must deliver, block by block.
std::vector<std::uint8_t> plainFirmware(bool forLens, const DemoVersions& versions);

// The pictures as the server holds them (PNG bytes).
std::vector<std::uint8_t> lensPicturePng();
std::vector<std::uint8_t> focusScalePng(bool limiter);

}  // namespace varnix::demo
