#include "platform/observable_bool.h"

#include <algorithm>

namespace varnix::platform {

bool ObservableBool::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void ObservableBool::set(bool newValue) {
    std::vector<Entry> snapshot;
    {
        std::lock_guard lock(mutex_);
        value_ = newValue;
        snapshot = observers_;
    }
    // Called outside the lock: an observer may read the value or unregister.
    for (const auto& e : snapshot) {
        e.observer(newValue, e.context);
    }
}

ObservableBool::Registration ObservableBool::addObserver(Context context, Observer observer) {
    std::lock_guard lock(mutex_);
    const Registration id = nextId_++;
    observers_.push_back(Entry{id, context, std::move(observer)});
    return id;
}

void ObservableBool::removeObserver(Registration registration) {
    std::lock_guard lock(mutex_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const Entry& e) { return e.id == registration; }),
                     observers_.end());
}

std::size_t ObservableBool::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

}  // namespace varnix::platform
