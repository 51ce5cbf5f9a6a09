/*
 * Carries two focus limiters, each a mode with a near and a far slider, between the lens settings
 * and the view. setControlFromAdjustData fills limiters_ and the view from the settings, the
 * change methods update both as the user works, and setAdjustDataFromControl writes limiters_
 * back. limiters_ is kept up to date even with no view. Settings count positions from 0 and
 * sliders from 1, so values shift by one in each direction. A limiter the lens lacks has mode 0
 * and disabled controls.
 */
#include "screens/focus_limiter_controller.h"

#include <algorithm>

#include "shell/startup_results.h"

namespace varnix {
namespace {

struct LimiterIds {
    std::string_view range;
    std::string_view segment;
    std::string_view nearSlider;
    std::string_view farSlider;
};

// In the same order as limiters_, so one index serves both. The view counts limiters from 1, hence
// the index + 1 in calls to it.
constexpr std::array<LimiterIds, 2> limiterIds{{
    {FocusLimiterViewController::limit1Range, FocusLimiterViewController::limit1Segment,
     FocusLimiterViewController::limit1Near, FocusLimiterViewController::limit1Far},
    {FocusLimiterViewController::limit2Range, FocusLimiterViewController::limit2Segment,
     FocusLimiterViewController::limit2Near, FocusLimiterViewController::limit2Far},
}};

// These values go into the settings as they are; a third one, 0, stands for a limiter that is off.
constexpr int rangeMode = 1;
constexpr int segmentMode = 2;

// A slider holds its value within 1..maximum (just 1 when the maximum is below 1).
int clampToSlider(long long value, int maximum) {
    // Settings read from a file or the lens may hold anything; a slider cannot.
    return static_cast<int>(std::clamp<long long>(value, 1, std::max(1, maximum)));
}

}  // namespace

const std::vector<const char*>& FocusLimiterViewController::textKeys() {
    static const std::vector<const char*> keys = {
        "focusLimit1",        "focusLimit1Range",           "focusLimit1Segment",
        "focusLimit1Short",   "focusLimit1Long",            "focusLimitSwPos1TitleType0",
        "focusLimitSwPos1TitleType1", "focusLimit2",        "focusLimit2Range",
        "focusLimit2Segment", "focusLimit2Short",           "focusLimit2Long",
        "focusLimitSwPos2TitleType0", "focusLimitSwPos2TitleType1"};
    return keys;
}

std::unique_ptr<FocusLimiterViewController> FocusLimiterViewController::make() {
    // The lens is passed as a function so that each use asks for it again and follows a change of
    // lens data.
    return make(Services{TabFlags::ofAppDelegate(), &LensAdjustData::working(), [] { return LensBasicInfo::shared(); },
                         StartupResults::downloadedFocusLimitImage()});
}

std::unique_ptr<FocusLimiterViewController> FocusLimiterViewController::make(Services services) {
    return std::make_unique<FocusLimiterViewController>(std::move(services));
}

// lifeCycle_ is built from services_, so services_ has to be declared before it in the class.
FocusLimiterViewController::FocusLimiterViewController(Services services)
    : services_(std::move(services)),
      lifeCycle_(services_.flags, TabLifeCycle::editingSteps(services_.settings, *this)) {
    // The other methods call lens without checking it, so an empty one is replaced here.
    if (!services_.lens) {
        services_.lens = [] { return LensBasicInfo::shared(); };
    }
}

FocusLimiterViewController::~FocusLimiterViewController() {
    lifeCycle_.viewWillUnload(view_);
}

// Maps 1..tickCount to 0..1: value 3 of 5 ticks gives 2 / 4 = 0.5.
double FocusLimiterViewController::sliderFraction(int value, int tickCount, bool isFar) {
    // With fewer than 2 ticks the division would be by zero or less; near then sits at the start
    // and far at the end.
    if (tickCount < 2) {
        return isFar ? 1.0 : 0.0;
    }
    const double position = static_cast<double>(static_cast<float>(value) - 1.0f);
    return position / (tickCount - 1);
}

void FocusLimiterViewController::viewDidLoad() {
    if (view_ && !services_.focusLimitImage.isNull()) {
        view_->setFocusScalePicture(services_.focusLimitImage);
    }
    if (view_) {
        // Both switch types use the same two pictures, swapped between the positions, but each has
        // its own titles.
        if (services_.lens().focusLimitSwType == 1) {
            view_->setSwitchPosition(1, middleSwitchPicture, "focusLimitSwPos1TitleType1");
            view_->setSwitchPosition(2, bottomSwitchPicture, "focusLimitSwPos2TitleType1");
        } else {
            view_->setSwitchPosition(1, bottomSwitchPicture, "focusLimitSwPos1TitleType0");
            view_->setSwitchPosition(2, middleSwitchPicture, "focusLimitSwPos2TitleType0");
        }
    }
    lifeCycle_.viewDidLoad();
}

void FocusLimiterViewController::viewWillAppear() { lifeCycle_.viewWillAppear(); }

void FocusLimiterViewController::viewWillDisappear() { lifeCycle_.viewWillDisappear(); }

void FocusLimiterViewController::setMode(int index, int mode) {
    limiters_[index].mode = mode;
    const LimiterIds& ids = limiterIds[index];
    // As unsigned, a negative mode becomes a huge number and matches neither branch, so the
    // buttons stay as they were.
    const auto unsignedMode = static_cast<unsigned>(mode);
    if (!view_) {
        return;
    }
    if (unsignedMode == segmentMode) {
        view_->setButtonState(ids.range, false);
        view_->setButtonState(ids.segment, true);
        view_->setLimitViewMode(index + 1, segmentMode);
    } else if (unsignedMode <= rangeMode) {
        // Mode 0 also lights the range button, while limiters_ keeps the 0 that
        // setAdjustDataFromControl looks for.
        view_->setButtonState(ids.range, true);
        view_->setButtonState(ids.segment, false);
        view_->setLimitViewMode(index + 1, rangeMode);
    }
}

void FocusLimiterViewController::setSlider(std::string_view identifier, Slider& slider, int tickCount, int maximum,
                                           long long value) {
    // The view gets the clamped value that is stored, so the two agree: 12 with a maximum of 8
    // becomes 8 in both.
    slider = Slider{tickCount, maximum, clampToSlider(value, maximum)};
    if (view_) {
        view_->setSlider(identifier, slider.tickCount, slider.maximum, slider.value);
    }
}

void FocusLimiterViewController::setControlsEnabled(int index, bool enabled) {
    if (!view_) {
        return;
    }
    const LimiterIds& ids = limiterIds[index];
    for (std::string_view id : {ids.range, ids.segment, ids.nearSlider, ids.farSlider}) {
        view_->setControlEnabled(id, enabled);
    }
}

void FocusLimiterViewController::showLimiter(int index, int mode, int divideCount, LensAdjustData::Int nearValue,
                                             LensAdjustData::Int farValue) {
    // A mode the settings cannot mean (0 marks a group a file left out) is shown
    // as range, which is what the range correction stores for it.
    setMode(index, mode == segmentMode ? segmentMode : rangeMode);
    Limiter& limiter = limiters_[index];
    const LimiterIds& ids = limiterIds[index];
    // With 8 divisions, settings 0..7 become slider values 1..8; setAdjustDataFromControl takes
    // the 1 off again.
    setSlider(ids.nearSlider, limiter.nearSlider, divideCount, divideCount, nearValue + 1);
    setSlider(ids.farSlider, limiter.farSlider, divideCount, divideCount, farValue + 1);
    setControlsEnabled(index, true);
}

void FocusLimiterViewController::showLimiterOff(int index) {
    // Mode 0 is what makes setAdjustDataFromControl store zeros, whatever the default slider
    // positions set below.
    setMode(index, 0);
    Limiter& limiter = limiters_[index];
    const LimiterIds& ids = limiterIds[index];
    setSlider(ids.nearSlider, limiter.nearSlider, defaultSliderDevide, defaultSliderDevide, defaultNearValue + 1);
    setSlider(ids.farSlider, limiter.farSlider, defaultSliderDevide, defaultSliderDevide, defaultFarValue + 1);
    setControlsEnabled(index, false);
}

void FocusLimiterViewController::setControlFromAdjustData(const LensAdjustData& settings) {
    // One copy serves both limiters, so they are judged by the same lens data.
    const LensBasicInfo lens = services_.lens();
    const int divideCount = lens.focusLimitSliderDivideCount;
    // Shown by the lens alone: a limiter once shown off comes back when the lens
    // gains it (after a firmware update, say).
    if (lens.isFocusLimitEnable && lens.focusLimitCount >= 1) {
        showLimiter(0, static_cast<int>(settings.focusLimitFirstMode), divideCount, settings.focusLimitFirstNear,
                    settings.focusLimitFirstFar);
    } else {
        showLimiterOff(0);
    }
    if (lens.isFocusLimitEnable && lens.focusLimitCount >= 2) {
        showLimiter(1, static_cast<int>(settings.focusLimitSecondMode), divideCount, settings.focusLimitSecondNear,
                    settings.focusLimitSecondFar);
    } else {
        showLimiterOff(1);
    }
    if (view_) {
        for (int index = 0; index < 2; ++index) {
            const Limiter& limiter = limiters_[index];
            // Uses the slider values just stored, not the raw settings, so the drawing matches the
            // clamped sliders.
            view_->setLimitViewNearValue(
                index + 1, sliderFraction(limiter.nearSlider.value, limiter.nearSlider.tickCount, false));
            view_->setLimitViewFarValue(
                index + 1, sliderFraction(limiter.farSlider.value, limiter.farSlider.tickCount, true));
        }
    }
}

void FocusLimiterViewController::setAdjustDataFromControl(LensAdjustData& settings) {
    const Limiter& first = limiters_[0];
    settings.focusLimitFirstMode = first.mode;
    settings.focusLimitFirstNear = first.mode == 0 ? 0 : first.nearSlider.value - 1;
    settings.focusLimitFirstFar = first.mode == 0 ? 0 : first.farSlider.value - 1;
    const Limiter& second = limiters_[1];
    settings.focusLimitSecondMode = second.mode;
    settings.focusLimitSecondNear = second.mode == 0 ? 0 : second.nearSlider.value - 1;
    settings.focusLimitSecondFar = second.mode == 0 ? 0 : second.farSlider.value - 1;
    // Has to come last, as it corrects the values written above to what the lens allows.
    settings.correctLensAdjustValueRange(services_.lens());
}

// Switching mode leaves both sliders where they are; an unknown identifier changes nothing.
void FocusLimiterViewController::changeFocusLimitMode(std::string_view identifier) {
    if (identifier == limit1Range) {
        setMode(0, rangeMode);
    } else if (identifier == limit1Segment) {
        setMode(0, segmentMode);
    } else if (identifier == limit2Range) {
        setMode(1, rangeMode);
    } else if (identifier == limit2Segment) {
        setMode(1, segmentMode);
    }
}

void FocusLimiterViewController::changeSliderValue(std::string_view identifier, int value) {
    for (int index = 0; index < 2; ++index) {
        Limiter& limiter = limiters_[index];
        const LimiterIds& ids = limiterIds[index];
        const bool isNear = identifier == ids.nearSlider;
        if (!isNear && identifier != ids.farSlider) {
            continue;
        }
        // The moved slider yields; the other one of the pair never moves.
        Slider& moved = isNear ? limiter.nearSlider : limiter.farSlider;
        const Slider& other = isNear ? limiter.farSlider : limiter.nearSlider;
        const int requested = clampToSlider(value, moved.maximum);
        int corrected = requested;
        // Near has to stay below far: with far at 5, near moved to 7 ends at 4. At the end of the
        // scale the clamp wins, so with far at 1 near is 1 too.
        if (isNear && requested >= other.value) {
            corrected = clampToSlider(other.value - 1, moved.maximum);
        } else if (!isNear && requested <= other.value) {
            // The mirror case: with near at 5, far moved to 3 ends at 6.
            corrected = clampToSlider(other.value + 1, moved.maximum);
        }
        moved.value = corrected;
        if (view_) {
            // Compared with the value that came in, not the clamped one, so an out-of-range value
            // is also put right on the slider, and an accepted move is not set again.
            if (corrected != value) {
                view_->setSliderValue(identifier, corrected);
            }
            const double fraction = sliderFraction(moved.value, moved.tickCount, !isNear);
            if (isNear) {
                view_->setLimitViewNearValue(index + 1, fraction);
            } else {
                view_->setLimitViewFarValue(index + 1, fraction);
            }
        }
        return;
    }
}

}  // namespace varnix
