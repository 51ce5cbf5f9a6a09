// The start-up screen's entry point: its start, the answers of its alerts handed
// to the part that asked, and where those alerts run, with scripted alert
// answers, a loopback server and a temporary lens folder.

#include "shell/initial_view_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/localization.h"
#include "startup_fixture.h"

namespace varnix::startup_test {
namespace {

using D = DialogId;

class InitialViewControllerTest : public StartupFixture {};

TEST_F(InitialViewControllerTest, StartTakesBothDelegateRolesClearsThePicturesAndStartsTheThreadOnce) {
    StartupResults::setDownloadedLensImage(QImage(4, 4, QImage::Format_RGB32));
    StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::downloaded);
    auto controller = makeController();
    controller->viewDidLoad(nullptr);
    EXPECT_TRUE(StartupResults::downloadedLensImage().isNull());
    EXPECT_EQ(StartupResults::lensModelsInfoDataGetResult(), LensModelsInfoDataGetResult::downloaded);
    EXPECT_EQ(network->notificationDelegate(), controller);
    EXPECT_EQ(worker->delegate(), controller);
    EXPECT_EQ(worker->starts, 1);

    // A second screen (after a lost lens) finds the thread running and keeps it.
    auto again = makeController();
    again->viewDidLoad(nullptr);
    EXPECT_EQ(worker->starts, 1);
    EXPECT_EQ(worker->delegate(), again);
}

TEST_F(InitialViewControllerTest, EveryAnswerAsTheTableSays) {
    struct Case {
        const char* name;
        D alert;
        bool yes;
        ProcessingErrorType link;
        AS threadState;
        std::vector<D> followingAlerts;  // answered with their last button
        std::vector<AS> requests;
        bool windowOpened;
        int exits;
    };
    const auto sound = ProcessingErrorType::none;
    const auto lost = ProcessingErrorType::adapterConnectError;
    const std::vector<Case> cases = {
        {"confirm yes", D::dialogUpdateAdapterConfirm, true, sound, AS::idle, {D::dialogUpdateAdapterCaution},
         {AS::firmwareUpdate}, true, 0},
        {"confirm yes, link lost", D::dialogUpdateAdapterConfirm, true, lost, AS::idle,
         {D::dialogAdapterConnectError}, {AS::portReopen, AS::portReopen}, false, 0},  // the alert's OK, then the offer's own
        {"confirm no", D::dialogUpdateAdapterConfirm, false, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"confirm no, link lost", D::dialogUpdateAdapterConfirm, false, lost, AS::idle, {}, {AS::portReopen}, false,
         0},
        {"caution ok", D::dialogUpdateAdapterCaution, true, sound, AS::idle, {}, {AS::firmwareUpdate}, true, 0},
        {"caution ok, link lost", D::dialogUpdateAdapterCaution, true, lost, AS::idle,
         {D::dialogAdapterConnectError}, {AS::portReopen, AS::portReopen}, false, 0},
        {"caution cancel", D::dialogUpdateAdapterCaution, false, sound, AS::idle, {}, {AS::lensMountCheck}, false,
         0},
        {"caution cancel, link lost", D::dialogUpdateAdapterCaution, false, lost, AS::idle, {}, {AS::portReopen},
         false, 0},
        {"update complete", D::dialogUpdateComplete, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"update error", D::dialogUpdateError, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"network error", D::dialogUpdateErrorNetwork, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"download error", D::dialogUpdateErrorDownload, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"decode error", D::dialogUpdateErrorDecode, true, sound, AS::idle, {}, {AS::lensMountCheck}, false, 0},
        {"send error, link lost", D::dialogUpdateErrorSend, true, lost, AS::idle, {}, {AS::portReopen}, false, 0},
        {"adapter error at start", D::dialogAdapterConnectError, true, sound, AS::adapterInfo, {}, {}, false, 1},
        {"adapter error later", D::dialogAdapterConnectError, true, sound, AS::adapterInfoAfterReopen, {},
         {AS::portReopen}, false, 0},
        {"another alert", D::dialogGetModelInfoError, true, sound, AS::idle, {}, {}, false, 0},
        {"another alert, no", D::dialogLensConnectError, false, lost, AS::idle, {}, {}, false, 0},
    };
    AdapterModelsInfo::setShared({"date", "0201", "KEY"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = makeController();
        worker->clear();
        worker->processingError = c.link;
        worker->currentState = c.threadState;
        alerts.clear();
        clearExits();
        opened.clear();
        if (c.yes) {
            controller->dialogResponseYes(c.alert);
        } else {
            controller->dialogResponseNo(c.alert);
        }
        testsupport::pumpFor(5ms);  // the window opens from the main queue
        EXPECT_EQ(alerts.shown(), c.followingAlerts);
        if (c.followingAlerts == std::vector<D>{D::dialogAdapterConnectError}) {
            // The adapter went during the offer: its OK looks for the adapter again, and says so.
            EXPECT_EQ(alerts.informativeTexts(),
                      std::vector<QString>{localized("dialogAdapterConnectErrorMessage") + QLatin1Char('\n') +
                                           localized("dialogAdapterConnectErrorReasonReopen")});
        }
        EXPECT_EQ(worker->requests(), c.requests);
        EXPECT_EQ(exitCodes(), std::vector<int>(static_cast<std::size_t>(c.exits), 0));
        const std::vector<OpenedWindow> windows = opened.snapshot();
        ASSERT_EQ(windows.size(), c.windowOpened ? 1u : 0u);
        if (c.windowOpened) {
            EXPECT_EQ(windows[0].version, "0201");
            EXPECT_EQ(windows[0].decodeKey, "KEY");
            EXPECT_EQ(windows[0].delegate, controller);
        }
    }
}

TEST_F(InitialViewControllerTest, OnTheMainThreadAnAlertRunsAtOnceWithoutPolling) {
    auto controller = makeController();
    alerts.answer(D::dialogUpdateAdapterConfirm, 0);  // No
    controller->showDialog(D::dialogUpdateAdapterConfirm);
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogUpdateAdapterConfirm});
    EXPECT_EQ(worker->requests(), std::vector<AS>{AS::lensMountCheck});
    EXPECT_EQ(platform::mainQueue().runPending(), 0u);
    EXPECT_EQ(platform::globalQueue().runningCount(), 0u);
}

TEST_F(InitialViewControllerTest, OnAnotherThreadAnAlertHoldsItUntilTheAnswerWasActedOn) {
    auto controller = makeController();
    alerts.answer(D::dialogUpdateAdapterConfirm, 0);
    std::atomic<bool> returned{false};
    std::vector<AS> requestsAtReturn;
    std::thread caller([&] {
        controller->showDialog(D::dialogUpdateAdapterConfirm);
        requestsAtReturn = worker->requests();
        returned = true;
    });
    ASSERT_TRUE(testsupport::pumpUntil([&] { return returned.load(); }));
    caller.join();
    EXPECT_EQ(requestsAtReturn, std::vector<AS>{AS::lensMountCheck});
}

TEST_F(InitialViewControllerTest, TheAsyncFormReturnsBeforeTheAlertIsShown) {
    auto controller = makeController();
    controller->showDialogAsync(D::dialogUpdateComplete);
    EXPECT_TRUE(alerts.shown().empty());
    ASSERT_TRUE(waitForRequest(AS::lensMountCheck));
    EXPECT_EQ(alerts.shown(), std::vector<D>{D::dialogUpdateComplete});
}

}  // namespace
}  // namespace varnix::startup_test
