#include "screens/miscellaneous_controller.h"

#include <algorithm>

namespace varnix {

// Mode 2 has no case of its own and shares row 0 with unknown values: a kxMode of 7 shows row 0,
// which kxModeForRow turns into 2.
int MiscellaneousViewController::rowForKxMode(LensAdjustData::Int kxMode) {
    switch (kxMode) {
        case 1:
            return 1;
        case 3:
            return 2;
        default:
            return 0;
    }
}

// An empty optional compares unequal to 0 and to 1, so a missing choice falls through to 3 without
// being dereferenced.
LensAdjustData::Int MiscellaneousViewController::kxModeForRow(std::optional<int> row) {
    if (row == 0) {
        return 2;
    }
    if (row == 1) {
        return 1;
    }
    return 3;
}

const std::vector<const char*>& MiscellaneousViewController::textKeys() {
    static const std::vector<const char*> keys = {
        "fullTimeManualTitle", "fullTimeManualEnable", "fullTimeManual1", "fullTimeManual2",
        "fullTimeManual3",     "fullTimeManualValue",  "kxModeTitle",     "kxMode1",
        "kxMode2",             "kxMode3",              "kxModeDescription"};
    return keys;
}

std::unique_ptr<MiscellaneousViewController> MiscellaneousViewController::make() {
    return make(
        Services{TabFlags::ofAppDelegate(), &LensAdjustData::working(), [] { return LensBasicInfo::shared(); }});
}

std::unique_ptr<MiscellaneousViewController> MiscellaneousViewController::make(Services services) {
    return std::make_unique<MiscellaneousViewController>(std::move(services));
}

MiscellaneousViewController::MiscellaneousViewController(Services services)
    : services_(std::move(services)),
      lifeCycle_(services_.flags,
                 {.show = [this] { refreshFromSettings(); },
                  .store = TabLifeCycle::storeInto(services_.settings,
                                                   [this](LensAdjustData& d) { setAdjustDataFromControl(d); })}) {
    if (!services_.lens) {
        services_.lens = [] { return LensBasicInfo::shared(); };
    }
}

MiscellaneousViewController::~MiscellaneousViewController() {
    lifeCycle_.viewWillUnload(view_);
}

void MiscellaneousViewController::viewWillAppear() { lifeCycle_.viewWillAppear(); }

void MiscellaneousViewController::viewWillDisappear() { lifeCycle_.viewWillDisappear(); }

void MiscellaneousViewController::dropKxModeTheLensLacks(LensAdjustData& settings, const LensBasicInfo& lens) {
    // kxAdjType 1: the lens offers no KX mode 3.
    if (lens.isKxModeEnable && lens.kxAdjType == 1 && settings.kxMode == 3) {
        settings.kxMode = 2;
    }
}

void MiscellaneousViewController::refreshFromSettings() {
    if (services_.settings == nullptr) {
        return;
    }
    // The settings may change (kxMode 3 -> 2) under their lock; the controls are
    // shown afterwards, outside it.
    const LensBasicInfo lens = services_.lens();
    // The lambda returns a copy made during the update, so showControls works on one snapshot that
    // already has the corrected kxMode.
    const LensAdjustData shown = services_.settings->update([&](LensAdjustData& d) {
        dropKxModeTheLensLacks(d, lens);
        return d;
    });
    showControls(shown, lens);
}

void MiscellaneousViewController::setControlFromAdjustData(LensAdjustData& settings) {
    const LensBasicInfo lens = services_.lens();
    dropKxModeTheLensLacks(settings, lens);
    showControls(settings, lens);
}

void MiscellaneousViewController::showControls(const LensAdjustData& d, const LensBasicInfo& lens) {
    if (lens.isFullTimeManualEnable) {
        checkboxOn_ = d.isFullTimeManualEnable;
        // A stored level outside 1..3 is pulled in for display: with the checkbox on, 0 shows 1
        // and 5 shows 3.
        level_ = checkboxOn_ ? static_cast<int>(std::clamp<LensAdjustData::Int>(d.fullTimeManual, minimumLevel,
                                                                                 maximumLevel))
                             : levelWhenOff;
        if (view_) {
            view_->setControlEnabled(checkboxName, true);
            view_->setCheckboxState(checkboxOn_);
            view_->setControlEnabled(sliderName, checkboxOn_);
            view_->setSliderValue(level_);
        }
    } else {
        // The checkbox keeps its state; only the level goes back.
        level_ = levelWhenOff;
        if (view_) {
            view_->setControlEnabled(checkboxName, false);
            view_->setControlEnabled(sliderName, false);
            view_->setSliderValue(level_);
        }
    }

    if (lens.isKxModeEnable) {
        selectedRow_ = rowForKxMode(d.kxMode);
        if (view_) {
            view_->setControlEnabled(kxModeName, true);
            view_->setKxModeRowEnabled(2, lens.kxAdjType != 1);
        }
    } else {
        // With row 0 selected, a later store writes kxMode 2 before the range correction.
        selectedRow_ = 0;
        if (view_) {
            view_->setControlEnabled(kxModeName, false);
        }
    }
    if (view_) {
        view_->selectKxModeRow(*selectedRow_);
    }
}

void MiscellaneousViewController::setAdjustDataFromControl(LensAdjustData& settings) {
    if (checkboxOn_) {
        settings.isFullTimeManualEnable = true;
        settings.fullTimeManual = level_;
    } else {
        settings.isFullTimeManualEnable = false;
        // The level is not kept while off: level 3 with the checkbox cleared is written as 0, and
        // an off setting is shown at level 2.
        settings.fullTimeManual = 0;
    }
    settings.kxMode = kxModeForRow(selectedRow_);
    // Comes last so that the correction sees the three values just written.
    settings.correctLensAdjustValueRange(services_.lens());
}

// level_ stays as it was, so ticking the box again before a refresh brings the same level back.
void MiscellaneousViewController::btnPushFulltimeManualFocus(bool on) {
    checkboxOn_ = on;
    if (view_) {
        view_->setControlEnabled(sliderName, on);
    }
}

void MiscellaneousViewController::changeFulltimeManualLevel(int level) {
    level_ = std::clamp(level, minimumLevel, maximumLevel);
}

void MiscellaneousViewController::selectKxModeRow(int row) { selectedRow_ = row; }

}  // namespace varnix
