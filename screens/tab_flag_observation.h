#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/observable_bool.h"

namespace varnix {

// The two broadcast flags a tab observes while it is shown.
struct TabFlags {
    platform::ObservableBool* write = nullptr;
    platform::ObservableBool* control = nullptr;

    // The application delegate's flags; none when there is no delegate.
    static TabFlags ofAppDelegate();
};

// A tab's observation of `write` and `control`: registered with the tab's own
// context, at most once per flag, and never outliving the tab (whatever is
// still registered at destruction is removed, so a flag never calls a tab that
// is gone). Main thread only, as the flags are assigned there.
class TabFlagObservation {
public:
    using Context = platform::ObservableBool::Context;
    // Called with "write" or "control", the new value and the context handed back.
    using Handler = std::function<void(std::string_view keyPath, bool newValue, Context context)>;

    TabFlagObservation(TabFlags flags, Context context, Handler handler);
    ~TabFlagObservation();
    TabFlagObservation(const TabFlagObservation&) = delete;
    TabFlagObservation& operator=(const TabFlagObservation&) = delete;

    // Registers for "write", then "control"; nothing while already registered.
    void start();
    // Removes "write", then "control"; nothing while not registered.
    void stop();
    bool isActive() const { return active_; }

private:
    TabFlags flags_;
    Context context_;
    Handler handler_;
    bool active_ = false;
    std::optional<platform::ObservableBool::Registration> writeRegistration_;
    std::optional<platform::ObservableBool::Registration> controlRegistration_;
};

}  // namespace varnix
