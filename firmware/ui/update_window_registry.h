#pragma once

#include <functional>

namespace varnix {

// Whether a firmware update window is open. Quitting or closing the main window
// while one is open would end the process in the middle of the transfer, so both
// are refused until every update window has closed.
class UpdateWindowRegistry {
public:
    static bool isAnyOpen();
    static int openCount();

    // Brings every open update window to the front, so that a refused close or
    // quit shows the user why. Main thread.
    static void bringOpenToFront();

    // Held by an update window from its showing until it has closed;
    // `bringToFront` raises and activates that window.
    class OpenMark {
    public:
        explicit OpenMark(std::function<void()> bringToFront = {});
        ~OpenMark();
        OpenMark(const OpenMark&) = delete;
        OpenMark& operator=(const OpenMark&) = delete;

    private:
        friend class UpdateWindowRegistry;
        std::function<void()> bringToFront_;
    };
};

}  // namespace varnix
