#pragma once

// Receivers that record what the downloader reports, for the server tests.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/network_interface.h"
#include "tests/support/recorder.h"

namespace varnix::testsupport {

struct DataReport {
    DownloadType type = DownloadType::focusLimitImage;
    std::string path;  // the server path the request asked for
    std::optional<std::vector<std::uint8_t>> data;
    std::optional<platform::Error> error;
    std::thread::id thread;
};

class RecordingNotificationDelegate : public NetworkInterfaceNotificationDelegate {
public:
    void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override {
        reports_.record(DataReport{request.type, request.path, data, error, std::this_thread::get_id()});
    }

    bool waitForReports(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return reports_.waitFor(count, limit);
    }

    std::vector<DataReport> reports() const { return reports_.snapshot(); }

private:
    Recorder<DataReport> reports_;
};

// The kind tells which other field carries a value: progress fills fraction, completed fills data,
// and finish fills error, which stays empty on success.
struct FirmwareEvent {
    enum Kind { progress, completed, finish } kind;
    double fraction = 0;
    std::vector<std::uint8_t> data;
    std::optional<platform::Error> error;
    std::thread::id thread;
};

class RecordingFirmwareDelegate : public NetworkInterfaceDelegate {
public:
    void netIfProgressChanged(double progress) override {
        events_.record(FirmwareEvent{FirmwareEvent::progress, progress, {}, std::nullopt, std::this_thread::get_id()});
    }
    void netIfProgressCompleted(const std::vector<std::uint8_t>& data) override {
        events_.record(FirmwareEvent{FirmwareEvent::completed, 0, data, std::nullopt, std::this_thread::get_id()});
    }
    void netIfFinish(const std::optional<platform::Error>& error) override {
        events_.record(FirmwareEvent{FirmwareEvent::finish, 0, {}, error, std::this_thread::get_id()});
    }

    // The search covers the whole list, so a finish left from an earlier transfer ends the wait at
    // once. Use a new receiver for each transfer.
    bool waitForFinish(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return events_.waitFor(
            [](const std::vector<FirmwareEvent>& events) {
                for (const auto& e : events) {
                    if (e.kind == FirmwareEvent::finish) return true;
                }
                return false;
            },
            limit);
    }

    std::vector<FirmwareEvent> events() const { return events_.snapshot(); }

private:
    Recorder<FirmwareEvent> events_;
};

// The length comes from the view, so no terminating null is added and an empty text gives an empty
// vector.
inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace varnix::testsupport
