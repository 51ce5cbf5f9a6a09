#pragma once

namespace varnix {

// What the File and View menus ask of the lens screen. The lens screen's widget
// implements it; each operation applies the screen's own guard, as its controls do.
class LensScreenCommands {
public:
    virtual ~LensScreenCommands() = default;
    // Selects tab `segment` (0 focus adjustment, 1 focus limiter, 2 miscellaneous)
    // exactly as a click on the segment would.
    virtual void showSegment(int segment) = 0;
    virtual void btnPushFactory() = 0;
    virtual void btnPushLoadFile() = 0;
    virtual void btnPushSaveFile() = 0;
};

}  // namespace varnix
