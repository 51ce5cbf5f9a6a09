/*
 * Counts the living OpenMark objects in one atomic, so update windows may overlap and isAnyOpen
 * turns false only with the last mark gone.
 */
#include "shell/update_window_registry.h"

#include <atomic>

namespace varnix {
namespace {

std::atomic<int>& openWindows() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

bool UpdateWindowRegistry::isAnyOpen() { return openCount() > 0; }
int UpdateWindowRegistry::openCount() { return openWindows().load(); }

UpdateWindowRegistry::OpenMark::OpenMark() { openWindows().fetch_add(1); }
UpdateWindowRegistry::OpenMark::~OpenMark() { openWindows().fetch_sub(1); }

}  // namespace varnix
