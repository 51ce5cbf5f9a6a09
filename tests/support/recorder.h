#pragma once

// What a test double was told, recorded from whichever thread tells it, and
// waited for from the test's thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace varnix::testsupport {

template <class T>
class Recorder {
public:
    using Values = std::vector<T>;

    // Any thread; wakes every waiter.
    void record(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    template <class Iterator>
    void recordAll(Iterator first, Iterator last) {
        std::lock_guard lock(mutex_);
        values_.insert(values_.end(), first, last);
        changed_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        values_.clear();
    }

    Values snapshot() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

    // True once `done` holds over the values; false when the limit ran out.
    // `done` runs with the recorder locked: it must not call the recorder.
    bool waitFor(const std::function<bool(const Values&)>& done, std::chrono::milliseconds limit) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(values_); });
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit) const {
        return waitFor([count](const Values& values) { return values.size() >= count; }, limit);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Values values_;
};

// Holds a thread at one point until the test lets it go: the held thread calls
// pass(), the test waitForArrival() and then release(). Once released, every
// later pass() goes straight through.
class Gate {
public:
    void pass(std::chrono::milliseconds limit = std::chrono::minutes(1)) {
        steps_.record(Step::arrived);
        steps_.waitFor([](const auto& steps) { return contains(steps, Step::released); }, limit);
    }
    bool arrived() const { return contains(steps_.snapshot(), Step::arrived); }
    bool waitForArrival(std::chrono::milliseconds limit) const {
        return steps_.waitFor([](const auto& steps) { return contains(steps, Step::arrived); }, limit);
    }
    void release() { steps_.record(Step::released); }

private:
    enum class Step { arrived, released };
    static bool contains(const std::vector<Step>& steps, Step step) {
        for (Step s : steps) {
            if (s == step) return true;
        }
        return false;
    }
    Recorder<Step> steps_;
};

}  // namespace varnix::testsupport
