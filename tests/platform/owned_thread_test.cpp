/*
 * Checks the life of threads held by an owner, singly and as a set: when a start is accepted, what
 * join() does on the thread itself, and what becomes of running tasks when the owner ends.
 * Promises and futures hold the thread bodies at chosen points, so that most states are reached in
 * a fixed order. What a thread may touch after its owner has gone is shared with it instead of
 * living on the test's stack.
 */
#include "platform/owned_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "platform/thread_set.h"

namespace varnix::platform {
namespace {

using namespace std::chrono_literals;

TEST(OwnedThread, StartsAgainOnlyAfterTheLastThreadWasJoined) {
    OwnedThread thread;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.start([&, released] {
        released.wait();
        ++runs;
    }));
    // The first body is still waiting, so this start is refused and its body never runs; runs
    // therefore ends at 2, not 3.
    EXPECT_FALSE(thread.start([&] { ++runs; }));
    EXPECT_TRUE(thread.holdsThread());
    release.set_value();
    thread.join();
    EXPECT_FALSE(thread.holdsThread());
    EXPECT_TRUE(thread.start([&] { ++runs; }));
    thread.join();
    EXPECT_EQ(runs.load(), 2);
    // The one-shot form refuses once anything ran.
    EXPECT_FALSE(thread.startOnce([&] { ++runs; }));
    EXPECT_EQ(runs.load(), 2);
}

TEST(OwnedThread, OnItsOwnThreadJoinKeepsTheThreadAndTheOwnerLetsItGo) {
    auto owner = std::make_shared<OwnedThread>();
    // Shared with the thread: it outlives this test's frame once it is let go.
    auto keptAfterJoin = std::make_shared<std::promise<bool>>();
    auto ownerGone = std::make_shared<std::promise<void>>();
    auto kept = keptAfterJoin->get_future();
    auto gone = ownerGone->get_future();
    std::promise<void> go;
    auto started = go.get_future().share();
    // The body is mutable because it resets its own copy of the owner.
    ASSERT_TRUE(owner->startOnce([started, self = owner, keptAfterJoin, ownerGone]() mutable {
        started.wait();
        self->join();  // must not wait for itself
        keptAfterJoin->set_value(self->holdsThread() && self->isCurrentThread());
        self.reset();  // the last owner goes on this very thread: it detaches
        ownerGone->set_value();
    }));
    // Must come before the body is let go: the thread's copy is then the last one, and resetting
    // it destroys the owner on that thread.
    owner.reset();
    go.set_value();
    EXPECT_TRUE(kept.get());
    EXPECT_EQ(gone.wait_for(5s), std::future_status::ready);
}

TEST(OwnedThread, TheBodyMayAskQuestionsWhileItIsJoined) {
    OwnedThread thread;
    std::promise<void> joining;
    auto joinStarted = joining.get_future().share();
    std::atomic<bool> answered{false};
    ASSERT_TRUE(thread.start([&, joinStarted] {
        joinStarted.wait();
        std::this_thread::sleep_for(10ms);  // the owner is inside join() by now
        // What matters is that the question is answered while join() waits. If it needed a lock
        // that join() holds, both threads would wait forever.
        answered = thread.isCurrentThread() || !thread.holdsThread() || thread.started();
    }));
    joining.set_value();
    thread.join();
    EXPECT_TRUE(answered.load());
}

TEST(ThreadSet, AtTheEndRunningTasksAreJoinedOrLetGo) {
    std::atomic<bool> sawEnd{false};
    {
        // Leaving this scope ends the set, which raises endRequested and waits for the task, so
        // sawEnd is already set at the check.
        ThreadSet joined(ThreadSet::AtEnd::joinRunning);
        ASSERT_TRUE(joined.start([&] {
            while (!joined.endRequested().load()) std::this_thread::sleep_for(1ms);
            sawEnd = true;
        }));
        EXPECT_EQ(joined.running(), 1u);
    }
    EXPECT_TRUE(sawEnd.load());

    // A blocked task does not hold the end up; it runs on afterwards.
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    auto finishedFuture = finished->get_future();
    {
        ThreadSet detached(ThreadSet::AtEnd::detachRunning);
        // The task holds its own shares of the future and the promise, because it runs on after
        // the set and this scope are gone.
        ASSERT_TRUE(detached.start([released = release->get_future().share(), finished] {
            released.wait();
            finished->set_value();
        }));
    }
    // Reached only if the set ended without waiting for the blocked task.
    release->set_value();
    EXPECT_EQ(finishedFuture.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace varnix::platform
