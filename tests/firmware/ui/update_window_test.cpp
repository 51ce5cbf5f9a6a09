#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <thread>

#include "firmware/ui/update_window.h"
#include "shell/update_window_registry.h"
#include "platform/dispatch.h"
#include "platform/timing.h"
#include "tests/support/temp_folder.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;

class Opener : public UpdateResultDelegate {
public:
    void updateFinished(FwErrorCode code) override { codes.push_back(code); }
    std::vector<FwErrorCode> codes;
};

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override { platform::mainQueue().bindToCurrentThread(); }
    void TearDown() override {
        platform::globalQueue().waitIdle(5s);
        platform::mainQueue().runPending();
        delete window.data();
    }

    // A window whose server cannot be reached, so nothing leaves this machine.
    UpdateWindow* makeWindow() {
        auto controller = ViewControllerUpdate::make(
            NetworkInterface::make(ServerAddress{"http", "firmware.invalid", 0}), FileIO(data.path()));
        window = new UpdateWindow(controller);
        controller->setDelegate(opener);
        return window;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return platform::mainQueue().runUntil(
            [&] {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            10s);
    }

    testsupport::TempFolder data;
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    QPointer<UpdateWindow> window;
};

TEST_F(UpdateWindowTest, ControlsFollowTheModelAndTheOutcomeClosesTheWindow) {
    platform::Timing t;
    // Long enough that the checks below run before the outcome closes the window,
    // also on a loaded machine under a sanitizer.
    t.updateStartDelay = 1000ms;
    platform::ScopedTiming timing(t);
    auto* w = makeWindow();
    w->controller()->setFwTargetLensWithMountName("E0", "VX50", "0200", std::string(64, '0'));
    w->show();

    EXPECT_EQ(w->windowTitle(), "updateTitle");  // no table loaded: the key shows
    EXPECT_EQ(w->progressBar()->minimum(), 0);
    EXPECT_EQ(w->progressBar()->maximum(), 100);
    EXPECT_EQ(w->progressBar()->value(), 0);
    EXPECT_EQ(w->txtPercent()->text(), "0%");
    EXPECT_EQ(w->txtState()->text(), "updateStateConnecting");
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(w->isModal());

    w->controller()->changeProgress(39.99);
    EXPECT_EQ(w->progressBar()->value(), 39);
    EXPECT_EQ(w->txtPercent()->text(), "39%");
    w->controller()->changeState(FwUpdateState::decodeStart);
    EXPECT_EQ(w->progressBar()->value(), 40);
    EXPECT_EQ(w->txtState()->text(), "updateStateDecoding");
    w->controller()->changeState(FwUpdateState::decodeComplete);
    EXPECT_EQ(w->txtPercent()->text(), "50%");
    EXPECT_EQ(w->txtState()->text(), "updateStateDecoding") << "a state without text keeps the one shown";

    // From another thread the controls change only once the main queue ran.
    std::thread([&] { w->controller()->changeProgress(72.5); }).join();
    EXPECT_EQ(w->txtPercent()->text(), "50%");
    platform::mainQueue().runPending();
    EXPECT_EQ(w->txtPercent()->text(), "72%");

    // The user cannot close the window while the update runs.
    w->close();
    EXPECT_TRUE(w->isVisible());

    ASSERT_TRUE(pumpUntil([&] { return !opener->codes.empty() && window.isNull(); }));
    EXPECT_EQ(opener->codes, std::vector<FwErrorCode>{FwErrorCode::networkError});
}

TEST_F(UpdateWindowTest, WindowWithoutTargetClosesWithSendFileError) {
    auto* w = makeWindow();
    w->show();
    EXPECT_TRUE(opener->codes.empty());
    ASSERT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_EQ(opener->codes, std::vector<FwErrorCode>{FwErrorCode::sendFileError});
}


TEST_F(UpdateWindowTest, MarksAnUpdateOpenUntilTheWindowIsGone) {
    EXPECT_FALSE(UpdateWindowRegistry::isAnyOpen());
    auto* w = makeWindow();
    EXPECT_TRUE(UpdateWindowRegistry::isAnyOpen()) << "the main window must refuse to close now";
    w->show();
    ASSERT_TRUE(pumpUntil([&] { return window.isNull(); }));
    EXPECT_FALSE(UpdateWindowRegistry::isAnyOpen());
}

}  // namespace
}  // namespace varnix
