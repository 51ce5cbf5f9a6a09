#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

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
    GlobalQueue() = default;
    ~GlobalQueue();
    GlobalQueue(const GlobalQueue&) = delete;
    GlobalQueue& operator=(const GlobalQueue&) = delete;

    void async(Task task);
    // Waits until no task is running (tests); false when the time ran out.
    bool waitIdle(std::chrono::milliseconds limit);
    std::size_t runningCount() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;  // guarded by mutex_
    };
    void reapFinishedLocked(std::list<Worker>& finished);

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::list<Worker> workers_;
    std::size_t running_ = 0;
};

MainQueue& mainQueue();
GlobalQueue& globalQueue();

}  // namespace varnix::platform
