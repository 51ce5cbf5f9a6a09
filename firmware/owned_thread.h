#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace varnix {

// A worker thread that its owner waits for: the destructor joins it. When the
// last owner lets go on the worker thread itself (the body dropped the last
// reference as its final step), the thread is detached instead, which is safe
// because the body touches nothing of its owner after that.
class OwnedThread {
public:
    OwnedThread() = default;
    ~OwnedThread() { join(); }
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Runs `body` on a new thread; false (and nothing runs) when started before.
    bool start(std::function<void()> body) {
        std::lock_guard lock(mutex_);
        if (started_) return false;
        started_ = true;
        thread_ = std::thread(std::move(body));
        return true;
    }

    void join() {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return;
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    bool started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

    bool isCurrentThread() const {
        std::lock_guard lock(mutex_);
        return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
    }

private:
    mutable std::mutex mutex_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace varnix
