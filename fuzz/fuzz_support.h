#pragma once

// Shared pieces of the fuzz targets: a quiet log, a scratch folder of the
// process, file writing, and a failure that the fuzzer reports as a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "platform/debug_log.h"

namespace varnix::fuzz {

// Holds the log lines of one input, so that the run is not slowed by printing
// and memory does not grow from input to input.
class QuietLog {
public:
    QuietLog() : capture_(false) {}

private:
    LogCapture capture_;
};

// A broken rule: the fuzzer keeps the input that led here.
[[noreturn]] inline void violated(const char* rule) {
    std::fprintf(stderr, "fuzz rule violated: %s\n", rule);
    std::abort();
}

inline void require(bool holds, const char* rule) {
    if (!holds) violated(rule);
}

// A folder of this process for the files an input needs; it is left behind for
// the fuzz script's temporary directory to remove.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/varnix-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) violated("a scratch folder can be made");
        return pattern;
    }();
    return folder;
}

inline void writeBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "the scratch file can be written");
}

}  // namespace varnix::fuzz
