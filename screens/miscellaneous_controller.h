// A class without widgets: the miscellaneous tab's controller.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "device/lens_adjust_data.h"
#include "device/device_info.h"
#include "screens/miscellaneous_view.h"
#include "screens/tab_life_cycle.h"

namespace varnix {

// The miscellaneous tab: full-time manual focus (on/off and its level 1..3) and
// the KX mode of LensAdjustData.working, shown each time the tab appears and on
// a control pulse, stored back on a write pulse. Main thread only.
class MiscellaneousViewController {
public:
    static constexpr std::string_view checkboxName = "chkFulltimeManualFocus";
    static constexpr std::string_view sliderName = "sliderFulltimeManualFocus";
    static constexpr std::string_view kxModeName = "radioKxMode";
    static constexpr int levelWhenOff = 2;  // the level shown while full-time manual focus is off
    static constexpr int minimumLevel = 1;
    static constexpr int maximumLevel = 3;

    // Rows of the KX mode matrix and the settings' kxMode: row 0 is 2, row 1 is 1,
    // row 2 is 3. A kxMode outside 1..3 shows row 0; a row other than 0 and 1
    // (or none) stores 3.
    static int rowForKxMode(LensAdjustData::Int kxMode);
    static LensAdjustData::Int kxModeForRow(std::optional<int> row);

    // Every localisation key of the tab's layout.
    static const std::vector<const char*>& textKeys();

    struct Services {
        TabFlags flags;                            // none: the tab hears no pulse
        SharedLensAdjustData* settings = nullptr;  // required
        std::function<LensBasicInfo()> lens;       // the connected lens, read at each use
    };

    // With the delegate's flags, LensAdjustData.working and the connected lens.
    static std::unique_ptr<MiscellaneousViewController> make();
    static std::unique_ptr<MiscellaneousViewController> make(Services services);

    explicit MiscellaneousViewController(Services services);
    // Detaches the controls when the view had loaded, and drops
    // any registration still held.
    ~MiscellaneousViewController();
    MiscellaneousViewController(const MiscellaneousViewController&) = delete;
    MiscellaneousViewController& operator=(const MiscellaneousViewController&) = delete;

    void setView(std::shared_ptr<MiscellaneousView> view) { view_ = std::move(view); }

    // ---- View lifecycle (the design's names)
    void viewDidLoad() { lifeCycle_.viewDidLoad(); }
    void viewWillAppear();
    void viewWillDisappear();

    // ---- The controls' actions
    void btnPushFulltimeManualFocus(bool on);  // the checkbox, with its new state
    void changeFulltimeManualLevel(int level);
    void selectKxModeRow(int row);

    // ---- Settings <-> controls. Filling may turn the settings' kxMode 3 into 2
    // for a lens without mode 3 (that is why it takes them in place).
    void setControlFromAdjustData(LensAdjustData& settings);
    void setAdjustDataFromControl(LensAdjustData& settings);

    bool isObserving() const { return lifeCycle_.isObserving(); }

private:
    void showControls(const LensAdjustData& settings, const LensBasicInfo& lens);
    void refreshFromSettings();
    static void dropKxModeTheLensLacks(LensAdjustData& settings, const LensBasicInfo& lens);

    Services services_;
    std::shared_ptr<MiscellaneousView> view_;
    bool checkboxOn_ = false;
    int level_ = levelWhenOff;
    std::optional<int> selectedRow_;
    TabLifeCycle lifeCycle_;
};

}  // namespace varnix
