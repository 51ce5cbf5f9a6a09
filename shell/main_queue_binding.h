#pragma once

namespace varnix {

// Hands the main queue's tasks to Qt's event loop of the calling (main) thread
// for as long as the object lives; restores the pumped queue afterwards.
class ScopedMainQueueOnQt {
public:
    ScopedMainQueueOnQt();
    ~ScopedMainQueueOnQt();
    ScopedMainQueueOnQt(const ScopedMainQueueOnQt&) = delete;
    ScopedMainQueueOnQt& operator=(const ScopedMainQueueOnQt&) = delete;
};

}  // namespace varnix
