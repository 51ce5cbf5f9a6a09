#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace varnix::platform {

// A thread that its owner ends by joining. Joined or destroyed from another
// thread it waits for the thread to end. On the thread itself (a body that
// ends or lets go of its owner as its last step) waiting is impossible:
// join() returns at once and leaves the thread held, the destructor and
// joinOrDetach() let it go, which is safe because the body touches nothing
// of its owner after that.
class OwnedThread {
public:
    OwnedThread() = default;
    ~OwnedThread() { joinOrDetach(); }
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Runs `body` on a new thread; false (and nothing runs) while a thread is
    // held, running or ended but not joined yet.
    bool start(std::function<void()> body) {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) return false;
        started_ = true;
        thread_ = std::thread(std::move(body));
        return true;
    }

    // Like start, but only for the first thread this object ever runs.
    bool startOnce(std::function<void()> body) {
        std::lock_guard lock(mutex_);
        if (started_) return false;
        started_ = true;
        thread_ = std::thread(std::move(body));
        return true;
    }

    // Waits for the thread; on the thread itself it returns at once.
    void join() { finish(OnSelf::keep); }
    // Waits for the thread; on the thread itself it lets the thread go.
    void joinOrDetach() { finish(OnSelf::detach); }

    bool started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }

    // A thread is running, or ended without being joined.
    bool holdsThread() const {
        std::lock_guard lock(mutex_);
        return thread_.joinable();
    }

    bool isCurrentThread() const {
        std::lock_guard lock(mutex_);
        return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
    }

private:
    enum class OnSelf { keep, detach };

    // The thread is taken out under the state lock and joined outside it, so
    // the body may still ask this object questions while it is waited for;
    // a second caller waits until the first has joined.
    void finish(OnSelf onSelf) {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return;
            if (thread_.get_id() == std::this_thread::get_id()) {
                if (onSelf == OnSelf::detach) thread_.detach();
                return;
            }
        }
        std::lock_guard joining(joinMutex_);
        std::thread ending;
        {
            std::lock_guard lock(mutex_);
            ending = std::move(thread_);
        }
        if (ending.joinable()) ending.join();
    }

    mutable std::mutex mutex_;
    std::mutex joinMutex_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace varnix::platform
