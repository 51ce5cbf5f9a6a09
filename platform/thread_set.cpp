/*
 * Gives each task its own thread and joins finished threads later, outside the lock. As its last
 * step a thread sets its done flag and lowers the running count under the counter's mutex. start()
 * and waitIdle() move such workers to a local list under that mutex and join them after releasing
 * it.
 */
#include "platform/thread_set.h"

namespace varnix::platform {

ThreadSet::~ThreadSet() {
    std::list<Worker> all;
    {
        // Raised under the lock: a task still running cannot add a thread after the swap.
        std::lock_guard lock(counter_->mutex);
        ending_.store(true);
        all.swap(workers_);
    }
    for (auto& w : all) {
        // Stays true for joinRunning, so every thread is joined there, even one whose task is
        // still running.
        bool finished = true;
        if (atEnd_ == AtEnd::detachRunning) {
            std::lock_guard lock(counter_->mutex);
            finished = *w.done;
        }
        if (finished) {
            w.thread.join();
        } else {
            w.thread.detach();
        }
    }
}

void ThreadSet::reapFinishedLocked(std::list<Worker>& finished) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (*it->done) {
            // The iterator must step on before splice() moves its node into the other list.
            finished.splice(finished.end(), workers_, it++);
        } else {
            ++it;
        }
    }
}

bool ThreadSet::start(std::function<void()> task) {
    std::list<Worker> finished;
    {
        std::lock_guard lock(counter_->mutex);
        if (ending_.load()) {
            return false;
        }
        reapFinishedLocked(finished);
        auto done = std::make_shared<bool>(false);
        // Counted before the thread exists, so a waitIdle() right after start() cannot see zero
        // too early.
        ++counter_->running;
        workers_.push_back(Worker{std::thread([counter = counter_, done, t = std::move(task)]() mutable {
                                      t();
                                      t = nullptr;  // release captures before reporting idle
                                      std::lock_guard inner(counter->mutex);
                                      *done = true;
                                      --counter->running;
                                      counter->idle.notify_all();
                                  }),
                                  done});
    }
    // A done flag seen under the mutex means the thread has nothing left but to exit, so these
    // joins are short.
    for (auto& w : finished) {
        w.thread.join();
    }
    return true;
}

bool ThreadSet::waitIdle(std::chrono::milliseconds limit) {
    std::list<Worker> finished;
    bool idle = false;
    {
        std::unique_lock lock(counter_->mutex);
        // Finished threads are reaped even when the wait times out.
        idle = counter_->idle.wait_for(lock, limit, [this] { return counter_->running == 0; });
        reapFinishedLocked(finished);
    }
    for (auto& w : finished) {
        w.thread.join();
    }
    return idle;
}

std::size_t ThreadSet::running() const {
    std::lock_guard lock(counter_->mutex);
    return counter_->running;
}

}  // namespace varnix::platform
