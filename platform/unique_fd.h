#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace varnix::platform {

// Owns one file descriptor and closes it on every path out of its scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor (if any) and holds `fd` instead.
    void reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0) {
            ::close(old);
        }
    }
    // Closes now so that a failing close can be reported: 0, or the errno value.
    int close() {
        const int old = release();
        if (old < 0) {
            return 0;
        }
        return ::close(old) == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

}  // namespace varnix::platform
