#pragma once

#include <QImage>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "device/lens_adjust_data.h"
#include "device/device_info.h"
#include "screens/tab_flag_observation.h"

namespace varnix {

// What the focus-limiter tab shows. Main thread only. Controls are named by
// their identifiers (FocusLimiterViewController::limit1Range ...), limiters by
// their number 1 or 2.
class FocusLimiterTabView {
public:
    virtual ~FocusLimiterTabView() = default;
    virtual void setButtonState(std::string_view identifier, bool on) = 0;
    virtual void setControlEnabled(std::string_view identifier, bool enabled) = 0;
    // Positions run from 1 to `maximum`, with `tickCount` tick marks.
    virtual void setSlider(std::string_view identifier, int tickCount, int maximum, int value) = 0;
    virtual void setSliderValue(std::string_view identifier, int value) = 0;
    virtual void setLimitViewMode(int limiter, int mode) = 0;
    virtual void setLimitViewNearValue(int limiter, double fraction) = 0;
    virtual void setLimitViewFarValue(int limiter, double fraction) = 0;
    // The focus-scale picture of both limit views (never a null picture).
    virtual void setFocusScalePicture(const QImage& picture) = 0;
    // A switch picture by its resource name, and the key of its title.
    virtual void setSwitchPosition(int limiter, std::string_view pictureName, std::string_view titleKey) = 0;
    // Detaches the controls from the controller.
    virtual void releaseAction() = 0;
};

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

    struct Dependencies {
        TabFlags flags;                          // flags to observe; none: the tab hears no pulse
        SharedLensAdjustData* settings = nullptr;  // required
        std::function<LensBasicInfo()> lens;     // the connected lens, read at each use
        QImage focusLimitImage;                  // null: no focus-scale picture
    };

    // With the shared instances: the delegate's flags, LensAdjustData.working,
    // the connected lens and the start-up screen's focus-limiter picture.
    static std::unique_ptr<FocusLimiterViewController> make();
    static std::unique_ptr<FocusLimiterViewController> make(Dependencies dependencies);

    explicit FocusLimiterViewController(Dependencies dependencies);
    // Detaches the controls when the view had loaded, and drops
    // any registration still held.
    ~FocusLimiterViewController();
    FocusLimiterViewController(const FocusLimiterViewController&) = delete;
    FocusLimiterViewController& operator=(const FocusLimiterViewController&) = delete;

    void setView(std::shared_ptr<FocusLimiterTabView> view) { view_ = std::move(view); }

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
    bool isObserving() const { return observation_.isActive(); }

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

    void observeValue(std::string_view keyPath, bool newValue, TabFlagObservation::Context context);
    void setMode(int index, int mode);
    void showLimiter(int index, int mode, int divideCount, LensAdjustData::Int nearValue,
                     LensAdjustData::Int farValue);
    void showLimiterOff(int index);
    void setSlider(std::string_view identifier, Slider& slider, int tickCount, int maximum, long long value);
    void setControlsEnabled(int index, bool enabled);
    void releaseAction();

    Dependencies dependencies_;
    std::shared_ptr<FocusLimiterTabView> view_;
    std::array<Limiter, 2> limiters_{};
    int myContext_ = 0;  // only its address is used, as the observation's context
    TabFlagObservation observation_;
    bool flgAddAction_ = false;
};

}  // namespace varnix
