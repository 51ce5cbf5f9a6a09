// The start-up screen's downloads: the adapter's document, the lens's four
// files with their local copies and fallbacks, and the reading of the lens's
// record once all four are settled.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/file_system.h"
#include "shell/lens_folder_files.h"
#include "startup_fixture.h"
#include "tests/sim/simulated_adapter.h"

namespace varnix::startup_test {
namespace {

using D = DialogId;
using E = UsbThreadErrorCode;
using R = LensModelsInfoDataGetResult;

std::string readText(const std::string& path) {
    std::string text;
    return platform::readWholeFile(path, text) ? std::string() : text;
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class StartupDownloadsTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        controller = makeController();
        controller->viewDidLoad(nullptr);
        worker->clear();
    }

    // A new lens is connected and reports its information: the four downloads start.
    void connectLens() {
        controller->usbThreadStateChanged(AS::lensConnect, E::none, packet(Bytes{1}));
        controller->usbThreadStateChanged(AS::lensInfo, E::none,
                                          packet(sim::SimulatedAdapter::defaultLensBasicInfo()));
    }

    void serveAllLensFiles() {
        server.putFile("lens/Lensimage_VX50E0.png", lensPng);
        server.putFile("lens/FocusAdjustment_VX50.png", adjustPng);
        server.putFile("lens/FocusLimit_VX50.png", limitPng);
        server.putFile("lens/lensinfo_VX50E0.xml", lensInfoDocument("0203"));
    }

    // Done once the lens's record was read or its failure handled.
    bool waitForLensOutcome() {
        return testsupport::pumpUntil(
            [&] { return worker->countOf(AS::adjustDataRead) + worker->countOf(AS::lensMountCheck) > 0; });
    }

    std::string saved(const std::string& name) const { return lensFolder() + "/" + name; }

    // A new lens connects with `copy` as the saved copy of its document (none:
    // no copy); true once its record was read or its failure handled.
    bool connectLensWithSavedCopy(const std::optional<std::string>& copy) {
        std::filesystem::remove(saved("lensinfo_VX50E0.xml"));
        if (copy) {
            writeText(saved("lensinfo_VX50E0.xml"), *copy);
        }
        LensModelsInfo::setShared({});
        worker->clear();
        worker->waitNot = false;
        alerts.clear();
        connectLens();
        return waitForLensOutcome();
    }

    const Bytes lensPng = pngBytes({24, 24}, Qt::red);
    const Bytes adjustPng = pngBytes({32, 12}, Qt::green);
    const Bytes limitPng = pngBytes({32, 12}, Qt::blue);
    std::shared_ptr<InitialViewController> controller;
};

QRgb colourOf(const QImage& image) { return image.isNull() ? 0 : image.pixel(0, 0); }

TEST(LensFolderFileName, OnlyAPlainLastComponentNamesALocalFile) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"lens/lensinfo_VX50E0.xml", "lensinfo_VX50E0.xml"},
        {"lens/Lensimage_A%2FB.png", "Lensimage_A%2FB.png"},  // escapes stay escapes
        {"lens/..", std::nullopt},
        {"lens/.", std::nullopt},
        {"", std::nullopt},
        {std::string("lens/a\0b.png", 12), std::nullopt},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(localFileNameForServerPath(path), name) << path;
    }
}

TEST_F(StartupDownloadsTest, EverythingDownloadedIsPublishedSavedAndTheRecordRead) {
    serveAllLensFiles();
    connectLens();
    ASSERT_TRUE(waitForLensOutcome());
    EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::lensInfo, AS::idle, AS::adjustDataRead}));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), R::downloaded);
    EXPECT_EQ(LensModelsInfo::shared().fwVersion, "0203");
    EXPECT_EQ(colourOf(StartupResults::downloadedLensImage()), QColor(Qt::red).rgb());
    EXPECT_EQ(colourOf(StartupResults::downloadedFocusAdjustmentImage()), QColor(Qt::green).rgb());
    EXPECT_EQ(colourOf(StartupResults::downloadedFocusLimitImage()), QColor(Qt::blue).rgb());
    EXPECT_FALSE(controller->downloads().lensDownloads().getLocalImageFailed);
    // Local copies under the server's names; the pictures as PNG.
    EXPECT_EQ(readText(saved("lensinfo_VX50E0.xml")), lensInfoDocument("0203"));
    EXPECT_EQ(QImage(QString::fromStdString(saved("Lensimage_VX50E0.png"))).size(), QSize(24, 24));
    EXPECT_EQ(QImage(QString::fromStdString(saved("FocusLimit_VX50.png"))).pixel(0, 0), QColor(Qt::blue).rgb());
}

