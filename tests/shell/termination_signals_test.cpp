/*
 * Sends real signals to the process and checks that each comes out as an ordinary call on the main
 * thread, and what that call leads to. The first tests use kill() on the test process itself and
 * run the event loop until the effect is seen. The last one goes the whole way in a child process:
 * signal, delegate, main window, worker thread, simulated adapter, exit code. Only one watcher can
 * hold the signals at a time, so each test lets its own go before the next one starts.
 */
#include "shell/termination_signals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "device/usb_serial_interface.h"
#include "device/usb_serial_thread.h"
#include "platform/process_exit.h"
#include "platform/timing.h"
#include "tests/support/fast_timing.h"
#include "shell/app_delegate.h"
#include "shell/main_window_controller.h"
#include "firmware/ui/update_window_registry.h"
#include "shell_test_support.h"
#include "tests/sim/simulated_adapter.h"
#include "tests/support/usb_thread_road.h"

namespace varnix {
namespace {

using namespace std::chrono_literals;
using testsupport::pumpUntil;

TEST(TerminationSignals, EachSignalBecomesOneRequestOnTheMainThread) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        int requests = 0;
        TerminationSignals watcher([&] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++requests;
        });
        // An assertion that stops the test: without the handlers the kill() below would end the
        // whole test run.
        ASSERT_TRUE(watcher.isInstalled());
        ASSERT_EQ(::kill(::getpid(), signalNumber), 0);
        EXPECT_TRUE(pumpUntil([&] { return requests == 1; }, 5s)) << "the process lives on and is asked to quit";
        // A second callback for the same signal would come late; these 20 ms give it time to be
        // counted.
        testsupport::pumpFor(20ms);
        EXPECT_EQ(requests, 1);
    }
}

TEST(TerminationSignals, OnlyOneInstanceHandlesTheSignalsAndTheLastRestoresThem) {
    int requests = 0;
    auto first = std::make_unique<TerminationSignals>([&] { ++requests; });
    TerminationSignals second([] { FAIL() << "a second instance must not take the signals"; });
    EXPECT_TRUE(first->isInstalled());
    EXPECT_FALSE(second.isInstalled());
    // second already exists when first goes, yet it does not take over: the handlers fall back to
    // the default, and third, made afterwards, gets them.
    first.reset();
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << "the default action is back";
    TerminationSignals third([&] { ++requests; });
    EXPECT_TRUE(third.isInstalled()) << "a later instance may take them again";
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    EXPECT_TRUE(pumpUntil([&] { return requests == 1; }, 5s));
}

// The request goes the Quit menu item's road: refused while an update runs
// (which comes to the front), else every window closes.
TEST(TerminationSignals, TakeTheQuitRoadOfTheDelegate) {
    AppDelegate delegate;
    TerminationSignals watcher([&] { delegate.applicationShouldTerminate(); });
    QMainWindow window;
    window.show();
    {
        // The mark counts as a running update until the end of this block. After it the same
        // SIGTERM is sent again and closes the window.
        int broughtToFront = 0;
        UpdateWindowRegistry::OpenMark updating([&] { ++broughtToFront; });
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        ASSERT_TRUE(pumpUntil([&] { return broughtToFront == 1; }, 5s));
        EXPECT_TRUE(window.isVisible()) << "a running update is never cut short";
    }
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(pumpUntil([&] { return !window.isVisible(); }, 5s));
}

// SIGTERM to a running program with a lens connected: the lens is told to
// disconnect, the port is closed and the process ends with code 0, not 143.
// In a process of its own, which the worker thread ends.
TEST(TerminationSignals, SigtermDisconnectsTheLensAndExitsWithZero) {
    // The threadsafe style runs the child as a fresh start of the test program instead of a bare
    // fork, which suits a test that starts threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::ScopedTiming fast(testsupport::fastTiming());
            sim::SimulatedAdapter sim;
            sim.setLensMounted(true);
            UsbSerialInterface::shared().setDeviceRoots(sim.sysfsRoot(), sim.devRoot());
            UsbSerialThread& thread = UsbSerialThread::shared();
            auto screen = std::make_shared<testsupport::ScreenRoadDelegate>();
            // The screen that receives the terminate report ends the process.
            screen->setAfterReport([&sim](const testsupport::ThreadReport& report) {
                if (report.state != ApplicationState::terminate) {
                    return;
                }
                const auto functions = sim.functionsReceived();
                // 0xF9 is the function on which the simulated adapter drops its lens connection,
                // so finding it among the received ones shows that the lens was told.
                const bool disconnected =
                    std::find(functions.begin(), functions.end(), 0xF9) != functions.end();
                const bool closed = !UsbSerialInterface::shared().isOpen();
                // Written before the exit, because the parent compares both the code and this
                // text. Code 5 stands for a lens or port left open, 3 for no connection in time, 4
                // for no end at all.
                std::fputs(disconnected && closed ? "lens disconnected, port closed" : "left connected", stderr);
                platform::exitProcess(disconnected && closed ? 0 : 5);
            });
            thread.setDelegate(screen);

            AppDelegate delegate;
            MainWindowController window(
                testsupport::blankScreens(),
                [&thread] { thread.setAppNewState(ApplicationState::terminate); });
            window.windowDidLoad();
            window.show();
            TerminationSignals watcher([&delegate] { delegate.applicationShouldTerminate(); });

            thread.start();
            // The lens is connected once its information was read.
            if (!screen->waitForReport(ApplicationState::lensInfo, 10s) ||
                !testsupport::waitUntil([&] { return thread.appState() == ApplicationState::idle; }, 10s)) {
                std::_Exit(3);
            }
            ::kill(::getpid(), SIGTERM);
            testsupport::pumpFor(10s);
            std::_Exit(4);  // nothing ended the process
        },
        ::testing::ExitedWithCode(0), "lens disconnected, port closed");
}

}  // namespace
}  // namespace varnix
