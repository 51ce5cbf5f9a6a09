#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace varnix::platform {

// A Boolean property whose observers hear of every assignment, also of one that
// does not change the value, synchronously on the assigning thread. Each
// observer registers with a context token and is handed it back, so that a
// receiver can tell its own registration from another.
class ObservableBool {
public:
    using Context = const void*;
    using Observer = std::function<void(bool newValue, Context context)>;
    using Registration = std::uint64_t;

    explicit ObservableBool(bool initial = false) : value_(initial) {}
    ObservableBool(const ObservableBool&) = delete;
    ObservableBool& operator=(const ObservableBool&) = delete;

    bool get() const;
    void set(bool newValue);

    Registration addObserver(Context context, Observer observer);
    // After this returns the observer is not called again (it may be called from
    // inside its own notification).
    void removeObserver(Registration registration);
    std::size_t observerCount() const;

private:
    struct Entry {
        Registration id;
        Context context;
        Observer observer;
        // Held while the observer runs; removal waits on it, so once removeObserver
        // returns the observer is never called again, from any thread.
        std::recursive_mutex calling;
        bool active = true;  // guarded by `calling`
    };
    mutable std::mutex mutex_;
    bool value_;
    Registration nextId_ = 1;
    std::vector<std::shared_ptr<Entry>> observers_;
};

}  // namespace varnix::platform