TEST_F(StartupDownloadsTest, AFailedDocumentFallsBackToTheSavedCopy) {
    serveAllLensFiles();
    server.respondWith("lens/lensinfo_VX50E0.xml", 404, "");
    writeText(saved("lensinfo_VX50E0.xml"), lensInfoDocument("0105", "Saved"));
    connectLens();
    ASSERT_TRUE(waitForLensOutcome());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), R::localCopy);
    EXPECT_EQ(worker->countOf(AS::adjustDataRead), 1u);
    EXPECT_EQ(LensModelsInfo::shared().machineName, "Saved");
    EXPECT_EQ(readText(saved("lensinfo_VX50E0.xml")), lensInfoDocument("0105", "Saved"));
}

TEST_F(StartupDownloadsTest, NoDocumentAndNoCopyFailsOnlyOnceThePicturesAreSettled) {
    serveAllLensFiles();
    server.respondWith("lens/lensinfo_VX50E0.xml", 404, "");
    server.stallBeforeHeaders("lens/FocusLimit_VX50.png", 300ms);
    std::optional<StartupDownloads::LensDownloads> atAlert;
    alerts.onShown = [&](DialogId) { atAlert = controller->downloads().lensDownloads(); };
    connectLens();
    ASSERT_TRUE(waitForLensOutcome());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), R::failed);
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogGetModelInfoError});
    // After OK the program waits for the lens to come off and go on again: the alert says what to do.
    EXPECT_EQ(alerts.informativeTexts(),
              std::vector<QString>{QStringLiteral("The information about this lens model could not be read.\n"
                                                  "Check the network connection, then remove the lens from the "
                                                  "adapter and attach it again.")});
    ASSERT_TRUE(atAlert);
    EXPECT_TRUE(atAlert->lensImage && atAlert->focusAdjustmentImage && atAlert->focusLimitImage);
    EXPECT_TRUE(worker->waitNot.load());
    EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::lensInfo, AS::idle, AS::lensMountCheck}));
    EXPECT_FALSE(std::filesystem::exists(saved("lensinfo_VX50E0.xml")));
}

TEST_F(StartupDownloadsTest, PicturesFallBackToTheSavedOneThenToTheResourceAndDataThatIsNoPictureStaysEmpty) {
    serveAllLensFiles();
    server.respondWith("lens/Lensimage_VX50E0.png", 404, "");           // saved copy below
    server.respondWith("lens/FocusAdjustment_VX50.png", 500, "oops");   // no saved copy
    server.respondWith("lens/FocusLimit_VX50.png", 200, "<html>no picture</html>", "text/html");
    const Bytes savedLens = pngBytes({24, 24}, Qt::yellow);
    writeText(saved("Lensimage_VX50E0.png"), std::string(savedLens.begin(), savedLens.end()));
    connectLens();
    ASSERT_TRUE(waitForLensOutcome());
    EXPECT_EQ(worker->countOf(AS::adjustDataRead), 1u);  // the connection goes on
    EXPECT_EQ(colourOf(StartupResults::downloadedLensImage()), QColor(Qt::yellow).rgb());
    const QImage resource(QString::fromLatin1(StartupDownloads::focusAdjustmentImageResource));
    ASSERT_FALSE(resource.isNull());
    EXPECT_EQ(StartupResults::downloadedFocusAdjustmentImage(), resource);
    EXPECT_TRUE(controller->downloads().lensDownloads().getLocalImageFailed);
    EXPECT_TRUE(StartupResults::downloadedFocusLimitImage().isNull());
    EXPECT_FALSE(std::filesystem::exists(saved("FocusLimit_VX50.png")));
    EXPECT_FALSE(std::filesystem::exists(saved("FocusAdjustment_VX50.png")));
}

