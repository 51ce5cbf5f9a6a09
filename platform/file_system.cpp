#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The file a chain of symbolic links at `path` ends in (also when that file
// does not exist yet), so that a save writes through a link instead of
// replacing it. Returns errno or 0.
int resolveLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return 0;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(n) >= target.size()) {
            return ENAMETOOLONG;  // the link changed while it was read
        }
        const std::string next(target.data(), static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    return ELOOP;
}

// Temporary files of one target share this prefix; a hash of the name keeps
// it short for names near the length limit.
std::string temporaryPrefix(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : name) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return ".varnix-tmp-" + std::string(hex) + "-";
}

// Removes temporary files of the same target that a killed save left behind.
// A save in progress holds a lock on its temporary file, so only files whose
// writer is gone can be locked here; a file that cannot be removed stays.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            candidates.push_back(folder + "/" + entry->d_name);
        }
    }
    ::closedir(dir);
    for (const auto& candidate : candidates) {
        UniqueFd file(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &opened) != 0 ||
            !S_ISREG(opened.st_mode) || ::lstat(candidate.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev) {
            continue;
        }
        ::unlink(candidate.c_str());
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
    // A link is written through: its target is the file that gets replaced.
    std::string target = path;
    if (const int failure = resolveLinks(target)) {
        return posixError(failure, "Could not write", path);
    }
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    removeStaleTemporaries(folder, prefix);
    const std::string stem = folder + "/" + prefix + std::to_string(::getpid()) + "-";

    // A replaced file keeps its mode; a new one gets 0666 less the umask.
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    // The name is new each time. The lock tells removeStaleTemporaries that
    // this file is still being written; it is held until the rename is done.
    std::string temporary;
    int fd = -1;
    int openFailure = EEXIST;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + std::to_string(sequence.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0) {
            openFailure = errno;
            if (openFailure != EEXIST) {
                break;
            }
            continue;
        }
        // Where locks are not supported the save still works, unprotected from the sweep.
        ::flock(fd, LOCK_EX);
        struct stat created {};
        if (::fstat(fd, &created) == 0 && created.st_nlink == 0) {
            ::close(fd);  // swept between its creation and the lock: take another name
            fd = -1;
        }
    }
    UniqueFd file(fd);
    if (!file.valid()) {
        return posixError(openFailure, "Could not write", path);
    }
    const UniqueFd lockHolder(::dup(file.get()));

    int failure = 0;
    if (replacing && ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        failure = writeAll(file.get(), contents);
    }
    if (failure == 0 && ::fsync(file.get()) != 0) {
        failure = errno;
    }
    const int closeFailure = file.close();
    if (failure == 0) {
        failure = closeFailure;
    }
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return posixError(failure, "Could not write", path);
    }
    syncFolder(folder);
    return std::nullopt;
}

std::optional<Error> readWholeFile(const std::string& path, std::string& contents, std::size_t maxBytes) {
    contents.clear();
    // Non-blocking, so that opening a pipe does not wait for a writer; a
    // regular file reads the same either way.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        return posixError(errno, "Could not read", path);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        return posixError(errno, "Could not read", path);
    }
    if (S_ISDIR(st.st_mode)) {
        return posixError(EISDIR, "Could not read", path);
    }
    // A device or a pipe has no end to read to.
    if (!S_ISREG(st.st_mode)) {
        return posixError(EINVAL, "Could not read (not a regular file)", path);
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        return posixError(EFBIG, "Could not read", path);
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) {
            return std::nullopt;
        }
        if (n > 0 && contents.size() + static_cast<std::size_t>(n) > maxBytes) {
            contents.clear();  // it grew past the limit while it was read
            return posixError(EFBIG, "Could not read", path);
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
