#include <gtest/gtest.h>

#include <random>

#include "platform/curl_error.h"
#include "platform/http_client.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "server/network_interface.h"
#include "tests/server/download_recorders.h"
#include "tests/support/http_test_server.h"
#include "tests/support/silent_listener.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using testsupport::FirmwareEvent;
using testsupport::HttpTestServer;

// The fixed seed gives the same bytes for the same size on each run, so a failed comparison can be
// repeated. Random content also reveals lost or reordered pieces, which a file of equal bytes
// would hide.
std::vector<std::uint8_t> firmwareBytes(std::size_t size) {
    std::mt19937 random(1234);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

class FirmwareDownload : public ::testing::Test {
protected:
    void SetUp() override { net->setDelegate(receiver); }
    // A test can leave early through a failed ASSERT while its transfer still runs. Waiting here
    // lets that transfer end before the server and the timing values are destroyed.
    void TearDown() override { ASSERT_TRUE(platform::waitForHttpTransfers(10s)); }

    // The events of one transfer, which must end with netIfFinish.
    std::vector<FirmwareEvent> finishedEvents() {
        // Finish is awaited first, then the end of the transfer itself. The list is copied after
        // both, so an event wrongly sent after finish would be in it and fail the check on the
        // last entry.
        EXPECT_TRUE(receiver->waitForFinish());
        EXPECT_TRUE(platform::waitForHttpTransfers(10s));
        auto events = receiver->events();
        EXPECT_FALSE(events.empty());
        if (!events.empty()) {
            EXPECT_EQ(events.back().kind, FirmwareEvent::finish);
        }
        return events;
    }

    static std::size_t countOf(const std::vector<FirmwareEvent>& events, FirmwareEvent::Kind kind) {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [kind](const auto& e) { return e.kind == kind; }));
    }

    // Declaration order matters: the short time limits are in place before anything else is built,
    // and the server must exist before net asks it for host and port. Destruction runs the other
    // way, with the timing restored last.
    platform::ScopedTiming timing{testsupport::fastTiming()};
    HttpTestServer server;
    std::shared_ptr<NetworkInterface> net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    std::shared_ptr<testsupport::RecordingFirmwareDelegate> receiver = std::make_shared<testsupport::RecordingFirmwareDelegate>();
};

TEST_F(FirmwareDownload, ProgressRisesToExactlyOneThenCompletedThenFinish) {
    const auto file = firmwareBytes(256 * 1024);
    server.putFile("lens/A001E0_0102.vxfw", file);
    // Sending 256 KiB in 16 KiB pieces makes 16 steps, enough for progress to be reported while
    // the body is still arriving.
    server.throttle("lens/A001E0_0102.vxfw", 16 * 1024, 2ms);
    net->downloadLensFirmware("A001E0_0102.vxfw");

    const auto events = finishedEvents();
    ASSERT_GE(events.size(), 4u);
    std::size_t i = 0;
    double last = 0.0;
    for (; i < events.size() && events[i].kind == FirmwareEvent::progress; ++i) {
        // Starting from 0.0 with a strict comparison rules out a report of zero as well as two
        // equal reports in a row.
        EXPECT_GT(events[i].fraction, last);
        EXPECT_LE(events[i].fraction, 1.0);
        last = events[i].fraction;
    }
    EXPECT_GE(i, 2u) << "progress arrives while the body does";
    EXPECT_EQ(last, 1.0);
    // The loop left i at the first event that is not progress. Exactly two may remain, so with 5
    // progress events the list must hold 7.
    ASSERT_EQ(i + 2, events.size()) << "progress, then completed, then finish";
    EXPECT_EQ(events[i].kind, FirmwareEvent::completed);
    EXPECT_EQ(events[i].data, file);
    EXPECT_FALSE(events[i + 1].error.has_value());
    for (const auto& e : events) {
        EXPECT_EQ(e.thread, events.front().thread) << "one transfer, one thread";
        EXPECT_NE(e.thread, std::this_thread::get_id());
    }
}

TEST_F(FirmwareDownload, ErrorPageIsHandedOnAsTheFile) {
    const std::string page = "<html><body>404 Not Found</body></html>";
    // The HTTP status does not count as a transfer error: the 404 body arrives through completed
    // like a file, and finish carries no error. Telling a page from firmware is left to whoever
    // receives the bytes.
    server.respondWith("adapter/ADP_0200.vxfw", 404, page, "text/html");
    net->downloadAdapterFirmware("ADP_0200.vxfw");

    const auto events = finishedEvents();
    ASSERT_EQ(countOf(events, FirmwareEvent::completed), 1u);
    const auto completed = std::find_if(events.begin(), events.end(),
                                        [](const auto& e) { return e.kind == FirmwareEvent::completed; });
    EXPECT_EQ(completed->data, testsupport::bytesOf(page));
    EXPECT_FALSE(events.back().error.has_value());
}