// What a server (or anything answering in its name) may send for a model-information document.
struct BrokenDocument {
    const char* name;
    int status;
    std::string body;
};

std::vector<BrokenDocument> brokenDocuments(const std::string& goodDocument) {
    std::string garbage;
    std::uint32_t x = 12345;
    for (int i = 0; i < 700; ++i) {
        x = x * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(x >> 24));
    }
    return {
        {"404", 404, "<html><body>Not Found</body></html>"},
        {"500", 500, "Internal Server Error"},
        {"cut off", 200, goodDocument.substr(0, goodDocument.size() * 2 / 3)},
        {"garbage", 200, garbage},
        {"login portal page", 200,
         "<?xml version=\"1.0\"?><html><head><title>Hotel Wi-Fi</title></head><body><form action=\"/login\">"
         "<p>Room number</p><input name=\"room\"/></form></body></html>"},
    };
}

// A document that gives no record counts as a failed download: the saved copy
// is read when there is one and is never replaced; without one, the failure alert.
TEST_F(StartupDownloadsTest, ADocumentWithoutARecordFallsBackToTheSavedCopyLikeAFailedDownload) {
    serveAllLensFiles();
    const std::string savedCopy = lensInfoDocument("0105", "Saved");
    for (const auto& document : brokenDocuments(lensInfoDocument("0203"))) {
        for (const bool withCopy : {true, false}) {
            SCOPED_TRACE(std::string(document.name) + (withCopy ? ", saved copy" : ", no saved copy"));
            server.respondWith("lens/lensinfo_VX50E0.xml", document.status, document.body, "text/html");
            ASSERT_TRUE(connectLensWithSavedCopy(withCopy ? std::optional(savedCopy) : std::nullopt));
            if (withCopy) {
                EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), R::localCopy);
                EXPECT_TRUE(alerts.shown().empty());
                EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::lensInfo, AS::idle, AS::adjustDataRead}));
                EXPECT_EQ(LensModelsInfo::shared().machineName, "Saved");
                EXPECT_EQ(readText(saved("lensinfo_VX50E0.xml")), savedCopy);
            } else {
                EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), R::failed);
                EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogGetModelInfoError});
                EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::lensInfo, AS::idle, AS::lensMountCheck}));
                EXPECT_TRUE(worker->waitNot.load());
                EXPECT_FALSE(std::filesystem::exists(saved("lensinfo_VX50E0.xml")));
            }
        }
    }
}

const std::string signInPage =
    "<!DOCTYPE html><html><head><title>Airport Wi-Fi</title></head><body><form action=\"/portal/login\">"
    "<p>Accept the terms</p><input type=\"submit\"></form></body></html>";

