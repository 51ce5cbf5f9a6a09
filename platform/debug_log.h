#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varnix {

inline constexpr std::string_view logCategoryInit = "Init";
inline constexpr std::string_view logCategoryMain = "Main";
inline constexpr std::string_view logCategoryUsb = "USB";
inline constexpr std::string_view logCategoryThread = "Thread";
inline constexpr std::string_view logCategoryNetwork = "Network";
inline constexpr std::string_view logCategoryUpdate = "Update";
inline constexpr std::string_view logCategoryDecode = "Decode";
inline constexpr std::string_view logCategoryFirmware = "Firmware";
inline constexpr std::string_view logCategoryFile = "File";
inline constexpr std::string_view logCategoryComm = "Comm";

// Progress line "HH:mm:ss [category] message"; the Decode category is left out.
void debugLog(std::string_view category, std::string_view message);
// Failure line in the same shape, for every category.
void errorLog(std::string_view category, std::string_view message);
// A plain line without time or category (dumps, adjustment file messages).
void logPlainLine(std::string_view line);

// Collects every line written while it lives (tests). Lines still reach
// standard output unless `echo` is false.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines without their "HH:mm:ss " time prefix (plain lines stay as they are).
    std::vector<std::string> linesWithoutTime() const;
    bool contains(std::string_view lineWithoutTime) const;
    std::size_t count(std::string_view lineWithoutTime) const;
    void clear();

    void append(const std::string& line);  // called by the log
    bool echo() const { return echo_; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    bool echo_;
    LogCapture* previous_;
};

}  // namespace varnix
