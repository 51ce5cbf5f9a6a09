/*
 * Runs an HTTP server on the loopback address that serves files from its own temporary folder and
 * can misbehave for chosen paths. The constructor returns once the accept loop runs, so a test can
 * send requests at once. A GET request is logged, its path is looked up in the fault table, and
 * the answer is then built from the fault, the file on disk or both. Tests change that table while
 * server threads read it, so one mutex guards it together with the request log and the stop flag.
 * Handlers that are holding an answer back sleep on a condition variable, which the destructor
 * signals so that shutdown need not wait for them.
 */
#include "tests/support/http_test_server.h"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace varnix::testsupport {
namespace {

// The kinds respond and redirect need no served file; with the others a missing file still gives
// 404.
enum class FaultKind { respond, redirect, stall, stallBeforeHeaders, truncate, throttle, chunked };

// The meaning of some fields depends on the kind: bytes is the amount sent before a stall or cut,
// but the piece size for throttle, and hold is either the length of the stall or the pause between
// pieces.
struct Fault {
    FaultKind kind = FaultKind::respond;
    int status = 200;
    std::string body;
    std::string contentType;
    std::string target;
    std::chrono::milliseconds hold{0};
    std::size_t bytes = 0;
};

std::filesystem::path makeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnix-http-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place with a unique suffix, so it needs the string's
    // writable buffer.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create the served folder");
    }
    return pattern;
}

