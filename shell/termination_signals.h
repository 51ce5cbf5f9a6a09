#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace varnix {

// Turns SIGTERM, SIGINT and SIGHUP (logging out, kill, Ctrl+C) into a call on
// the main thread, so that they take the same road as the Quit menu item instead
// of ending the process mid-way. The signal handler only writes one byte to a
// socket pair; a socket notifier reads it in the event loop and calls
// `onRequest` once for the signals that arrived together. One instance at a
// time; it restores the previous handlers when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> onRequest, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the handlers could not be installed (another instance lives,
    // or no socket pair): the signals then keep their previous effect.
    bool isInstalled() const { return installed_; }

private:
    void drain();
    void uninstall();

    std::function<void()> onRequest_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

}  // namespace varnix
