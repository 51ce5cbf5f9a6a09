#pragma once

#include <string_view>

namespace varnix {

// What the miscellaneous tab shows. Main thread only. Controls are named by
// their object names (MiscellaneousViewController::checkboxName ...).
class MiscellaneousView {
public:
    virtual ~MiscellaneousView() = default;
    virtual void setControlEnabled(std::string_view name, bool enabled) = 0;
    virtual void setCheckboxState(bool on) = 0;
    virtual void setSliderValue(int level) = 0;
    // The KX mode rows 0..2, one column.
    virtual void setKxModeRowEnabled(int row, bool enabled) = 0;
    virtual void selectKxModeRow(int row) = 0;
    // Detaches the controls from the controller.
    virtual void releaseAction() = 0;
};

}  // namespace varnix
