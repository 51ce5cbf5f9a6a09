#include "platform/observable_bool.h"

#include <gtest/gtest.h>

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
    ObservableBool::Registration reg = 0;
    bool readBack = false;
    reg = flag.addObserver(nullptr, [&](bool, ObservableBool::Context) {
        readBack = flag.get();
        flag.removeObserver(reg);
    });
    flag.set(true);
    EXPECT_TRUE(readBack);
    EXPECT_EQ(flag.observerCount(), 0u);
}

}  // namespace
}  // namespace varnix::platform
