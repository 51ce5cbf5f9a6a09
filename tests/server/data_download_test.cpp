/*
 * Runs downloads through NetworkInterface against servers on the loopback interface and checks
 * what reaches the notification delegate. A request starts a transfer on a thread of its own,
 * which ends in one report holding either the body or an error, labelled with the type and path
 * that were asked for. Tests wait for the report first and then for the transfers to end, so that
 * a surplus report would have arrived before the count is checked. The last test stands apart: it
 * ends a child process while a transfer is still in its handler.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "platform/curl_error.h"
#include "platform/http_client.h"
#include "platform/timing.h"
#include "server/network_interface.h"
#include "tests/server/download_recorders.h"
#include "tests/support/fast_timing.h"
#include "tests/support/http_test_server.h"
#include "tests/support/silent_listener.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpTestServer;

// One download and its expected report: prepare sets up the server's answer and request starts the
// transfer. When data is set, domain and code are not looked at.
struct ReportCase {
    const char* name;
    std::function<void(HttpTestServer&)> prepare;
    std::function<void(NetworkInterface&)> request;
    DownloadType type;
    const char* data;  // nullptr: an error is expected
    std::string domain;
    int code;
    std::string path = {};  // the request's path as reported; empty: not looked at
};

class DataDownload : public ::testing::Test {
protected:
    // Runs the cases one after another, each request ending in exactly one report.
    void expectEachReport(const std::vector<ReportCase>& cases) {
        // The receiver keeps everything it was ever sent, so the reports are counted from where it
        // stood at the start and not from zero.
        const std::size_t before = receiver->reports().size();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            SCOPED_TRACE(c.name);
            c.prepare(server);
            c.request(*net);
            // The first wait returns as soon as the expected report is in; the second lets the
            // transfer finish completely. Without it, a second report for the same request could
            // arrive after the size check and be counted against the next case.
            ASSERT_TRUE(receiver->waitForReports(before + i + 1));
            ASSERT_TRUE(platform::waitForHttpTransfers(10s));
            const auto reports = receiver->reports();
            ASSERT_EQ(reports.size(), before + i + 1) << "one report per request";
            const auto& r = reports.back();
            EXPECT_EQ(r.type, c.type);
            if (!c.path.empty()) {
                EXPECT_EQ(r.path, c.path);
            }
            // A report carries data or an error, not both, so each branch also checks that the
            // other part is absent.
            if (c.data) {
                EXPECT_EQ(r.data, testsupport::bytesOf(c.data));
                EXPECT_FALSE(r.error.has_value());
            } else {
                EXPECT_FALSE(r.data.has_value());
                ASSERT_TRUE(r.error.has_value());
                EXPECT_EQ(r.error->domain, c.domain);
                EXPECT_EQ(r.error->code, c.code);
                EXPECT_FALSE(r.error->description.empty());
            }
        }
    }

    // The client does not keep its receiver alive, as ReceiverThatIsGoneIsNeverCalled shows; the
    // fixture's shared pointer does that for the length of the test.
    void SetUp() override {
        net->setNotificationDelegate(receiver);
    }
    // Runs before the members are destroyed, so no transfer is still talking to the server or
    // reporting when they go.
    void TearDown() override { ASSERT_TRUE(platform::waitForHttpTransfers(10s)); }

    // Declared first, so it is constructed before the server and the client and destroyed after
    // them. The short times apply to everything in between.
    platform::ScopedTiming timing{testsupport::fastTiming()};
    HttpTestServer server;
    // Reads the server's host and port while it is being initialised, so it has to stay declared
    // after the server.
    std::shared_ptr<NetworkInterface> net = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()});
    std::shared_ptr<testsupport::RecordingNotificationDelegate> receiver =
        std::make_shared<testsupport::RecordingNotificationDelegate>();
};

// An empty body is reported as a size error whatever the status, with the status as the code: 200
// and 404 give the same domain. With a body, a status other than 200 becomes an HTTP error, and
// that includes 206, because part of a file is no use. Failures below HTTP carry the transport
// domain and libcurl's own number, such as 28 for a time-out and 18 for a body that ended early.
TEST_F(DataDownload, EachOutcomeIsReportedOnceAsTheRulesSay) {
    const std::vector<ReportCase> cases = {
        {"200 with a body", [](HttpTestServer& s) { s.putFile("lens/lensinfo_A001E0.xml", "<lensinfo/>"); },
         [](NetworkInterface& n) { n.downloadLensModelsInfo("A001", "E0"); }, DownloadType::lensModelsInfo,
         "<lensinfo/>", "", 0},
        {"200 empty", [](HttpTestServer& s) { s.respondWith("adapter/varnixinfo.xml", 200, ""); },
         [](NetworkInterface& n) { n.downloadAdapterModelsInfo(); }, DownloadType::adapterModelsInfo, nullptr,
         "DATA SIZE ERROR 0 Byte", 200},
        {"404 empty", [](HttpTestServer&) {}, [](NetworkInterface& n) { n.downloadLensImage("A001", "E0"); },
         DownloadType::lensImage, nullptr, "DATA SIZE ERROR 0 Byte", 404},
        {"404 with a body",
         [](HttpTestServer& s) { s.respondWith("lens/FocusAdjustment_A001.png", 404, "<h1>Not Found</h1>"); },
         [](NetworkInterface& n) { n.downloadImage(DownloadType::focusAdjustmentImage, "A001"); },
         DownloadType::focusAdjustmentImage, nullptr, "HTTP ERROR 404", 404},
        {"206 with a body", [](HttpTestServer& s) { s.respondWith("lens/FocusLimit_A001.png", 206, "part"); },
         [](NetworkInterface& n) { n.downloadImage(DownloadType::focusLimitImage, "A001"); },
         DownloadType::focusLimitImage, nullptr, "HTTP ERROR 206", 206},
        {"stall longer than the idle time-out",
         [](HttpTestServer& s) {
             // The file does exist, so the stall is the one thing that can make this download
             // fail.
             s.putFile("lens/FocusAdjustment_B002.png", "late");
             s.stallBeforeHeaders("lens/FocusAdjustment_B002.png", 5s);
         },
         [](NetworkInterface& n) { n.downloadImage(DownloadType::focusAdjustmentImage, "B002"); },
         DownloadType::focusAdjustmentImage, nullptr, std::string(platform::transportErrorDomain), 28},
        {"body cut short",
         [](HttpTestServer& s) {
             // 1000 of 4000 bytes arrive. The report must hold no data at all, so a partial
             // document is not passed on as if it were whole.
             s.putFile("lens/lensinfo_C003S0.xml", std::string(4000, 'x'));
             s.truncate("lens/lensinfo_C003S0.xml", 1000);
         },
         [](NetworkInterface& n) { n.downloadLensModelsInfo("C003", "S0"); }, DownloadType::lensModelsInfo, nullptr,
         std::string(platform::transportErrorDomain), 18},
    };
    expectEachReport(cases);
}

// The report names what was asked for, wherever redirects led: a network that
// answers every address with its sign-in page must not turn a document into a picture.
TEST_F(DataDownload, ARedirectedRequestIsReportedAsTheRequest) {
    // Stands in for an FTP server and notes whether anyone connects, which tells a redirect
    // refused up front from one that was followed and then failed.
    testsupport::SilentListener ftp;
    ASSERT_NE(ftp.port(), 0);
    // The page counts as a successful download wherever a redirect ends on it with status 200. The
    // content is not judged at this level; the report only has to keep the type and path of the
    // request, so that the receiver treats the page as the document it asked for.
    static const char* const signIn = "<html><body><form action=\"/login\">Room number</form></body></html>";
    server.respondWith("portal/login.html", 200, signIn, "text/html");
    const std::string http = std::string(httpErrorDomainPrefix);
    expectEachReport({
        {"lens document to a sign-in page",
         [](HttpTestServer& s) { s.redirectTo("lens/lensinfo_A001E0.xml", "portal/login.html"); },
         [](NetworkInterface& n) { n.downloadLensModelsInfo("A001", "E0"); }, DownloadType::lensModelsInfo, signIn,
         "", 0, "lens/lensinfo_A001E0.xml"},
        {"adapter document to a sign-in page",
         [](HttpTestServer& s) { s.redirectTo("adapter/varnixinfo.xml", "portal/login.html", 303); },
         [](NetworkInterface& n) { n.downloadAdapterModelsInfo(); }, DownloadType::adapterModelsInfo, signIn, "", 0,
         "adapter/varnixinfo.xml"},
        {"lens picture to another name",
         [](HttpTestServer& s) {
             s.redirectTo("lens/Lensimage_A001E0.png", "cdn/generic.png", 301);
             s.putFile("cdn/generic.png", "picture");
         },
         [](NetworkInterface& n) { n.downloadLensImage("A001", "E0"); }, DownloadType::lensImage, "picture", "", 0,
         "lens/Lensimage_A001E0.png"},
        {"focus-adjustment picture to a lens document's name",
         [](HttpTestServer& s) {
             // The target has the name of a lens document and the ending of a picture. The type
             // must still be the requested one, which would fail if it were worked out from the
             // final address.
             s.redirectTo("lens/FocusAdjustment_A001.png", "lens/lensinfo_A001E0.png", 307);
             s.putFile("lens/lensinfo_A001E0.png", "adjust");
         },
         [](NetworkInterface& n) { n.downloadImage(DownloadType::focusAdjustmentImage, "A001"); },
         DownloadType::focusAdjustmentImage, "adjust", "", 0, "lens/FocusAdjustment_A001.png"},
        {"a chain ending in 404",
         [](HttpTestServer& s) {
             // Two hops, hop/1 and hop/2, and then 404: the last answer decides the error, while
             // the path stays that of the first request.
             s.redirectTo("lens/lensinfo_B002S0.xml", "hop/1");
             s.redirectTo("hop/1", "hop/2");
             s.respondWith("hop/2", 404, "<html>gone</html>");
         },
         [](NetworkInterface& n) { n.downloadLensModelsInfo("B002", "S0"); }, DownloadType::lensModelsInfo, nullptr,
         http + "404", 404, "lens/lensinfo_B002S0.xml"},
        {"a lens document to ftp",
         [&](HttpTestServer& s) {
             // A full URL is needed here because the scheme changes. The expected code 1 is
             // libcurl's for a protocol that is not supported or not allowed.
             s.redirectToUrl("lens/lensinfo_C003N0.xml",
                             "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/lensinfo_C003N0.xml");
         },
         [](NetworkInterface& n) { n.downloadLensModelsInfo("C003", "N0"); }, DownloadType::lensModelsInfo, nullptr,
         std::string(platform::transportErrorDomain), 1, "lens/lensinfo_C003N0.xml"},
    });
    EXPECT_FALSE(ftp.sawConnection());
}

TEST_F(DataDownload, RefusedConnectionReportsTheRequestAndTheFailingUrl) {
    int closedPort = 0;
    {
        // The server lives just long enough to be given a port. Once it is destroyed nothing
        // listens there, so a connection to that port is refused at once.
        HttpTestServer gone;
        closedPort = gone.port();
    }
    // A client of its own, because the fixture's client is bound to the running server. It reports
    // to the same receiver, which is still empty.
    auto refused = NetworkInterface::make(ServerAddress{"http", "127.0.0.1", closedPort});
    refused->setNotificationDelegate(receiver);
    refused->downloadLensImage("A001", "N0");
    ASSERT_TRUE(receiver->waitForReports(1));
    ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    const auto reports = receiver->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, DownloadType::lensImage);
    EXPECT_EQ(reports[0].path, "lens/Lensimage_A001N0.png");
    EXPECT_FALSE(reports[0].data.has_value());
    ASSERT_TRUE(reports[0].error.has_value());
    EXPECT_EQ(reports[0].error->domain, platform::transportErrorDomain);
    EXPECT_EQ(reports[0].error->code, 7);
    // Finding the text at position 0 means the description starts with it; whatever follows is
    // left open.
    EXPECT_EQ(reports[0].error->description.rfind("Could not connect to the server.", 0), 0u);
    // The path in the report is relative, while the failing URL is complete with scheme, host and
    // port.
    EXPECT_EQ(reports[0].error->failingUrl,
              "http://127.0.0.1:" + std::to_string(closedPort) + "/lens/Lensimage_A001N0.png");
}

// A URL that cannot be made, or a server named by a scheme other than http and
// https (which is never spoken, so nothing connects), still ends in one report.
TEST_F(DataDownload, AServerThatIsNoHttpServerEndsInOneErrorReport) {
    testsupport::SilentListener ftp;
    ASSERT_NE(ftp.port(), 0);
    struct Case {
        const char* name;
        ServerAddress server;
        int code;
    };
    // Code 3 is libcurl's for a malformed URL and 1 for a protocol it will not use. Both fail
    // before any connection, and the listener's check after the loop confirms that for the ftp
    // case.
    const Case cases[] = {{"a host name with a blank", {"http", "bad host", 0}, 3},
                          {"the ftp scheme", {"ftp", "127.0.0.1", ftp.port()}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = NetworkInterface::make(c.server);
        // A new recorder for each case, so the expected count is 1 every time.
        auto reports = std::make_shared<testsupport::RecordingNotificationDelegate>();
        other->setNotificationDelegate(reports);
        other->downloadAdapterModelsInfo();
        ASSERT_TRUE(reports->waitForReports(1));
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        const auto seen = reports->reports();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, DownloadType::adapterModelsInfo);
        ASSERT_TRUE(seen[0].error.has_value());
        EXPECT_EQ(seen[0].error->domain, platform::transportErrorDomain);
        EXPECT_EQ(seen[0].error->code, c.code);
    }
    EXPECT_FALSE(ftp.sawConnection());
}

// Answers one request on 127.0.0.1 with fixed bytes and closes: for answers
// that a proper HTTP server never gives.
class RawResponder {
public:
    // Binding to port 0 lets the system pick a free port, which getsockname then reads back. The
    // calls depend on each other in this order, and the first to fail ends the chain: the test is
    // marked as failed, the port stays 0 and no thread is started.
    explicit RawResponder(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on the loopback interface";
            return;
        }
        port_ = ntohs(address.sin_port);
        // Started last, because the thread uses the listener and the reply as soon as it runs.
        thread_ = std::thread([this] { answerOne(); });
    }
    // The order matters. Shutting the listener down makes a waiting accept return, so the join
    // cannot hang when no client came. The descriptor is closed only after the join, since its
    // number could otherwise be given to another socket while the thread still uses it.
    ~RawResponder() {
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);  // wakes an accept that got no client
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    // The thread holds a pointer to this object and the object owns the listener, so a copy would
    // share both.
    RawResponder(const RawResponder&) = delete;
    RawResponder& operator=(const RawResponder&) = delete;
    int port() const { return port_; }

private:
    // Reads the request up to its blank line before answering. Closing a socket that still has
    // unread input can make TCP send a reset, and the client might then lose the reply.
    void answerOne() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Also the way out when the destructor shuts the listener down before any client came.
        if (client < 0) {
            return;
        }
        std::string request;
        char buffer[1024];
        // Searches everything received so far, so the blank line is found even when it is split
        // between two reads. A client that closes early ends the loop, and the reply is still
        // tried.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t sent = 0;
        while (sent < reply_.size()) {
            // One send may take only part of the reply, hence the loop. MSG_NOSIGNAL turns a
            // client that has already hung up into an error result; without it, SIGPIPE would end
            // the whole test program.
            const ssize_t n = ::send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::close(client);
    }

    std::string reply_;
    // Stays -1 if no socket could be made, which tells the destructor that there is nothing to
    // shut down or close.
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The announced length comes from the server; memory for it is not taken on trust.
TEST_F(DataDownload, AnnouncedLengthFarBeyondTheCeilingEndsInAnErrorReport) {
    // Announces 100000000000000 bytes and sends 13. The expected code 63, libcurl's for a file
    // that is too large, tells a refusal at the announcement from a body that merely ended early,
    // which would be 18.
    RawResponder liar("HTTP/1.1 200 OK\r\nContent-Length: 100000000000000\r\nConnection: close\r\n\r\n<varnixinfo/>");
    auto lied = NetworkInterface::make(ServerAddress{"http", "127.0.0.1", liar.port()});
    lied->setNotificationDelegate(receiver);
    lied->downloadAdapterModelsInfo();
    ASSERT_TRUE(receiver->waitForReports(1));
    ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    const auto reports = receiver->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, DownloadType::adapterModelsInfo);
    EXPECT_FALSE(reports[0].data.has_value());
    ASSERT_TRUE(reports[0].error.has_value());
    EXPECT_EQ(reports[0].error->domain, platform::transportErrorDomain);
    EXPECT_EQ(reports[0].error->code, 63);  // refused at its announcement, before any of the body
}

// Each kind's ceiling, checked on the announced length and on what arrives.
TEST_F(DataDownload, ABodyBeyondItsKindsCeilingIsAFailedDownload) {
    // Small limits keep the bodies short. The picture limit is twice the document limit, so one
    // size can lie beyond the first and within the second.
    DownloadCeilings ceilings;
    ceilings.modelsInfo = 4096;
    ceilings.picture = 8192;
    auto limited = NetworkInterface::make(ServerAddress{"http", server.host(), server.port()}, ceilings);
    limited->setNotificationDelegate(receiver);
    struct Case {
        const char* name;
        std::size_t size;
        bool chunked;
        std::function<void(NetworkInterface&)> request;
        std::string path;
        bool delivered;
    };
    const auto lensDocument = [](NetworkInterface& n) { n.downloadLensModelsInfo("A001", "E0"); };
    const auto adapterDocument = [](NetworkInterface& n) { n.downloadAdapterModelsInfo(); };
    const auto picture = [](NetworkInterface& n) { n.downloadImage(DownloadType::focusLimitImage, "A001"); };
    // The limit itself is still allowed: a document of 4096 bytes is delivered and one of 4097 is
    // not. A picture of 8192 bytes passes although it is over the document limit, so the limit
    // must follow the requested type. Chunked answers announce no length, so they can only be
    // stopped by counting what arrives.
    const std::vector<Case> cases = {
        {"document announced one byte too large", 4097, false, lensDocument, "lens/lensinfo_A001E0.xml", false},
        {"document unannounced, growing beyond", 40000, true, adapterDocument, "adapter/varnixinfo.xml", false},
        {"document exactly the ceiling", 4096, false, lensDocument, "lens/lensinfo_A001E0.xml", true},
        {"document unannounced, exactly the ceiling", 4096, true, adapterDocument, "adapter/varnixinfo.xml", true},
        {"picture beyond the document ceiling, within its own", 8192, false, picture, "lens/FocusLimit_A001.png", true},
        {"picture announced one byte too large", 8193, false, picture, "lens/FocusLimit_A001.png", false},
        {"picture unannounced, growing beyond", 100000, true, picture, "lens/FocusLimit_A001.png", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string body(c.size, 'b');
        server.putFile(c.path, body);
        if (c.chunked) {
            server.chunked(c.path);
        } else {
            // Several cases use the same path, so a plain case clears what a chunked one may have
            // set, and the cases can be reordered freely.
            server.clearFault(c.path);
        }
        c.request(*limited);
        // The receiver is new for this test and each case adds one report, so case i is complete
        // at i + 1 and its report is the last one.
        ASSERT_TRUE(receiver->waitForReports(i + 1));
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        const auto r = receiver->reports().back();
        if (c.delivered) {
            EXPECT_EQ(r.data, testsupport::bytesOf(body));
            EXPECT_FALSE(r.error.has_value());
        } else {
            EXPECT_FALSE(r.data.has_value());
            ASSERT_TRUE(r.error.has_value());
            EXPECT_EQ(r.error->domain, platform::transportErrorDomain);
            EXPECT_EQ(r.error->code, 63);
        }
    }
}

TEST_F(DataDownload, TheProgramsDocumentCeilingIsOneMebibyte) {
    // 1 << 20 is 1048576 bytes and 16 << 20 is 16777216. The two bodies below are exactly the
    // document limit and one byte more.
    EXPECT_EQ(net->ceilings().modelsInfo, 1 << 20);
    EXPECT_EQ(net->ceilings().picture, 16 << 20);
    const std::string atCeiling(1 << 20, 'd');
    server.putFile("lens/lensinfo_A001E0.xml", atCeiling);
    server.putFile("lens/lensinfo_A001N0.xml", atCeiling + "d");
    net->downloadLensModelsInfo("A001", "E0");
    // The first transfer has to report before the second starts. They run on separate threads, and
    // together they could report in either order, while the checks below rely on the index.
    ASSERT_TRUE(receiver->waitForReports(1));
    net->downloadLensModelsInfo("A001", "N0");
    ASSERT_TRUE(receiver->waitForReports(2));
    const auto reports = receiver->reports();
    EXPECT_EQ(reports[0].data, testsupport::bytesOf(atCeiling));
    ASSERT_TRUE(reports[1].error.has_value());
    EXPECT_EQ(reports[1].error->code, 63);
}

TEST_F(DataDownload, CompletionWithNothingAtAllStillReports) {
    // Hands the outcomes straight to the completion step, with no transfer involved. The reports
    // are read without waiting, so that step has to deliver them before it returns. The second
    // call passes a byte of data and must still end in the no-response error with the data left
    // out.
    const DownloadRequest request{DownloadType::lensModelsInfo, "lens/lensinfo_A001E0.xml"};
    net->completeDownload(request, std::nullopt, std::nullopt, std::nullopt);
    net->completeDownload(request, testsupport::bytesOf("x"), std::nullopt, std::nullopt);
    const auto reports = receiver->reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.type, DownloadType::lensModelsInfo);
        EXPECT_EQ(r.path, request.path);
        EXPECT_FALSE(r.data.has_value());
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->domain, noResponseErrorDomain);
    }
}

// Holds every report until all four have arrived: only transfers running at
// the same time on threads of their own can get through.
class RendezvousReceiver : public NetworkInterfaceNotificationDelegate {
public:
    // Noted on the transfer's own thread, so the id shows which thread delivered the report.
    struct Arrival {
        DownloadType type;
        std::thread::id thread;
        bool succeeded;
    };
    explicit RendezvousReceiver(std::size_t expected) : expected_(expected) {}

    void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override {
        // Recording comes before waiting so that each arrival counts towards the number the others
        // wait for. The other way round, nobody would get through.
        arrivals.record({request.type, std::this_thread::get_id(), data && !error});
        // A missed meeting sets a flag and lets the transfer end. If the transfers ran one after
        // another, the first three would wait 5 s each and the fourth would pass: about 15 s,
        // still within the 20 s the test allows, so it fails with a clear result and does not
        // hang.
        if (!arrivals.waitFor(expected_, 5s)) {
            metEveryone = false;
        }
    }

    testsupport::Recorder<Arrival> arrivals;
    // Atomic because several transfer threads may clear it while the test's thread reads it later.
    std::atomic<bool> metEveryone{true};

private:
    std::size_t expected_;
};

TEST_F(DataDownload, FourTransfersStartedBackToBackCompleteIndependently) {
    server.putFile("lens/Lensimage_A001E0.png", "lens");
    server.putFile("lens/FocusAdjustment_A001.png", "adjust");
    server.putFile("lens/FocusLimit_A001.png", "limit");
    server.putFile("lens/lensinfo_A001E0.xml", "<info/>");
    auto rendezvous = std::make_shared<RendezvousReceiver>(4);
    // Takes the place of the fixture's receiver, and has to do so before the first download
    // starts.
    net->setNotificationDelegate(rendezvous);

    net->downloadLensImage("A001", "E0");
    net->downloadImage(DownloadType::focusAdjustmentImage, "A001");
    net->downloadImage(DownloadType::focusLimitImage, "A001");
    net->downloadLensModelsInfo("A001", "E0");
    ASSERT_TRUE(platform::waitForHttpTransfers(20s));

    const auto arrivals = rendezvous->arrivals.snapshot();
    // Four different ids mean one thread per transfer. The ids can be compared because all four
    // threads are held at the same time; after a thread has ended, its id may be used again.
    std::set<std::thread::id> threads;
    std::multiset<DownloadType> types;
    int succeeded = 0;
    for (const auto& a : arrivals) {
        threads.insert(a.thread);
        types.insert(a.type);
        succeeded += a.succeeded ? 1 : 0;
    }
    EXPECT_TRUE(rendezvous->metEveryone);
    EXPECT_EQ(succeeded, 4);
    EXPECT_EQ(threads.size(), 4u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    // A multiset ignores the order of arrival, which is open here, but would still show a type
    // that was reported twice or not at all.
    EXPECT_EQ(types, (std::multiset<DownloadType>{DownloadType::lensModelsInfo, DownloadType::lensImage,
                                                  DownloadType::focusAdjustmentImage,
                                                  DownloadType::focusLimitImage}));
}

TEST_F(DataDownload, ReceiverThatIsGoneIsNeverCalled) {
    server.putFile("adapter/varnixinfo.xml", "<varnixinfo/>");
    // Slows the answer down so that the transfer is still under way when the receiver is dropped
    // below.
    server.throttle("adapter/varnixinfo.xml", 4, 30ms);
    // The counter is owned apart from the receiver, so it can still be read after the receiver is
    // gone.
    auto calls = std::make_shared<std::atomic<int>>(0);
    struct CountingReceiver : NetworkInterfaceNotificationDelegate {
        std::shared_ptr<std::atomic<int>> calls;
        void downloadFinished(const DownloadRequest&, const std::optional<std::vector<std::uint8_t>>&,
                              const std::optional<platform::Error>&) override {
            ++*calls;
        }
    };
    auto counting = std::make_shared<CountingReceiver>();
    counting->calls = calls;
    net->setNotificationDelegate(counting);
    net->downloadAdapterModelsInfo();
    // Drops the test's only reference. If the client held a strong one, the receiver would live on
    // and the count would be 1.
    counting.reset();  // the screen went away while the transfer runs
    ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    EXPECT_EQ(calls->load(), 0);
}

TEST_F(DataDownload, ReportGoesToTheReceiverSetLast) {
    server.putFile("lens/lensinfo_A001E0.xml", "<lensinfo/>");
    auto later = std::make_shared<testsupport::RecordingNotificationDelegate>();
    net->setNotificationDelegate(later);  // the lens screen took over
    net->downloadLensModelsInfo("A001", "E0");
    ASSERT_TRUE(later->waitForReports(1));
    // The old receiver can be called silent only once the transfer has completely ended, so this
    // wait comes before the check that it is empty.
    ASSERT_TRUE(platform::waitForHttpTransfers(10s));
    EXPECT_TRUE(receiver->reports().empty());
    EXPECT_EQ(later->reports().size(), 1u);
}

// A transfer whose handler starts another one while the process ends: the
// new one is dropped, and no thread is left unjoined (which would abort).
TEST(HttpTransfersAtExit, TransferStartedWhileTheProcessEndsIsDropped) {
    // The block runs in a child process, which must end with code 0. An unjoined std::thread would
    // call std::terminate, and the child would die by a signal and not by that exit. Code 5 means
    // that the handler was not reached within 10 s, so a child that never got into the tested
    // situation does not pass.
    EXPECT_EXIT(
        {
            static std::atomic<bool> inHandler{false};
            platform::HttpRequest first;
            first.url = "http://bad host/x";  // ends at once, without any traffic
            platform::HttpTransferHandlers handlers;
            handlers.finished = [](platform::HttpResult&&) {
                // Set before the sleep, so the main thread leaves its loop and calls exit while
                // this handler is still running.
                inHandler = true;
                std::this_thread::sleep_for(300ms);  // the process is ending meanwhile
                platform::HttpRequest second;
                second.url = "http://bad host/y";
                // By now the exit is under way. The second transfer gets no handlers, so the
                // child's exit code is the only thing that shows the outcome.
                platform::startHttpTransfer(std::move(second), {});
            };
            platform::startHttpTransfer(std::move(first), std::move(handlers));
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (!inHandler && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(1ms);
            }
            std::exit(inHandler ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varnix
