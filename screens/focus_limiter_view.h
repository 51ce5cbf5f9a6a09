#pragma once

#include <string_view>

class QImage;

namespace varnix {

// What the focus-limiter tab shows. Main thread only. Controls are named by
// their identifiers (FocusLimiterViewController::limit1Range ...), limiters by
// their number 1 or 2.
class FocusLimiterView {
public:
    virtual ~FocusLimiterView() = default;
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

}  // namespace varnix
