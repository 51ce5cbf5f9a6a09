/*
 * Carries a signal out of the handler and into the Qt event loop: the handler writes a byte to one
 * socket, the notifier on the other wakes drain, and drain calls the request function. The write
 * end and the previous actions are static, which is why only one instance can be installed.
 */
#include "shell/termination_signals.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace varnix {
namespace {

constexpr std::array<int, 3> handledSignals = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; a lock-free atomic is safe to read in a handler.
std::atomic<int> signalWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Slot i belongs to handledSignals[i], both when saving and when restoring.
std::array<struct sigaction, handledSignals.size()>& previousActions() {
    static std::array<struct sigaction, handledSignals.size()> actions{};
    return actions;
}

extern "C" void onTerminationSignal(int signalNumber) {
    // write may change errno, and the interrupted code may be about to read its own value.
    const int savedErrno = errno;
    const int fd = signalWriteFd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signalNumber);
        // A full socket already holds a request: losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onRequest, QObject* parent)
    : QObject(parent), onRequest_(std::move(onRequest)) {
    // installed_ stays false, so this instance's destructor leaves the other one's handlers alone.
    if (signalWriteFd.load() >= 0) {
        return;
    }
    // Non-blocking, so the handler cannot hang on a full socket and drain's loop ends on an empty
    // one.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    // Stored before the handlers go in, so that a signal arriving at once finds its descriptor.
    signalWriteFd.store(fds_[1]);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        ::sigaction(handledSignals[i], &action, &previousActions()[i]);
    }
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    installed_ = true;
}

TerminationSignals::~TerminationSignals() { uninstall(); }

void TerminationSignals::uninstall() {
    if (installed_) {
        // Handlers go first, then the stored descriptor, the notifier and the sockets; closing
        // earlier could let a handler write to a reused descriptor.
        for (std::size_t i = 0; i < handledSignals.size(); ++i) {
            ::sigaction(handledSignals[i], &previousActions()[i], nullptr);
        }
        signalWriteFd.store(-1);
        installed_ = false;
    }
    notifier_.reset();
    for (int& fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void TerminationSignals::drain() {
    char buffer[64];
    bool any = false;
    while (::read(fds_[0], buffer, sizeof buffer) > 0) {
        any = true;
    }
    if (any && onRequest_) {
        onRequest_();
    }
}

}  // namespace varnix
