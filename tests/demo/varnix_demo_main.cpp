// Varnix Utility against a simulated adapter with a lens and a local server,
// for trying the program without the hardware. The application is the one that
// ships; only where it finds the adapter and the server differs.
//
//   varnix-utility-demo [--adapter-update] [--lens-update]
//     --adapter-update   the server names a newer adapter firmware (offer at start-up)
//     --lens-update      the server names a newer lens firmware (offer on the lens screen)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "device/usb_serial_interface.h"
#include "server/network_interface.h"
#include "screens/application_screens.h"
#include "shell/application.h"
#include "tests/demo/demo_content.h"

int main(int argc, char** argv) {
    using namespace varnix;
    demo::DemoVersions versions;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--adapter-update") == 0) {
            versions.adapterOnServer = "0201";
        } else if (std::strcmp(argv[i], "--lens-update") == 0) {
            versions.lensOnServer = "0200";
        }
    }

    // The program's own files (downloaded copies) go to a folder of this run, not
    // into the user's data folder.
    const std::filesystem::path dataHome = std::filesystem::temp_directory_path() / "varnix-demo-data";
    std::filesystem::create_directories(dataHome);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    sim::SimulatedAdapterOptions options;
    options.linePacing = true;  // as fast as the real adapter's line, no faster
    sim::SimulatedAdapter adapter(options);
    demo::prepareAdapter(adapter, versions);
    testsupport::HttpTestServer server;
    demo::fillServer(server, versions);

    UsbSerialInterface::shared().setDeviceRoots(adapter.sysfsRoot(), adapter.devRoot());
    NetworkInterface::useServerForTesting(ServerAddress{"http", server.host(), server.port()});
    // On standard error: standard output is the program's debug log.
    std::fprintf(stderr, "Simulated adapter on %s, server at %s, data in %s\n", adapter.slavePath().c_str(),
                server.baseUrl().c_str(), dataHome.c_str());
    return runApplication(argc, argv, applicationScreens());
}
