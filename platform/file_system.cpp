#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace varnix::platform {
namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int writeAll(int fd, std::string_view contents) {
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing.
void syncFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// strerror is not safe across threads; the GNU strerror_r may return a static text.
[[maybe_unused]] std::string reasonText(int result, const char* buffer) {
    return result == 0 ? std::string(buffer) : "error";
}
[[maybe_unused]] std::string reasonText(const char* text, const char*) { return text; }

std::string reason(int code) {
    char buffer[256] = {};
    return reasonText(strerror_r(code, buffer, sizeof buffer), buffer);
}

}  // namespace

Error posixError(int code, std::string_view action, const std::string& path) {
    Error error;
    error.domain = std::string(posixErrorDomain);
    error.code = code;
    error.description = std::string(action) + " \"" + path + "\": " + reason(code);
    error.failingUrl = path;
    return error;
}

std::optional<Error> writeFileAtomically(const std::string& path, std::string_view contents) {
    static std::atomic<unsigned> sequence{0};
    const std::string folder = folderOf(path);
    // A short hidden name, so that a target name near the length limit still works.
    const std::string stem = folder + "/.varnix-tmp-" + std::to_string(::getpid()) + "-";

    // The name is new each time; 0666 lets the umask give the file its usual mode.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + std::to_string(sequence.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    UniqueFd file(fd);
    if (!file.valid()) {
        return posixError(errno, "Could not write", path);
    }

    int failure = writeAll(file.get(), contents);
    if (failure == 0 && ::fsync(file.get()) != 0) {
        failure = errno;
    }
    const int closeFailure = file.close();
    if (failure == 0) {
        failure = closeFailure;
    }
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return posixError(failure, "Could not write", path);
    }
    syncFolder(folder);
    return std::nullopt;
}

std::optional<Error> readWholeFile(const std::string& path, std::string& contents) {
    contents.clear();
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return posixError(errno, "Could not read", path);
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) {
            return std::nullopt;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int failure = errno;
            contents.clear();
            return posixError(failure, "Could not read", path);
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<Error> readRegularFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return posixError(errno, "Could not read", path);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        return posixError(errno, "Could not read", path);
    }
    if (!S_ISREG(st.st_mode)) {
        return posixError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "Could not read", path);
    }
    const auto failed = [&](int failure) {
        bytes.clear();
        return posixError(failure, "Could not read", path);
    };
    // Sized once so that a large file is never held twice while it is read.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;  // the file shrank while it was read
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    // Anything appended while reading is read too, so the result is the whole file.
    std::uint8_t extra[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), extra, sizeof extra);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;
        bytes.insert(bytes.end(), extra, extra + n);
    }
    return std::nullopt;
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<Error> createFolderWithParents(const std::string& path) {
    if (path.empty()) {
        return posixError(ENOENT, "Could not create the folder", path);
    }
    // Each prefix ending before a "/" is a parent; the whole path comes last.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = end == std::string::npos ? path : path.substr(0, end);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0777) != 0) {
            const int failure = errno;
            if (failure != EEXIST || !isFolder(prefix)) {
                return posixError(failure == EEXIST ? ENOTDIR : failure, "Could not create the folder", path);
            }
        }
        if (end == std::string::npos) {
            return std::nullopt;
        }
    }
}

bool itemExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<Error> removeFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return posixError(EISDIR, "Could not remove", path);
    }
    if (::unlink(path.c_str()) != 0) {
        return posixError(errno, "Could not remove", path);
    }
    return std::nullopt;
}

}  // namespace varnix::platform
