#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/thread_set.h"

namespace varnix::platform {

using Task = std::function<void()>;

// The queue of work for the interface thread. In the application it hands tasks
// to Qt's event loop (see the poster); in tests it holds them until pumped.
class MainQueue {
public:
    using Poster = std::function<void(Task)>;

    void async(Task task);

    // Binds the queue to an event loop; without a poster tasks wait for runPending().
    void setPoster(Poster poster);
    // Declares the calling thread the main thread.
    void bindToCurrentThread();
    bool isMainThread() const;

    // Runs the tasks queued so far (and any they queue) on the calling thread.
    std::size_t runPending();
    // Pumps until `done` is true or the time runs out; true when `done` became true.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    Poster poster_;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

// Work that may block runs here: each task gets a thread of its own so that a
// blocked task can never starve another.
class GlobalQueue {
public:
    void async(Task task);
    // Waits until no task is running (tests); false when the time ran out.
    bool waitIdle(std::chrono::milliseconds limit);
    std::size_t runningCount() const;

private:
    // A task still blocked at process end must not hold the exit up.
    ThreadSet threads_{ThreadSet::AtEnd::detachRunning};
};

MainQueue& mainQueue();
GlobalQueue& globalQueue();

// Hands `task` to the main queue by way of the global queue, as work for the
// interface that starts off the main thread does; the caller does not wait.
void asyncOnMainViaGlobal(Task task);

}  // namespace varnix::platform
