#pragma once

namespace varnix {

// The lens screen's three tabs, by the index of their segment; the View menu
// names them the same way.
enum class LensTab : int { focusAdjustment = 0, focusLimiter = 1, miscellaneous = 2 };
inline constexpr int lensTabCount = 3;
constexpr int raw(LensTab tab) { return static_cast<int>(tab); }

// What the File and View menus ask of the lens screen. The lens screen's widget
// implements it; each operation applies the screen's own guard, as its controls do.
class LensScreenCommands {
public:
    virtual ~LensScreenCommands() = default;
    // Selects the tab's segment and switches to it exactly as a click on the segment would.
    virtual void showSegment(LensTab segment) = 0;
    virtual void btnPushFactory() = 0;
    virtual void btnPushLoadFile() = 0;
    virtual void btnPushSaveFile() = 0;
};

}  // namespace varnix