TEST_F(FirmwareDownload, StalledTransferEndsWithTimeOutAndNoFile) {
    server.putFile("adapter/ADP_0200.vxfw", firmwareBytes(64 * 1024));
    server.stall("adapter/ADP_0200.vxfw", 5s, 1000);
    net->downloadAdapterFirmware("ADP_0200.vxfw");

    const auto events = finishedEvents();
    EXPECT_EQ(countOf(events, FirmwareEvent::completed), 0u);
    ASSERT_TRUE(events.back().error.has_value());
    EXPECT_EQ(events.back().error->domain, platform::transportErrorDomain);
    // This is libcurl's code for a timeout. The error also names the address that failed, which is
    // checked by its path because the server's port can differ between runs.
    EXPECT_EQ(events.back().error->code, 28);
    EXPECT_NE(events.back().error->failingUrl.find("/adapter/ADP_0200.vxfw"), std::string::npos);
    for (const auto& e : events) {
        // Progress before the stall is allowed but not required. It must stay below 1.0, since the
        // body never became complete.
        if (e.kind == FirmwareEvent::progress) {
            EXPECT_GT(e.fraction, 0.0);
            EXPECT_LT(e.fraction, 1.0);
        }
    }
}

TEST_F(FirmwareDownload, WholeTransferLongerThanItsLimitEndsWithTimeOut) {
    platform::Timing t = testsupport::fastTiming();
    t.firmwareDownloadTimeout = 400ms;  // data keeps coming, but too slowly in all
    // This replaces the fixture's limits for the rest of the test and must come before the
    // download starts. At 1 KiB every 20 ms the 100 KiB would need about 2 seconds, five times the
    // 400 ms allowed, although the data never stops for long.
    platform::ScopedTiming slow(t);
    server.putFile("lens/A001E0_0102.vxfw", firmwareBytes(100 * 1024));
    server.throttle("lens/A001E0_0102.vxfw", 1024, 20ms);
    net->downloadLensFirmware("A001E0_0102.vxfw");

    const auto events = finishedEvents();
    EXPECT_EQ(countOf(events, FirmwareEvent::completed), 0u);
    ASSERT_TRUE(events.back().error.has_value());
    EXPECT_EQ(events.back().error->code, 28);
}

TEST_F(FirmwareDownload, CutShortBodyEndsWithErrorAndNoFile) {
    server.putFile("lens/A001E0_0102.vxfw", firmwareBytes(32 * 1024));
    // The body ends after 10 of its 32 KiB. The part that arrived must not be delivered as a file,
    // so completed has to be absent.
    server.truncate("lens/A001E0_0102.vxfw", 10 * 1024);
    net->downloadLensFirmware("A001E0_0102.vxfw");

    const auto events = finishedEvents();
    EXPECT_EQ(countOf(events, FirmwareEvent::completed), 0u);
    ASSERT_TRUE(events.back().error.has_value());
    EXPECT_EQ(events.back().error->domain, platform::transportErrorDomain);
}

TEST_F(FirmwareDownload, UnknownLengthGivesNoProgressButTheWholeFile) {
    const auto file = firmwareBytes(40 * 1024);
    server.putFile("lens/A001E0_0102.vxfw", file);
    // A chunked response announces no total length, so no fraction can be worked out. That leaves
    // just completed and finish.
    server.chunked("lens/A001E0_0102.vxfw");
    net->downloadLensFirmware("A001E0_0102.vxfw");

    const auto events = finishedEvents();
    EXPECT_EQ(countOf(events, FirmwareEvent::progress), 0u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, FirmwareEvent::completed);
    EXPECT_EQ(events[0].data, file);
    EXPECT_FALSE(events[1].error.has_value());
}

TEST_F(FirmwareDownload, RedirectIsFollowedToTheFile) {
    const auto file = firmwareBytes(8 * 1024);
    server.putFile("lens/A001E0_0103.vxfw", file);
    server.redirectTo("lens/A001E0_0102.vxfw", "lens/A001E0_0103.vxfw", 301);
    net->downloadLensFirmware("A001E0_0102.vxfw");

    const auto events = finishedEvents();
    ASSERT_GE(events.size(), 3u);
    // Counted from the end, the last three events are progress, completed and finish. A fraction
    // of 1.0 also proves the kind, because the receiver stores 0 for the other two.
    EXPECT_EQ(events[events.size() - 3].fraction, 1.0);
    EXPECT_EQ(events[events.size() - 2].data, file);
    EXPECT_FALSE(events.back().error.has_value());
}