// A network that redirects every address to its sign-in page: the document is
// still taken as the lens's document (and then gives no record), and each
// file keeps the name it was asked for, wherever the redirects led.
TEST_F(StartupDownloadsTest, ARedirectedDownloadIsTheDocumentItWasAskedFor) {
    struct Case {
        const char* name;
        std::function<void()> serve;
        bool savedCopy;
        R result;
        std::vector<D> alerts;
        AS next;
        const char* machineName;  // of the record taken; nullptr: none
    };
    const std::string good = lensInfoDocument("0203", "Downloaded");
    const std::string copy = lensInfoDocument("0105", "Saved");
    const auto everythingToTheSignInPage = [&] {
        server.respondWith("portal/login.html", 200, signInPage, "text/html");
        for (const char* path : {"lens/Lensimage_VX50E0.png", "lens/FocusAdjustment_VX50.png",
                                 "lens/FocusLimit_VX50.png", "lens/lensinfo_VX50E0.xml"}) {
            server.redirectTo(path, "portal/login.html");
        }
    };
    const std::vector<Case> cases = {
        {"sign-in page, saved copy", everythingToTheSignInPage, true, R::localCopy, {}, AS::adjustDataRead, "Saved"},
        {"sign-in page, no saved copy", everythingToTheSignInPage, false, R::failed, {D::dialogGetModelInfoError},
         AS::lensMountCheck, nullptr},
        {"the same file elsewhere",
         [&] {
             server.putFile("mirror/7f3a/current.xml", good);
             server.redirectTo("lens/lensinfo_VX50E0.xml", "mirror/7f3a/current.xml", 301);
         },
         true, R::downloaded, {}, AS::adjustDataRead, "Downloaded"},
        {"a chain ending in 404, saved copy",
         [&] {
             server.redirectTo("lens/lensinfo_VX50E0.xml", "hop/1");
             server.redirectTo("hop/1", "hop/2", 307);
             server.respondWith("hop/2", 404, "<html>gone</html>", "text/html");
         },
         true, R::localCopy, {}, AS::adjustDataRead, "Saved"},
        {"a chain ending in 404, no saved copy",
         [&] {
             server.redirectTo("lens/lensinfo_VX50E0.xml", "hop/1");
             server.respondWith("hop/1", 404, "");
         },
         false, R::failed, {D::dialogGetModelInfoError}, AS::lensMountCheck, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveAllLensFiles();
        for (const char* path : {"lens/Lensimage_VX50E0.png", "lens/FocusAdjustment_VX50.png",
                                 "lens/FocusLimit_VX50.png", "lens/lensinfo_VX50E0.xml"}) {
            server.clearFault(path);
        }
        c.serve();
        ASSERT_TRUE(connectLensWithSavedCopy(c.savedCopy ? std::optional(copy) : std::nullopt));
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), c.result);
        EXPECT_EQ(alerts.shown(), c.alerts);
        EXPECT_EQ(worker->requests(), (std::vector<AS>{AS::lensInfo, AS::idle, c.next}));
        EXPECT_EQ(LensModelsInfo::shared().machineName, c.machineName ? c.machineName : "");
        if (c.result == R::downloaded) {
            EXPECT_EQ(readText(saved("lensinfo_VX50E0.xml")), good) << "saved under the name asked for";
        } else if (c.savedCopy) {
            EXPECT_EQ(readText(saved("lensinfo_VX50E0.xml")), copy) << "never replaced by a page without a record";
        } else {
            EXPECT_FALSE(std::filesystem::exists(saved("lensinfo_VX50E0.xml")));
        }
        EXPECT_FALSE(std::filesystem::exists(saved("login.html")));
        EXPECT_FALSE(std::filesystem::exists(saved("current.xml")));
    }
}

// The four results of one lens, handed over directly in a given order.
class LensResultOrder : public StartupDownloadsTest {
protected:
    void deliver(DownloadType type) {
        if (type == DownloadType::lensModelsInfo) {
            const std::string doc = lensInfoDocument();
            controller->downloadFinished({type, "lens/lensinfo_VX50E0.xml"}, Bytes(doc.begin(), doc.end()),
                                         std::nullopt);
        } else {
            controller->downloadFinished({type, "lens/picture_VX50.png"}, lensPng, std::nullopt);
        }
    }

    const std::array<DownloadType, 4> kinds{DownloadType::lensImage, DownloadType::focusAdjustmentImage,
                                            DownloadType::focusLimitImage, DownloadType::lensModelsInfo};
};

