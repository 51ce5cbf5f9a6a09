#pragma once

namespace varnix {

// Whether a firmware update window is open. Quitting or closing the main window
// while one is open would end the process in the middle of the transfer, so both
// are refused until every update window has closed.
class UpdateWindowRegistry {
public:
    static bool isAnyOpen();
    static int openCount();

    // Held by an update window from its showing until it has closed.
    class OpenMark {
    public:
        OpenMark();
        ~OpenMark();
        OpenMark(const OpenMark&) = delete;
        OpenMark& operator=(const OpenMark&) = delete;
    };
};

}  // namespace varnix
