/*
 * Passes tasks between threads: the main queue holds them until pumped or hands them to a poster,
 * and the global queue starts them on a ThreadSet. The main queue calls tasks and posters with its
 * mutex released, so they may queue more work without deadlock.
 */
#include "platform/dispatch.h"

namespace varnix::platform {

void MainQueue::async(Task task) {
    Poster poster;
    {
        std::lock_guard lock(mutex_);
        if (!poster_) {
            tasks_.push_back(std::move(task));
            wake_.notify_all();
            return;
        }
        // The copy can be called after the lock is gone, even if setPoster() replaces the original
        // meanwhile.
        poster = poster_;
    }
    poster(std::move(task));
}

void MainQueue::setPoster(Poster poster) {
    std::deque<Task> waiting;
    {
        std::lock_guard lock(mutex_);
        poster_ = std::move(poster);
        // Clearing the poster leaves queued tasks in place; setting one takes them all out, to be
        // posted in order once the lock is released.
        if (poster_) {
            waiting.swap(tasks_);
        }
    }
    for (auto& t : waiting) {
        async(std::move(t));
    }
}

void MainQueue::bindToCurrentThread() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

bool MainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return mainThread_ == std::this_thread::get_id();
}

std::size_t MainQueue::runPending() {
    std::size_t count = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return count;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++count;
    }
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        runPending();
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        // The deadline is checked after pumping and done(), so even a zero limit gives one full
        // pass. A long task can overrun the limit, because runPending() does not look at it.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Short waits keep conditions that change without a queued task in view.
        wake_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !tasks_.empty(); });
    }
}

void GlobalQueue::async(Task task) { threads_.start(std::move(task)); }

bool GlobalQueue::waitIdle(std::chrono::milliseconds limit) { return threads_.waitIdle(limit); }

std::size_t GlobalQueue::runningCount() const { return threads_.running(); }

MainQueue& mainQueue() {
    static MainQueue q;
    return q;
}

GlobalQueue& globalQueue() {
    static GlobalQueue q;
    return q;
}

void asyncOnMainViaGlobal(Task task) {
    // Without mutable the captured task would be const, and the inner std::move would copy it.
    globalQueue().async([task = std::move(task)]() mutable { mainQueue().async(std::move(task)); });
}

}  // namespace varnix::platform