TEST_F(LensResultOrder, InEveryOrderTheRecordIsReadOnceAfterTheLast) {
    std::array<int, 4> order{0, 1, 2, 3};
    int orders = 0;
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        controller->usbThreadStateChanged(AS::lensConnect, E::none, packet(Bytes{1}));
        worker->clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            deliver(kinds[static_cast<std::size_t>(order[i])]);
            EXPECT_EQ(worker->countOf(AS::adjustDataRead), i + 1 == order.size() ? 1u : 0u) << "after " << i;
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(LensResultOrder, AtTheSameMomentOnFourThreadsTheRecordIsReadOnce) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        controller->usbThreadStateChanged(AS::lensConnect, E::none, packet(Bytes{1}));
        worker->clear();
        std::barrier start(4);
        std::vector<std::thread> threads;
        for (const DownloadType kind : kinds) {
            threads.emplace_back([&, kind] {
                start.arrive_and_wait();
                deliver(kind);
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(worker->countOf(AS::adjustDataRead), 1u);
    }
}

// ---- The adapter's document

// The adapter's document has no saved copy: every document without a record
// ends as a failed download does, with one alert and the mount check, no offer.
TEST_F(StartupDownloadsTest, AnAdapterDocumentWithoutARecordEndsLikeAFailedDownload) {
    AdapterBasicInfo adapter;
    adapter.fwVersion = "0105";
    AdapterBasicInfo::setShared(adapter);
    worker->currentState = AS::adapterInfo;
    for (const auto& document : brokenDocuments(adapterInfoDocument("0201"))) {
        SCOPED_TRACE(document.name);
        server.respondWith("adapter/varnixinfo.xml", document.status, document.body, "text/html");
        AdapterModelsInfo::setShared({});
        worker->clear();
        alerts.clear();
        network->downloadAdapterModelsInfo();
        ASSERT_TRUE(waitForRequest(AS::lensMountCheck));
        ASSERT_TRUE(platform::waitForHttpTransfers(10s));
        EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogNetworkConnectError});
        EXPECT_EQ(worker->requests(), std::vector<AS>{AS::lensMountCheck});
        EXPECT_EQ(AdapterModelsInfo::shared(), AdapterModelsInfo{});
    }
}

TEST_F(StartupDownloadsTest, TheAdaptersDocumentLeadsToTheMountCheckOrTheOffer) {
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::vector<D> alerts;
        std::vector<AS> requests;
        std::size_t errorLines;
    };
    const std::vector<Case> cases = {
        {"not on the server", [&] { server.respondWith("adapter/varnixinfo.xml", 404, ""); },
         {D::dialogNetworkConnectError}, {AS::lensMountCheck}, 0},
        {"no newer firmware", [&] { server.putFile("adapter/varnixinfo.xml", adapterInfoDocument("0105")); }, {},
         {AS::lensMountCheck}, 0},
        {"newer firmware, declined", [&] { server.putFile("adapter/varnixinfo.xml", adapterInfoDocument("0201")); },
         {D::dialogUpdateAdapterConfirm}, {AS::idle, AS::lensMountCheck}, 0},
        {"no XML", [&] { server.respondWith("adapter/varnixinfo.xml", 200, "Service unavailable"); },
         {D::dialogNetworkConnectError}, {AS::lensMountCheck}, 1},
        {"redirected to a sign-in page",
         [&] {
             server.respondWith("portal/login.html", 200, signInPage, "text/html");
             server.redirectTo("adapter/varnixinfo.xml", "portal/login.html");
         },
         {D::dialogNetworkConnectError}, {AS::lensMountCheck}, 1},
        {"redirected to the same file elsewhere, newer firmware, declined",
         [&] {
             server.putFile("mirror/varnix.xml", adapterInfoDocument("0201"));
             server.redirectTo("adapter/varnixinfo.xml", "mirror/varnix.xml", 301);
         },
         {D::dialogUpdateAdapterConfirm}, {AS::idle, AS::lensMountCheck}, 0},
    };
    AdapterBasicInfo adapter;
    adapter.fwVersion = "0105";
    AdapterBasicInfo::setShared(adapter);
    worker->currentState = AS::adapterInfo;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFault("adapter/varnixinfo.xml");
        c.serve();
        worker->clear();
        alerts.clear();
        log.clear();
        alerts.answer(D::dialogUpdateAdapterConfirm, 0);  // No, when asked
        network->downloadAdapterModelsInfo();
        ASSERT_TRUE(waitForRequest(AS::lensMountCheck));
        EXPECT_EQ(alerts.shown(), c.alerts);
        EXPECT_EQ(worker->requests(), c.requests);
        std::size_t errorLines = 0;
        for (const auto& l : log.linesWithoutTime()) errorLines += l.rfind("[Init] XML parse error", 0) == 0;
        EXPECT_EQ(errorLines, c.errorLines);
    }
}

}  // namespace
}  // namespace varnix::startup_test
