/*
 * Keeps a process-wide list of open update windows, which marks join on construction and leave on
 * destruction, all under one mutex.
 */
#include "firmware/ui/update_window_registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace varnix {
namespace {

struct OpenMarks {
    std::mutex mutex;
    std::vector<const UpdateWindowRegistry::OpenMark*> marks;
};

OpenMarks& openMarks() {
    // Built on first use, which the language makes thread-safe.
    static OpenMarks registry;
    return registry;
}

}  // namespace

bool UpdateWindowRegistry::isAnyOpen() { return openCount() > 0; }

int UpdateWindowRegistry::openCount() {
    auto& registry = openMarks();
    std::lock_guard lock(registry.mutex);
    return static_cast<int>(registry.marks.size());
}

void UpdateWindowRegistry::bringOpenToFront() {
    // The callbacks are copied because a mark may be destroyed once the lock is released; under
    // the lock, its destructor has to wait.
    std::vector<std::function<void()>> raises;
    {
        auto& registry = openMarks();
        std::lock_guard lock(registry.mutex);
        for (const OpenMark* mark : registry.marks) {
            if (mark->bringToFront_) {
                raises.push_back(mark->bringToFront_);
            }
        }
    }
    // Outside the lock: raising a window may run code that opens or closes one.
    for (const auto& raise : raises) {
        raise();
    }
}

UpdateWindowRegistry::OpenMark::OpenMark(std::function<void()> bringToFront) : bringToFront_(std::move(bringToFront)) {
    auto& registry = openMarks();
    std::lock_guard lock(registry.mutex);
    // The list stores the mark's address, which is why marks cannot be copied.
    registry.marks.push_back(this);
}

UpdateWindowRegistry::OpenMark::~OpenMark() {
    auto& registry = openMarks();
    std::lock_guard lock(registry.mutex);
    // Removes by address, so marks may go in a different order than they came.
    registry.marks.erase(std::remove(registry.marks.begin(), registry.marks.end(), this), registry.marks.end());
}

}  // namespace varnix
