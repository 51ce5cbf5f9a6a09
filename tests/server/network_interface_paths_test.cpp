/*
 * Checks which path each download operation requests from the server, and which kind and path it
 * reports back to its delegate. The fixture runs a local HTTP server and captures the log, so a
 * request can be followed from the call through the server's view to the report. Further tests
 * cover names with special characters, which must stay within one path segment, and the helpers
 * that encode and split paths. The instance tests at the end concern the process-wide shared
 * instance: its server can be replaced only before that instance exists, so the two tests need
 * separate processes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "platform/debug_log.h"
#include "platform/http_client.h"
#include "platform/timing.h"
#include "server/network_interface.h"
#include "server/server_path.h"
#include "tests/server/download_recorders.h"
#include "tests/support/http_test_server.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpTestServer;

class NetworkInterfacePaths : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so waiting here keeps the server
    // and the log capture alive until the last transfer has ended.
    void TearDown() override { ASSERT_TRUE(platform::waitForHttpTransfers(10s)); }

    // Makes a separate instance aimed at the local server's port. The shared one is left alone,
    // since creating it would fix its server for the rest of the process.
    std::shared_ptr<NetworkInterface> loopbackInstance() {
        return NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    }

    HttpTestServer server;
    LogCapture log;
};

struct PathCase {
    const char* name;
    std::function<void(NetworkInterface&)> request;
    const char* target;                 // what the server must see
    std::optional<DownloadType> type;   // the kind reported; none for firmware
};

TEST_F(NetworkInterfacePaths, EveryOperationRequestsItsPathAndReportsItsKind) {
    // downloadImage knows two pictures: focusAdjustmentImage has its own path, and another kind
    // such as lensImage falls back to the focus-limiter picture. The report then names
    // focusLimitImage, not the kind that was passed in. An empty mount simply leaves nothing
    // between the model and the extension.
    const std::vector<PathCase> cases = {
        {"adapter document", [](NetworkInterface& n) { n.downloadAdapterModelsInfo(); }, "/adapter/varnixinfo.xml",
         DownloadType::adapterModelsInfo},
        {"lens document", [](NetworkInterface& n) { n.downloadLensModelsInfo("A001", "E0"); },
         "/lens/lensinfo_A001E0.xml", DownloadType::lensModelsInfo},
        {"lens document, no mount", [](NetworkInterface& n) { n.downloadLensModelsInfo("A001", ""); },
         "/lens/lensinfo_A001.xml", DownloadType::lensModelsInfo},
        {"lens picture", [](NetworkInterface& n) { n.downloadLensImage("A001", "N0"); }, "/lens/Lensimage_A001N0.png",
         DownloadType::lensImage},
        {"lens picture, no mount", [](NetworkInterface& n) { n.downloadLensImage("A001", ""); },
         "/lens/Lensimage_A001.png", DownloadType::lensImage},
        {"focus-adjustment picture",
         [](NetworkInterface& n) { n.downloadImage(DownloadType::focusAdjustmentImage, "A001"); },
         "/lens/FocusAdjustment_A001.png", DownloadType::focusAdjustmentImage},
        {"focus-limiter picture", [](NetworkInterface& n) { n.downloadImage(DownloadType::focusLimitImage, "A001"); },
         "/lens/FocusLimit_A001.png", DownloadType::focusLimitImage},
        {"any other picture kind is the focus-limiter picture",
         [](NetworkInterface& n) { n.downloadImage(DownloadType::lensImage, "A001"); }, "/lens/FocusLimit_A001.png",
         DownloadType::focusLimitImage},
        {"lens firmware", [](NetworkInterface& n) { n.downloadLensFirmware("A001S0_0102.vxfw"); },
         "/lens/A001S0_0102.vxfw", std::nullopt},
        {"adapter firmware", [](NetworkInterface& n) { n.downloadAdapterFirmware("ADP_0200.vxfw"); },
         "/adapter/ADP_0200.vxfw", std::nullopt},
    };
    auto receiver = std::make_shared<testsupport::RecordingNotificationDelegate>();
    auto net = loopbackInstance();
    net->setNotificationDelegate(receiver);
    // Counts the reports expected so far. Firmware cases do not raise it, so the final comparison
    // fails if one of them reports to this delegate.
    std::size_t reports = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.requestCount();
        c.request(*net);
        // The operations return before their transfer is over; without this wait the request might
        // not yet have reached the server when its targets are read.
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        const auto targets = server.requestTargets();
        // One call must make exactly one request, with no retry and no second address.
        ASSERT_EQ(targets.size(), before + 1);
        EXPECT_EQ(targets.back(), c.target);
        EXPECT_TRUE(log.contains("[Network] " + server.baseUrl() + c.target));
        if (c.type) {
            ASSERT_TRUE(receiver->waitForReports(++reports));
            const auto report = receiver->reports().back();
            EXPECT_EQ(report.type, *c.type);
            // The reported path has no leading slash: "/lens/Lensimage_A001.png" is reported as
            // "lens/Lensimage_A001.png".
            EXPECT_EQ(report.path, std::string(c.target).substr(1));
        }
    }
    EXPECT_EQ(receiver->reports().size(), reports) << "firmware reports to the other delegate";
}

// Two requests of one kind in flight: each report carries its own path.
TEST_F(NetworkInterfacePaths, OverlappingRequestsOfOneKindEachReportTheirOwnPath) {
    server.putFile("lens/lensinfo_A001E0.xml", "first");
    server.putFile("lens/lensinfo_B002S0.xml", "second");
    // Slowing the first answer keeps it in flight while the second request runs, so a path stored
    // once per kind would already be overwritten when the first one reports.
    server.throttle("lens/lensinfo_A001E0.xml", 1, 20ms);
    auto receiver = std::make_shared<testsupport::RecordingNotificationDelegate>();
    auto net = loopbackInstance();
    net->setNotificationDelegate(receiver);
    net->downloadLensModelsInfo("A001", "E0");
    net->downloadLensModelsInfo("B002", "S0");
    ASSERT_TRUE(receiver->waitForReports(2));
    // The reports may arrive in either order, so the expected body is chosen by the reported path
    // and not by position.
    for (const auto& report : receiver->reports()) {
        EXPECT_EQ(report.data, testsupport::bytesOf(report.path == "lens/lensinfo_A001E0.xml" ? "first" : "second"));
    }
}

TEST_F(NetworkInterfacePaths, ModelNameCannotLeaveItsPathSegment) {
    // This is the file the first model name would reach if its slashes stayed plain:
    // lens/lensinfo_x/../../adapter/indexE0.xml resolves to adapter/indexE0.xml. It exists so that
    // such a request would return data.
    server.putFile("adapter/indexE0.xml", "ADAPTER");
    struct Case {
        const char* model;
        const char* target;
    };
    const std::vector<Case> cases = {
        {"x/../../adapter/index", "/lens/lensinfo_x%2F..%2F..%2Fadapter%2FindexE0.xml"},
        {"A001?x=1#top", "/lens/lensinfo_A001%3Fx%3D1%23topE0.xml"},
        {"A 001", "/lens/lensinfo_A%20001E0.xml"},
    };
    auto receiver = std::make_shared<testsupport::RecordingNotificationDelegate>();
    auto net = loopbackInstance();
    net->setNotificationDelegate(receiver);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].model);
        net->downloadLensModelsInfo(cases[i].model, "E0");
        // Each request reports once, even when it brings no data, so after request i there must be
        // i + 1 reports. Waiting here also makes the last target and the last report belong to
        // this case.
        ASSERT_TRUE(receiver->waitForReports(i + 1));
        EXPECT_EQ(server.requestTargets().back(), cases[i].target);
        const auto report = receiver->reports().back();
        EXPECT_EQ(report.path, std::string(cases[i].target).substr(1));
        // The receivers name the saved file after the last component: it stays one name.
        EXPECT_EQ(lastPathComponent(server.baseUrl() + "/" + report.path).find('/'), std::string::npos);
        EXPECT_FALSE(report.data.has_value());  // never the adapter document
        EXPECT_EQ(report.type, DownloadType::lensModelsInfo);
    }
}

TEST_F(NetworkInterfacePaths, FirmwareFileNameStaysOneSegment) {
    auto net = loopbackInstance();
    net->downloadLensFirmware("../adapter/x.vxfw");
    net->downloadAdapterFirmware("..");
    ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    const auto targets = server.requestTargets();
    // Both requests are in flight together and can reach the server in either order, hence a set.
    // In the first name the encoded slashes make the dots part of a longer segment, so they stay;
    // ".." alone would mean the parent directory and is encoded.
    const std::set<std::string> seen(targets.begin(), targets.end());
    EXPECT_EQ(seen, (std::set<std::string>{"/lens/..%2Fadapter%2Fx.vxfw", "/adapter/%2E%2E"}));
}

// Letters, digits and "-", "_", ".", "~" stay as they are, and other characters are encoded byte
// by byte, so the two UTF-8 bytes of "é" give two escapes. A percent sign is encoded too: "d%e"
// becomes "d%25e". Dots are encoded only when the whole text is "." or "..".
TEST(ServerPath, SegmentEncoding) {
    struct Case {
        std::string_view text;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"A001-S_0.1~", "A001-S_0.1~"},
        {"", ""},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"a/b?c#d%e", "a%2Fb%3Fc%23d%25e"},
        {"\xC3\xA9", "%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodePathSegment(c.text), c.encoded) << c.text;
    }
}

TEST(ServerPath, LastPathComponent) {
    EXPECT_EQ(lastPathComponent("http://h:1/lens/lensinfo_A001.xml"), "lensinfo_A001.xml");
    // Query and fragment are cut off, but the escape is not decoded: "a%2Fb.png" stays one name,
    // where decoding would bring the slash back.
    EXPECT_EQ(lastPathComponent("http://h/lens/a%2Fb.png?x=1#y"), "a%2Fb.png");
    // A trailing slash adds no empty component, and an address without a path gives an empty name,
    // not the host.
    EXPECT_EQ(lastPathComponent("http://h/lens/"), "lens");
    EXPECT_EQ(lastPathComponent("http://h"), "");
    EXPECT_EQ(lastPathComponent(""), "");
}

TEST(NetworkInterfaceInstances, SharedInstanceIsOneAndUsesTheCompiledServer) {
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes a slot of its own without a lock.
    std::vector<std::shared_ptr<NetworkInterface>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = NetworkInterface::shared(); });
    }
    // The slots may be read only after every thread has been joined.
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& s : seen) {
        EXPECT_EQ(s, seen.front());
    }
    EXPECT_EQ(seen.front()->protocolName(), settings::serverScheme);
    EXPECT_EQ(seen.front()->hostName(), settings::serverHost);
    EXPECT_EQ(seen.front()->urlForPath("adapter/varnixinfo.xml"),
              std::string(settings::serverScheme) + "://" + settings::serverHost + "/adapter/varnixinfo.xml");
    auto own = NetworkInterface::make();
    EXPECT_NE(own, seen.front());
    EXPECT_EQ(own->hostName(), settings::serverHost);
    // Once the shared instance exists its server can no longer be changed.
    EXPECT_FALSE(NetworkInterface::useServerForTesting(ServerAddress{"http", "127.0.0.1", 1}));
    // The refused call must not have altered the shared instance.
    EXPECT_EQ(NetworkInterface::shared()->hostName(), settings::serverHost);
}

TEST(NetworkInterfaceInstances, TestServerAppliesToInstancesMadeAfterwards) {
    // Succeeds only while the shared instance does not exist yet. If that instance was already
    // made in this process, the test stops here.
    ASSERT_TRUE(NetworkInterface::useServerForTesting(ServerAddress{"http", "127.0.0.1", 8080}));
    EXPECT_EQ(NetworkInterface::shared()->urlForPath("a"), "http://127.0.0.1:8080/a");
    EXPECT_EQ(NetworkInterface::make()->urlForPath("a"), "http://127.0.0.1:8080/a");
}

TEST(DownloadTypeValues, RawValues) {
    for (int raw = 0; raw <= 4; ++raw) {
        ASSERT_TRUE(downloadTypeFromRawValue(raw).has_value());
        EXPECT_EQ(static_cast<int>(*downloadTypeFromRawValue(raw)), raw);
    }
    EXPECT_FALSE(downloadTypeFromRawValue(5).has_value());
    EXPECT_FALSE(downloadTypeFromRawValue(-1).has_value());
    // The hash is the raw value itself, 3 for this kind.
    EXPECT_EQ(std::hash<DownloadType>{}(DownloadType::focusAdjustmentImage), 3u);
}

}  // namespace
}  // namespace varnix