// Compares whole segments, so "a/../b" matches but "a..b" does not.
bool hasDotDotSegment(const std::string& path) {
    std::stringstream segments(path);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        if (segment == "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

// The mutex guards stopped, faults and targets. The root and port are set before the listener
// thread starts and do not change afterwards, so handlers read them without locking.
struct HttpTestServer::Impl {
    httplib::Server server;
    std::filesystem::path root;
    int port = -1;
    std::thread listener;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<std::string, Fault> faults;
    std::vector<std::string> targets;

    // Waits for `hold` or until the server stops; false when it stopped.
    bool holdFor(std::chrono::milliseconds hold) {
        std::unique_lock lock(mutex);
        // The wait releases the mutex, so other requests go on meanwhile. The predicate also
        // catches a stop that came before the wait began.
        return !stopping.wait_for(lock, hold, [this] { return stopped; });
    }

    std::optional<std::string> readServedFile(const std::string& path) const {
        if (path.empty() || hasDotDotSegment(path)) {
            return std::nullopt;
        }
        const auto file = root / path;
        std::error_code ec;
        // The error_code overload makes a failed lookup count as no file instead of throwing
        // inside a handler.
        if (!std::filesystem::is_regular_file(file, ec)) {
            return std::nullopt;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Streams the file from disk so that large files cost the server little memory.
    void serveFileStreaming(const std::string& path, httplib::Response& res, const std::string& type) const {
        std::error_code ec;
        const auto file = root / path;
        if (path.empty() || hasDotDotSegment(path) || !std::filesystem::is_regular_file(file, ec)) {
            res.status = 404;
            return;
        }
        const auto size = static_cast<std::size_t>(std::filesystem::file_size(file, ec));
        // The library keeps the provider and calls it after this function has returned, and it
        // needs a copyable callable, so the stream is held by a shared pointer.
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        res.status = 200;
        res.set_content_provider(size, type, [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            in->seekg(static_cast<std::streamoff>(offset));
            // Sends at most 64 KiB per call and is called again with a higher offset until the
            // announced size is reached: a 150000-byte file goes out as 65536, 65536 and 18928
            // bytes.
            in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            const auto got = in->gcount();
            if (got <= 0) {
                return false;
            }
            sink.write(buffer, static_cast<std::size_t>(got));
            return true;
        });
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        // Dropping the leading slash turns "/lens/a.png" into "lens/a.png", the form that putFile
        // and the fault table use. The log keeps the request target as it came, with any query.
        const std::string path = req.path.empty() ? std::string() : req.path.substr(1);
        std::optional<Fault> fault;
        {
            // The fault is copied so that the lock can be released here: holdFor takes the same
            // non-recursive mutex and would deadlock. The entry stays in the table and applies to
            // later requests until it is replaced or cleared.
            std::lock_guard lock(mutex);
            targets.push_back(req.target);
            if (auto it = faults.find(path); it != faults.end()) {
                fault = it->second;
            }
        }
        if (fault && fault->kind == FaultKind::respond) {
            res.status = fault->status;
            res.body = fault->body;
            res.set_header("Content-Type", fault->contentType);
            return;
        }
        if (fault && fault->kind == FaultKind::redirect) {
            res.status = fault->status;
            res.set_header("Location", fault->target);
            return;
        }
        if (fault && fault->kind == FaultKind::stallBeforeHeaders) {
            // When the hold runs its full time, the request goes on to the normal file answer
            // below.
            if (!holdFor(fault->hold)) {
                return;
            }
        }
        const std::string type = "application/octet-stream";
        if (!fault || fault->kind == FaultKind::stallBeforeHeaders) {
            serveFileStreaming(path, res, type);
            return;
        }
        const auto content = readServedFile(path);
        if (!content) {
            res.status = 404;
            return;
        }
        res.status = 200;
        // The providers run after this function returns, so they share ownership of the body and
        // capture their own copy of the fault.
        auto body = std::make_shared<const std::string>(*content);
        const Fault f = *fault;
        switch (f.kind) {
            case FaultKind::stall:
                // The headers announce the full size. With a 100-byte file and bytes 40, the first
                // call sends 40 and the next, at offset 40, waits and then returns false, which
                // drops the connection with 60 bytes missing. If bytes reaches the file size, the
                // body completes without a stall.
                res.set_content_provider(
                    body->size(), type,
                    [this, body, f](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        const std::size_t first = std::min(f.bytes, body->size());
                        if (offset < first) {
                            sink.write(body->data() + offset, first - offset);
                            return true;
                        }
                        holdFor(f.hold);
                        return false;
                    });
                break;
            case FaultKind::truncate:
                // Announces the full size as well, but breaks off without waiting, so the client
                // sees a body shorter than its Content-Length.
                res.set_content_provider(
                    body->size(), type,
                    [body, f](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        const std::size_t sent = std::min(f.bytes, body->size());
                        if (offset < sent) {
                            sink.write(body->data() + offset, sent - offset);
                            return true;
                        }
                        return false;
                    });
                break;
            case FaultKind::throttle:
                res.set_content_provider(
                    body->size(), type,
                    [this, body, f](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // The lower bound of 1 keeps a piece size of 0 from sending nothing for
                        // ever. A 10-byte file with size 4 goes out as 4, 4 and 2 bytes with two
                        // pauses, as none follows the last piece.
                        const std::size_t n = std::min({std::max<std::size_t>(f.bytes, 1), length,
                                                        body->size() - offset});
                        sink.write(body->data() + offset, n);
                        if (offset + n < body->size()) {
                            return holdFor(f.hold);
                        }
                        return true;
                    });
                break;
            case FaultKind::chunked:
                // No length is announced, so the client learns the end from the final chunk. A
                // 40000-byte file goes out as 16384, 16384 and 7232 bytes, and a further call at
                // offset 40000 ends it.
                res.set_chunked_content_provider(
                    type, [body](std::size_t offset, httplib::DataSink& sink) {
                        if (offset < body->size()) {
                            const std::size_t n = std::min<std::size_t>(16 * 1024, body->size() - offset);
                            sink.write(body->data() + offset, n);
                        } else {
                            sink.done();
                        }
                        return true;
                    });
                break;
            default:
                res.set_content(*content, type.c_str());
                break;
        }
    }

    void setFault(const std::string& path, Fault fault) {
        std::lock_guard lock(mutex);
        faults[path] = std::move(fault);
    }
};

HttpTestServer::HttpTestServer() : impl_(std::make_unique<Impl>()) {
    impl_->root = makeTemporaryFolder();
    std::filesystem::create_directories(impl_->root / "adapter");
    std::filesystem::create_directories(impl_->root / "lens");
    // One request per connection: nothing lingers in keep-alive when the server stops.
    impl_->server.set_keep_alive_max_count(1);
    impl_->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    });
    // Binding before the thread starts makes the port number known to the constructor, and letting
    // the system pick a free port keeps parallel test runs from colliding.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) {
        // The destructor does not run when a constructor throws, so the folder has to be removed
        // here.
        std::filesystem::remove_all(impl_->root);
        throw std::runtime_error("cannot bind the loopback server");
    }
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    // A stop before the accept loop runs would be lost and the loop would never end.
    while (!impl_->server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The flag is set under the mutex so that a handler about to wait cannot miss it, and the waiters
// are woken before the join, which would otherwise last as long as their holds. The folder goes
// last, once the listener has ended, and the error_code keeps a failed removal from throwing out
// of the destructor.
HttpTestServer::~HttpTestServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopped = true;
    }
    impl_->stopping.notify_all();
    impl_->server.stop();
    if (impl_->listener.joinable()) {
        impl_->listener.join();
    }
    std::error_code ec;
    std::filesystem::remove_all(impl_->root, ec);
}

int HttpTestServer::port() const { return impl_->port; }

std::string HttpTestServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

const std::filesystem::path& HttpTestServer::root() const { return impl_->root; }

// Creates missing parent folders and replaces an existing file. Files are read anew for each
// request, so new content shows from the next one on.
void HttpTestServer::putFile(const std::string& path, std::string_view content) {
    const auto file = impl_->root / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void HttpTestServer::putFile(const std::string& path, const std::vector<std::uint8_t>& content) {
    putFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

void HttpTestServer::respondWith(const std::string& path, int status, std::string body,
                                 std::string contentType) {
    Fault f;
    f.kind = FaultKind::respond;
    f.status = status;
    f.body = std::move(body);
    f.contentType = std::move(contentType);
    impl_->setFault(path, std::move(f));
}

// The added slash makes the Location an absolute path, which the client resolves against this same
// server.
void HttpTestServer::redirectTo(const std::string& path, const std::string& targetPath, int status) {
    redirectToUrl(path, "/" + targetPath, status);
}

// The location is sent exactly as given, so it may also name another host or port.
void HttpTestServer::redirectToUrl(const std::string& path, const std::string& location, int status) {
    Fault f;
    f.kind = FaultKind::redirect;
    f.status = status;
    f.target = location;
    impl_->setFault(path, std::move(f));
}

// With bytesFirst 0 the client gets the headers and then nothing until the hold ends.
void HttpTestServer::stall(const std::string& path, std::chrono::milliseconds hold, std::size_t bytesFirst) {
    Fault f;
    f.kind = FaultKind::stall;
    f.hold = hold;
    f.bytes = bytesFirst;
    impl_->setFault(path, std::move(f));
}

void HttpTestServer::stallBeforeHeaders(const std::string& path, std::chrono::milliseconds hold) {
    Fault f;
    f.kind = FaultKind::stallBeforeHeaders;
    f.hold = hold;
    impl_->setFault(path, std::move(f));
}

void HttpTestServer::truncate(const std::string& path, std::size_t bytesSent) {
    Fault f;
    f.kind = FaultKind::truncate;
    f.bytes = bytesSent;
    impl_->setFault(path, std::move(f));
}

void HttpTestServer::throttle(const std::string& path, std::size_t chunkSize, std::chrono::milliseconds pause) {
    Fault f;
    f.kind = FaultKind::throttle;
    f.bytes = chunkSize;
    f.hold = pause;
    impl_->setFault(path, std::move(f));
}

void HttpTestServer::chunked(const std::string& path) {
    Fault f;
    f.kind = FaultKind::chunked;
    impl_->setFault(path, std::move(f));
}

// The path is served from its file again; clearing a path without a fault does nothing.
void HttpTestServer::clearFault(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.erase(path);
}

// Returns a copy, so the caller can go through it while further requests are being logged.
std::vector<std::string> HttpTestServer::requestTargets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->targets;
}

// Requests are counted on arrival, so those still being held and those answered with an error are
// included.
std::size_t HttpTestServer::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->targets.size();
}

}  // namespace varnix::testsupport
