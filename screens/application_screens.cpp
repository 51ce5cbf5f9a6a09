/*
 * Supplies the main window with functions that build its two screens on demand; the overload
 * taking a chooser factory keeps it inside the lens screen's function and passes it on at each
 * call.
 */
#include "screens/application_screens.h"

#include "screens/lens_screen_assembly.h"
#include "shell/initial_screen.h"

namespace varnix {

ScreenFactories applicationScreens() {
    return ScreenFactories{
        []() -> std::unique_ptr<QWidget> { return makeInitialScreen(); },
        []() -> std::unique_ptr<QWidget> { return makeLensScreen(); },
    };
}

ScreenFactories applicationScreens(AdjustFileChooserFactory choosers) {
    return ScreenFactories{
        []() -> std::unique_ptr<QWidget> { return makeInitialScreen(); },
        [choosers = std::move(choosers)]() -> std::unique_ptr<QWidget> { return makeLensScreen(choosers); },
    };
}

}  // namespace varnix
