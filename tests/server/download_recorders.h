#pragma once

// Receivers that record what the downloader reports, for the server tests.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/network_interface.h"

namespace varnix::testsupport {

struct DataReport {
    DownloadType type = DownloadType::focusLimitImage;
    std::optional<std::vector<std::uint8_t>> data;
    std::optional<platform::Error> error;
    std::thread::id thread;
};

class RecordingNotificationDelegate : public NetworkInterfaceNotificationDelegate {
public:
    void downloadFinished(DownloadType type, const std::optional<std::vector<std::uint8_t>>& data,
                          const std::optional<platform::Error>& error) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(DataReport{type, data, error, std::this_thread::get_id()});
        changed_.notify_all();
    }

    bool waitForReports(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return reports_.size() >= count; });
    }

    std::vector<DataReport> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DataReport> reports_;
};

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
        record(FirmwareEvent{FirmwareEvent::progress, progress, {}, std::nullopt, std::this_thread::get_id()});
    }
    void netIfProgressCompleted(const std::vector<std::uint8_t>& data) override {
        record(FirmwareEvent{FirmwareEvent::completed, 0, data, std::nullopt, std::this_thread::get_id()});
    }
    void netIfFinish(const std::optional<platform::Error>& error) override {
        record(FirmwareEvent{FirmwareEvent::finish, 0, {}, error, std::this_thread::get_id()});
    }

    bool waitForFinish(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& e : events_) {
                if (e.kind == FirmwareEvent::finish) return true;
            }
            return false;
        });
    }

    std::vector<FirmwareEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void record(FirmwareEvent event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FirmwareEvent> events_;
};

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace varnix::testsupport
