// A tab's controller detaches its view's actions when it goes, and only when
// the view had loaded; the view it asks is the one set last, whenever it was set.

#include <gtest/gtest.h>

#include <memory>

#include "device/lens_adjust_data.h"
#include "screens/miscellaneous_controller.h"

namespace varnix {
namespace {

class CountingView : public MiscellaneousView {
public:
    void setControlEnabled(std::string_view, bool) override {}
    void setCheckboxState(bool) override {}
    void setSliderValue(int) override {}
    void setKxModeRowEnabled(int, bool) override {}
    void selectKxModeRow(int) override {}
    void releaseAction() override { ++released; }
    int released = 0;
};

TEST(TabRelease, TheViewSetLastIsDetachedOnceWhenItHadLoaded) {
    struct Case {
        const char* name;
        bool loaded;
        int released;
    };
    for (const Case& c : {Case{"loaded", true, 1}, Case{"never loaded", false, 0}}) {
        SCOPED_TRACE(c.name);
        SharedLensAdjustData settings;
        auto first = std::make_shared<CountingView>();
        auto last = std::make_shared<CountingView>();
        {
            MiscellaneousViewController controller(
                {.flags = {}, .settings = &settings, .lens = [] { return LensBasicInfo{}; }});
            controller.setView(first);
            if (c.loaded) controller.viewDidLoad();
            controller.setView(last);  // set after the life cycle was made
        }
        EXPECT_EQ(first->released, 0);
        EXPECT_EQ(last->released, c.released);
    }
}

}  // namespace
}  // namespace varnix
