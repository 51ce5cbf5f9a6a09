#include "firmware/fw_header_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace varnix {
namespace {

class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::uint32_t FwHeaderInfo::dataSize(std::span<const std::uint8_t> header) {
    return static_cast<std::uint32_t>(header[offsetDataSize]) |
           (static_cast<std::uint32_t>(header[offsetDataSize + 1]) << 8) |
           (static_cast<std::uint32_t>(header[offsetDataSize + 2]) << 16) |
           (static_cast<std::uint32_t>(header[offsetDataSize + 3]) << 24);
}

std::optional<std::vector<std::uint8_t>> readFirmwareFile(const std::string& path) {
    ReadDescriptor file(path);
    if (file.get() < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    // Sized once so that a large file is never held twice while it is read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // the file shrank while it was read
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    // Anything appended while reading is read too, so the result is the whole file.
    std::uint8_t extra[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), extra, sizeof extra);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.insert(bytes.end(), extra, extra + n);
    }
    return bytes;
}

}  // namespace varnix
