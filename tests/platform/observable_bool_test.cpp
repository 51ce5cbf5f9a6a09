/*
 * Checks how a boolean that reports its assignments treats its observers: who is called, with
 * which context, on which thread, and what a removal guarantees. Observers run inside set() on the
 * assigning thread, so results can be compared as soon as set() has returned. The later tests
 * remove observers while a notification is running: from the callback itself, from another thread
 * and from another observer.
 */
#include "platform/observable_bool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace varnix::platform {
namespace {

TEST(ObservableBool, NotifiesEveryAssignmentIncludingUnchangedValues) {
    ObservableBool flag;
    std::vector<bool> seen;
    int mine = 0;
    flag.addObserver(&mine, [&](bool v, ObservableBool::Context) { seen.push_back(v); });
    flag.set(false);
    flag.set(true);
    flag.set(true);
    flag.set(false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false}));
    EXPECT_FALSE(flag.get());
}

TEST(ObservableBool, EachObserverGetsItsOwnContextOnTheAssigningThread) {
    ObservableBool flag;
    int a = 0, b = 0;
    std::vector<ObservableBool::Context> contexts;
    std::thread::id notifiedOn;
    auto record = [&](bool, ObservableBool::Context c) {
        contexts.push_back(c);
        notifiedOn = std::this_thread::get_id();
    };
    flag.addObserver(&a, record);
    const auto regB = flag.addObserver(&b, record);
    std::thread::id setter;
    // Plain variables suffice for the results, since join() orders the thread's writes before the
    // checks.
    std::thread([&] {
        setter = std::this_thread::get_id();
        flag.set(true);
    }).join();
    EXPECT_EQ(contexts, (std::vector<ObservableBool::Context>{&a, &b}));
    EXPECT_EQ(notifiedOn, setter);

    flag.removeObserver(regB);
    contexts.clear();
    flag.set(false);
    EXPECT_EQ(contexts, (std::vector<ObservableBool::Context>{&a}));
}

TEST(ObservableBool, ObserverMayReadAndUnregisterDuringNotification) {
    ObservableBool flag;
    // Captured by reference, because the registration is known only once addObserver has returned;
    // the callback reads it later, during set().
    ObservableBool::Registration reg = 0;
    bool readBack = false;
    reg = flag.addObserver(nullptr, [&](bool, ObservableBool::Context) {
        // Gives true only if set() stores the new value before it calls the observers. Both calls
        // here must also return while the notification is still running.
        readBack = flag.get();
        flag.removeObserver(reg);
    });
    flag.set(true);
    EXPECT_TRUE(readBack);
    EXPECT_EQ(flag.observerCount(), 0u);
}


TEST(ObservableBool, RemovedObserverIsNeverCalledAgainFromAnyThread) {
    ObservableBool flag;
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<bool> inCallback{false};
    const auto reg = flag.addObserver(nullptr, [&](bool, ObservableBool::Context) {
        inCallback = true;
        // Keeps the callback busy long enough for removeObserver to be called in the middle of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Counts a call that is still running after removeObserver has returned.
        if (removed) ++callsAfterRemoval;
        inCallback = false;
    });
    std::thread setter([&] { flag.set(true); });
    while (!inCallback) std::this_thread::yield();
    flag.removeObserver(reg);  // must wait for the running notification
    removed = true;
    EXPECT_FALSE(inCallback.load());
    setter.join();
    flag.set(false);
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(ObservableBool, ObserverRemovedByAnotherDuringOneRoundIsSkipped) {
    ObservableBool flag;
    ObservableBool::Registration second = 0;
    int secondCalls = 0;
    // Observers are called in the order they were added, so this one removes the second before its
    // turn in the same round.
    flag.addObserver(nullptr, [&](bool, ObservableBool::Context) { flag.removeObserver(second); });
    second = flag.addObserver(nullptr, [&](bool, ObservableBool::Context) { ++secondCalls; });
    flag.set(true);
    EXPECT_EQ(secondCalls, 0);
}

}  // namespace
}  // namespace varnix::platform
