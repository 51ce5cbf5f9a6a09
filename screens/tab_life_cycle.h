#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "device/lens_adjust_data.h"
#include "screens/tab_flag_observation.h"

namespace varnix {

// The show/hide life cycle that every tab of the lens screen shares: coming
// into view shows the settings and starts hearing the write and control pulses,
// leaving the view stops that, and a tab whose view had loaded detaches its
// controls' actions when it goes. Only a pulse that sets a flag true, with this
// tab's own context, does anything: "write" stores the controls, "control"
// shows the settings again. Main thread only, as the flags are assigned there.
class TabLifeCycle {
public:
    // Both are called only while the owner lives: the life cycle is the owner's
    // member and its observation ends with it.
    struct Steps {
        std::function<void()> show;   // settings -> controls (appearing, control pulse)
        std::function<void()> store;  // controls -> settings (write pulse)
    };

    // Steps of a tab that edits shared settings: showing reads them, storing
    // writes them under their lock. Without settings neither does anything.
    static std::function<void()> showFrom(SharedLensAdjustData* settings,
                                          std::function<void(const LensAdjustData&)> show);
    static std::function<void()> storeInto(SharedLensAdjustData* settings,
                                           std::function<void(LensAdjustData&)> store);

    // The steps of a controller that shows the settings with
    // setControlFromAdjustData(const LensAdjustData&) and stores them with
    // setAdjustDataFromControl(LensAdjustData&).
    template <typename Controller>
    static Steps editingSteps(SharedLensAdjustData* settings, Controller& controller) {
        return {.show = showFrom(settings,
                                 [&controller](const LensAdjustData& d) { controller.setControlFromAdjustData(d); }),
                .store = storeInto(settings,
                                   [&controller](LensAdjustData& d) { controller.setAdjustDataFromControl(d); })};
    }

    TabLifeCycle(TabFlags flags, Steps steps);
    TabLifeCycle(const TabLifeCycle&) = delete;
    TabLifeCycle& operator=(const TabLifeCycle&) = delete;

    void viewDidLoad() { actionsAttached_ = true; }
    void viewWillAppear();
    void viewWillDisappear() { observation_.stop(); }
    // For the owner's destructor, while its view is still there: detaches the
    // actions of the view the owner holds now, once, when the view had loaded.
    template <typename View>
    void viewWillUnload(const std::shared_ptr<View>& view) {
        if (std::exchange(actionsAttached_, false) && view) {
            view->releaseAction();
        }
    }

    // A flag's notification ("write" or "control"); another context is ignored.
    void observeValue(std::string_view keyPath, bool newValue, TabFlagObservation::Context context);
    bool isObserving() const { return observation_.isActive(); }

private:
    Steps steps_;
    int context_ = 0;  // only its address is used, as the observation's context
    TabFlagObservation observation_;
    bool actionsAttached_ = false;
};

}  // namespace varnix
