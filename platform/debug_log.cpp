/*
 * Builds log lines and sends each one to the active LogCapture, to standard output, or to both.
 * The active capture is one process-wide pointer guarded by the output mutex; each capture
 * remembers the one before it, so captures nest and the innermost gets the lines. A second mutex
 * in each capture guards its stored lines, which are read as copies.
 */
#include "platform/debug_log.h"

#include <cstdio>

#include "platform/clock.h"

namespace varnix {
namespace {

std::mutex& outputMutex() {
    static std::mutex m;
    return m;
}

LogCapture*& activeCapture() {
    static LogCapture* capture = nullptr;
    return capture;
}

// The whole line goes out under one lock so lines of different threads never interleave.
void writeLine(const std::string& line) {
    std::lock_guard lock(outputMutex());
    LogCapture* capture = activeCapture();
    if (capture) {
        // append() takes the capture's mutex while the output mutex is held, so code holding a
        // capture's mutex must not log, or the two locks could deadlock.
        capture->append(line);
        if (!capture->echo()) {
            return;
        }
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string makeLine(std::string_view category, std::string_view message) {
    std::string line = platform::formatLocalTime(platform::now(), "%H:%M:%S");
    line.reserve(line.size() + category.size() + message.size() + 4);
    line += " [";
    line += category;
    line += "] ";
    line += message;
    return line;
}

}  // namespace

void debugLog(std::string_view category, std::string_view message) {
    if (category == logCategoryDecode) {
        return;
    }
    writeLine(makeLine(category, message));
}

void errorLog(std::string_view category, std::string_view message) {
    writeLine(makeLine(category, message));
}

void logPlainLine(std::string_view line) { writeLine(std::string(line)); }

LogCapture::LogCapture(bool echo) : echo_(echo) {
    std::lock_guard lock(outputMutex());
    previous_ = activeCapture();
    activeCapture() = this;
}

LogCapture::~LogCapture() {
    // Waiting for the output mutex lets a line in progress finish before this capture goes away.
    // Captures must end in reverse order of creation.
    std::lock_guard lock(outputMutex());
    activeCapture() = previous_;
}

void LogCapture::append(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::linesWithoutTime() const {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
        // In "12:34:56 [USB] open" the colons are at 2 and 5, the space at 8 and the bracket at 9;
        // dropping nine characters leaves "[USB] open". The size test keeps these indexes in
        // range.
        const bool timed = l.size() >= 10 && l[2] == ':' && l[5] == ':' && l[8] == ' ' && l[9] == '[';
        out.push_back(timed ? l.substr(9) : l);
    }
    return out;
}

bool LogCapture::contains(std::string_view lineWithoutTime) const { return count(lineWithoutTime) > 0; }

std::size_t LogCapture::count(std::string_view lineWithoutTime) const {
    std::size_t n = 0;
    for (const auto& l : linesWithoutTime()) {
        // The whole line must match, category included.
        if (l == lineWithoutTime) {
            ++n;
        }
    }
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace varnix
