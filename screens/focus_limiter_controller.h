// A class without widgets: the focus-limiter tab's controller.
#pragma once

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "device/lens_adjust_data.h"
#include "device/device_info.h"
#include "screens/focus_limiter_view.h"
#include "screens/tab_life_cycle.h"

namespace varnix {

// The focus-limiter tab: shows the two limiters of LensAdjustData.working,
// lets the user move their limits and pick their mode, and stores them back on
// a write pulse. Main thread only: the view calls, the flags' observers and the
// settings access all run there.
class FocusLimiterViewController {
public:
    // Control identifiers, as the layout names them.
    static constexpr std::string_view limit1Range = "focusLimit1Range";
    static constexpr std::string_view limit1Segment = "focusLimit1Segment";
    static constexpr std::string_view limit1Near = "focusLimit1Near";
    static constexpr std::string_view limit1Far = "focusLimit1Far";
    static constexpr std::string_view limit2Range = "focusLimit2Range";
    static constexpr std::string_view limit2Segment = "focusLimit2Segment";
    static constexpr std::string_view limit2Near = "focusLimit2Near";
    static constexpr std::string_view limit2Far = "focusLimit2Far";
    static constexpr std::string_view middleSwitchPicture = "MiddleFocusLimitSwitch";
    static constexpr std::string_view bottomSwitchPicture = "BottomFocusLimitSwitch";

    // A limiter that is off shows 10 positions, its near limit at 1 and its far one at 10.
    static constexpr int defaultSliderDevide = 10;  // (sic) the design's name
    static constexpr int defaultNearValue = 0;
    static constexpr int defaultFarValue = 9;

    // Every localisation key of the tab (the layout's texts and the switch titles).
    static const std::vector<const char*>& textKeys();

    struct Services {
        TabFlags flags;                          // flags to observe; none: the tab hears no pulse
        SharedLensAdjustData* settings = nullptr;  // required
        std::function<LensBasicInfo()> lens;     // the connected lens, read at each use
        QImage focusLimitImage;                  // null: no focus-scale picture
    };

    // With the shared instances: the delegate's flags, LensAdjustData.working,
    // the connected lens and the start-up screen's focus-limiter picture.
    static std::unique_ptr<FocusLimiterViewController> make();
    static std::unique_ptr<FocusLimiterViewController> make(Services services);

    explicit FocusLimiterViewController(Services services);
    // Detaches the controls when the view had loaded, and drops
    // any registration still held.
    ~FocusLimiterViewController();
    FocusLimiterViewController(const FocusLimiterViewController&) = delete;
    FocusLimiterViewController& operator=(const FocusLimiterViewController&) = delete;

    void setView(std::shared_ptr<FocusLimiterView> view) { view_ = std::move(view); }

    // ---- View lifecycle (the design's names)
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();

    // ---- The controls' actions: the clicked radio, the moved slider with its new position.
    void changeFocusLimitMode(std::string_view identifier);
    void changeSliderValue(std::string_view identifier, int value);

    // ---- Settings <-> controls
    void setControlFromAdjustData(const LensAdjustData& settings);
    void setAdjustDataFromControl(LensAdjustData& settings);

    // ---- State
    // 0 off, 1 range, 2 segment; every assignment updates the radios and the view.
    int focusLimit1Mode() const { return limiters_[0].mode; }
    int focusLimit2Mode() const { return limiters_[1].mode; }
    void setFocusLimit1Mode(int mode) { setMode(0, mode); }
    void setFocusLimit2Mode(int mode) { setMode(1, mode); }
    bool isObserving() const { return lifeCycle_.isObserving(); }

    // A slider's fraction of the scale: (position - 1) / (tick count - 1); with
    // fewer than 2 tick marks there is no scale to divide, and a near limit
    // stands at its start (0), a far limit at its end (1).
    static double sliderFraction(int value, int tickCount, bool isFar);

private:
    struct Slider {
        int tickCount = defaultSliderDevide;
        int maximum = defaultSliderDevide;
        int value = 1;
    };
    struct Limiter {
        int mode = 1;
        Slider nearSlider;
        Slider farSlider;
    };

    void setMode(int index, int mode);
    void showLimiter(int index, int mode, int divideCount, LensAdjustData::Int nearValue,
                     LensAdjustData::Int farValue);
    void showLimiterOff(int index);
    void setSlider(std::string_view identifier, Slider& slider, int tickCount, int maximum, long long value);
    void setControlsEnabled(int index, bool enabled);

    Services services_;
    std::shared_ptr<FocusLimiterView> view_;
    std::array<Limiter, 2> limiters_{};
    TabLifeCycle lifeCycle_;
};

}  // namespace varnix
