/*
 * Tests the two queues that move work between threads: MainQueue holds tasks until someone pumps
 * it or a poster takes them, and GlobalQueue gives each task its own thread. Tasks capture the
 * tests' local variables by reference, so they have to finish before those variables go away.
 */
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/support/recorder.h"

namespace varnix::platform {
namespace {

using namespace std::chrono_literals;

TEST(MainQueue, TasksWaitUntilPumpedInOrder) {
    MainQueue q;
    std::vector<int> order;
    q.async([&] { order.push_back(1); });
    q.async([&] {
        order.push_back(2);
        q.async([&] { order.push_back(3); });  // queued from a task: runs in the same pump
    });
    EXPECT_TRUE(order.empty());
    // The count includes the task that was added while the pump was running, hence three and not
    // two.
    EXPECT_EQ(q.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, PosterTakesOverIncludingWaitingTasks) {
    MainQueue q;
    int ran = 0;
    q.async([&] { ++ran; });
    std::vector<Task> posted;
    // Setting the poster hands over the waiting task at once, and the later one goes straight to
    // it, which makes two. The final runPending returns 0, so neither can run a second time.
    q.setPoster([&](Task t) { posted.push_back(std::move(t)); });
    q.async([&] { ++ran; });
    ASSERT_EQ(posted.size(), 2u);
    for (auto& t : posted) t();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(q.runPending(), 0u);
}

TEST(MainQueue, RunUntilSeesWorkFromOtherThreads) {
    MainQueue q;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The delay makes it likely that runUntil is already waiting when the task arrives.
        std::this_thread::sleep_for(5ms);
        q.async([&] { done = true; });
    });
    EXPECT_TRUE(q.runUntil([&] { return done.load(); }, 2s));
    worker.join();
    // A condition that stays false ends in a false result once the time is up.
    EXPECT_FALSE(q.runUntil([] { return false; }, 5ms));
}

TEST(MainQueue, MainThreadIdentity) {
    MainQueue q;
    q.bindToCurrentThread();
    EXPECT_TRUE(q.isMainThread());
    // Starts as true, so the false expected below must have come from the other thread.
    bool onOther = true;
    std::thread([&] { onOther = q.isMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

TEST(GlobalQueue, BlockedTasksDoNotStarveOthers) {
    GlobalQueue q;
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    // More blocked tasks than cores: a pool would starve the last one.
    for (int i = 0; i < 64; ++i) {
        q.async([&] {
            while (!release) std::this_thread::sleep_for(1ms);
            ++finished;
        });
    }
    std::atomic<bool> last{false};
    q.async([&] { last = true; });
    // The time limit turns a starved queue into a failed check instead of a test that hangs.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!last && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    // A failure here must not end the test: the 64 tasks still wait for release, which is set on
    // the next line.
    EXPECT_TRUE(last);
    release = true;
    EXPECT_TRUE(q.waitIdle(5s));
    EXPECT_EQ(finished, 64);
    EXPECT_EQ(q.runningCount(), 0u);
}

TEST(GlobalQueue, EachTaskOnItsOwnThread) {
    GlobalQueue q;
    testsupport::Recorder<std::thread::id> threads;
    std::atomic<int> arrived{0};
    for (int i = 0; i < 4; ++i) {
        // Thread ids may be reused once a thread has ended. Holding all four until the last has
        // arrived makes four different ids a real proof; with fewer threads the count would not
        // reach 4 and waitIdle would time out.
        q.async([&] {
            ++arrived;
            while (arrived < 4) std::this_thread::sleep_for(1ms);  // all alive at once
            threads.record(std::this_thread::get_id());
        });
    }
    ASSERT_TRUE(q.waitIdle(5s));
    const auto seen = threads.snapshot();
    EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 4u);
}

}  // namespace
}  // namespace varnix::platform
