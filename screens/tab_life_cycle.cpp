#include "screens/tab_life_cycle.h"

namespace varnix {

std::function<void()> TabLifeCycle::showFrom(SharedLensAdjustData* settings,
                                             std::function<void(const LensAdjustData&)> show) {
    return [settings, show = std::move(show)] {
        if (settings != nullptr) {
            show(settings->get());
        }
    };
}

std::function<void()> TabLifeCycle::storeInto(SharedLensAdjustData* settings,
                                              std::function<void(LensAdjustData&)> store) {
    return [settings, store = std::move(store)] {
        if (settings != nullptr) {
            settings->update([&store](LensAdjustData& d) { store(d); });
        }
    };
}

TabLifeCycle::TabLifeCycle(TabFlags flags, Steps steps)
    : steps_(std::move(steps)),
      observation_(flags, &context_,
                   [this](std::string_view keyPath, bool newValue, TabFlagObservation::Context context) {
                       observeValue(keyPath, newValue, context);
                   }) {}

void TabLifeCycle::viewWillAppear() {
    // The controls are filled first, so a write pulse cannot store values from controls that were
    // never shown.
    steps_.show();
    observation_.start();
}

void TabLifeCycle::observeValue(std::string_view keyPath, bool newValue, TabFlagObservation::Context context) {
    // The second half of a pulse (false) does nothing.
    if (context != &context_ || !newValue) {
        return;
    }
    if (keyPath == "write") {
        steps_.store();
    } else if (keyPath == "control") {
        steps_.show();
    }
}

}  // namespace varnix
