#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace varnix::platform {

// Runs each task on a thread of its own (never a pool, so a blocked task can
// never starve another). A finished thread is joined when the next task
// starts or when someone waits for the set to be idle. The task's captures
// are released before it counts as finished.
class ThreadSet {
public:
    // What the destructor does with tasks still running: wait for them (after
    // raising endRequested(), which they are expected to watch), or let them go
    // so that a task blocked at process end does not hold the exit up.
    enum class AtEnd { joinRunning, detachRunning };

    explicit ThreadSet(AtEnd atEnd) : atEnd_(atEnd) {}
    ~ThreadSet();
    ThreadSet(const ThreadSet&) = delete;
    ThreadSet& operator=(const ThreadSet&) = delete;

    // Starts `task`; false (and the task is dropped) once the set is ending.
    bool start(std::function<void()> task);
    // Waits until no task is running; false when the time ran out.
    bool waitIdle(std::chrono::milliseconds limit);
    std::size_t running() const;
    // Raised when the set begins to end; long tasks stop at the next look.
    const std::atomic<bool>& endRequested() const { return ending_; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;  // guarded by counter_->mutex
    };
    void reapFinishedLocked(std::list<Worker>& finished);

    // What a thread touches after its task: shared, so that a thread let go
    // at the end never reaches into a set that is gone.
    struct Counter {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t running = 0;
    };

    const AtEnd atEnd_;
    std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
    std::list<Worker> workers_;  // guarded by counter_->mutex
    std::atomic<bool> ending_{false};
};

}  // namespace varnix::platform
