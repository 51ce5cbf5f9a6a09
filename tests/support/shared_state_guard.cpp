#include "tests/support/shared_state_guard.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/device_info.h"
#include "device/lens_adjust_data.h"
#include "platform/timing.h"
#include "server/network_interface.h"

namespace varnix::testsupport {
namespace {

std::vector<std::function<void()>>& extraResets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}

void resetCore() {
    LensAdjustData::working().reset();
    LensAdjustData::factoryDefault().reset();
    AdapterBasicInfo::setShared({});
    LensBasicInfo::setShared({});
    AdapterModelsInfo::setShared({});
    LensModelsInfo::setShared({});
    NetworkInterface::resetShared();
    platform::setTiming(platform::Timing{});
}

// The fixture of each test is made after OnTestStart and destroyed before
// OnTestEnd. Nothing is reset on the listener's destruction: gtest destroys its
// listeners among the static objects at exit (a death test's child exits inside
// its test), when the shared records may be gone already.
class GuardEveryTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { resetSharedState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetSharedState(); }
};

}  // namespace

void addSharedStateReset(std::function<void()> reset) { extraResets().push_back(std::move(reset)); }

void resetSharedState() {
    for (const auto& reset : extraResets()) {
        reset();
    }
    resetCore();
}

void guardEveryTest() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GuardEveryTest);  // gtest owns its listeners
}

}  // namespace varnix::testsupport
