/*
 * Stores a Boolean and calls its observers one after another on the thread that assigns it. mutex_
 * guards the value and the list, while each entry's own lock covers its active flag and its
 * running callback. Shared ownership lets an entry outlive its removal from the list while a
 * notification still holds it.
 */
#include "platform/observable_bool.h"

#include <algorithm>

namespace varnix::platform {

bool ObservableBool::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void ObservableBool::set(bool newValue) {
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
        std::lock_guard lock(mutex_);
        value_ = newValue;
        // Observers added after this copy first hear of the next assignment.
        snapshot = observers_;
    }
    // Called outside the list lock: an observer may read the value, assign it or unregister.
    for (const auto& e : snapshot) {
        std::lock_guard calling(e->calling);
        // An entry removed after the copy was taken is still in it, so the flag decides.
        if (e->active) {
            e->observer(newValue, e->context);
        }
    }
}

ObservableBool::Registration ObservableBool::addObserver(Context context, Observer observer) {
    auto entry = std::make_shared<Entry>();
    entry->context = context;
    entry->observer = std::move(observer);
    std::lock_guard lock(mutex_);
    entry->id = nextId_++;
    observers_.push_back(entry);
    return entry->id;
}

void ObservableBool::removeObserver(Registration registration) {
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(observers_.begin(), observers_.end(),
                                     [&](const auto& e) { return e->id == registration; });
        if (it == observers_.end()) {
            return;
        }
        removed = *it;
        observers_.erase(it);
    }
    // Waits for a notification in progress on another thread; re-entrant on this one.
    std::lock_guard calling(removed->calling);
    removed->active = false;
}

std::size_t ObservableBool::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

}  // namespace varnix::platform