// A redirect may only lead to http or https: an FTP server's file must never
// pass for the firmware, and no connection to it is even made.
TEST_F(FirmwareDownload, ARedirectOffHttpFailsWithoutConnecting) {
    testsupport::SilentListener ftp;
    ASSERT_NE(ftp.port(), 0);
    const std::string other = "127.0.0.1:" + std::to_string(ftp.port());
    for (const std::string scheme : {"ftp", "ftps", "sftp", "gopher"}) {
        SCOPED_TRACE(scheme);
        auto events = std::make_shared<testsupport::RecordingFirmwareDelegate>();
        net->setDelegate(events);
        server.redirectToUrl("lens/A001E0_0102.vxfw", scheme + "://" + other + "/A001E0_0102.vxfw");
        net->downloadLensFirmware("A001E0_0102.vxfw");
        ASSERT_TRUE(events->waitForFinish());
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        const auto seen = events->events();
        ASSERT_EQ(seen.size(), 1u) << "no progress and no file";
        ASSERT_TRUE(seen[0].error.has_value());
        EXPECT_EQ(seen[0].error->domain, platform::transportErrorDomain);
        EXPECT_EQ(seen[0].error->code, 1);  // CURLE_UNSUPPORTED_PROTOCOL
        EXPECT_FALSE(ftp.sawConnection());
    }
}

TEST_F(FirmwareDownload, AFileBeyondTheCeilingEndsWithErrorAndNoFile) {
    DownloadCeilings ceilings;
    ceilings.firmware = 10000;
    auto limited = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()}, ceilings);
    struct Case {
        const char* name;
        std::size_t size;
        bool chunked;
        bool delivered;
    };
    // The limit of 10000 bytes is inclusive: 10000 passes and 10001 fails. Both sides are tried
    // with and without an announced length, because a chunked body can be found too large only by
    // counting while it arrives.
    const std::vector<Case> cases = {
        {"announced one byte too large", 10001, false, false},
        {"unannounced, growing beyond", 200000, true, false},
        {"exactly the ceiling", 10000, false, true},
        {"unannounced, exactly the ceiling", 10000, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old receiver still holds the finish of the previous case and would end the wait at
        // once. The fixture's member is replaced, not a local one, because finishedEvents reads
        // from it.
        receiver = std::make_shared<testsupport::RecordingFirmwareDelegate>();
        limited->setDelegate(receiver);
        const auto file = firmwareBytes(c.size);
        server.putFile("lens/A001E0_0102.vxfw", file);
        if (c.chunked) {
            server.chunked("lens/A001E0_0102.vxfw");
        } else {
            // The path is the same in each case, so the chunked setting of an earlier case would
            // otherwise still apply.
            server.clearFault("lens/A001E0_0102.vxfw");
        }
        limited->downloadLensFirmware("A001E0_0102.vxfw");
        const auto events = finishedEvents();
        if (c.delivered) {
            ASSERT_EQ(countOf(events, FirmwareEvent::completed), 1u);
            EXPECT_EQ(events[events.size() - 2].data, file);
            EXPECT_FALSE(events.back().error.has_value());
        } else {
            EXPECT_EQ(countOf(events, FirmwareEvent::completed), 0u);
            ASSERT_TRUE(events.back().error.has_value());
            // This is libcurl's code for a file larger than the permitted size.
            EXPECT_EQ(events.back().error->code, 63);
        }
    }
}

// Worked out, the default ceiling is 16 * 1049600 = 16793600 bytes. If the format gains parts or
// larger ones, this value has to grow with it.
TEST(FirmwareCeiling, TheLargestValidFileOfTheFormat) {
    // Sixteen parts, each a 1024-byte header and 0x100000 data bytes.
    EXPECT_EQ(DownloadCeilings{}.firmware, 16 * (1024 + 0x100000));
}

TEST_F(FirmwareDownload, RefusedConnectionEndsWithTransportError) {
    int closedPort = 0;
    {
        // The server lives just long enough to learn a port number. After the block nothing
        // listens there, so connecting is refused at once instead of running into a time limit.
        HttpTestServer gone;
        closedPort = gone.port();
    }
    auto refused = NetworkInterface::make(ServerAddress{"http", "127.0.0.1", closedPort});
    refused->setDelegate(receiver);
    refused->downloadLensFirmware("A001E0_0102.vxfw");
    const auto events = finishedEvents();
    // Without a connection there is neither progress nor a file, so finish is the sole event. Its
    // code 7 is libcurl's for a failed connection.
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].error.has_value());
    EXPECT_EQ(events[0].error->code, 7);
}

}  // namespace
}  // namespace varnix
