#pragma once

// An HTTP server on 127.0.0.1 for tests and benchmarks, started by the
// constructor on an ephemeral port and stopped by the destructor.
//
// It serves the files of a temporary folder laid out like the maker's server
// ("adapter/..." and "lens/..."), removed again when the server goes. Paths
// are given without the leading "/" (for example "lens/FocusLimit_A001.png")
// and compared with the decoded request path; a path whose segments hold
// ".." never reaches the folder.
//
// Faults are set per path and stay until cleared:
//   respondWith   any status with any body (also empty), e.g. 206 or a 404 page
//   redirectTo    302 (or another 3xx) to another path of this server
//   redirectToUrl the same to any address (another server, another scheme)
//   stall         headers (and optionally a first part of the body), then
//                 silence until the hold time passes or the server stops
//   truncate      the full length announced, only a part sent, then the
//                 connection closed
//   throttle      the body in chunks with a pause between them
//   chunked       the body without a Content-Length (length unknown)
// A path with neither a file nor a fault answers 404 with an empty body.
//
// Every request is recorded with its raw target (as the client sent it, not
// decoded) so that tests can see exactly what was asked for.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnix::testsupport {

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const;
    std::string host() const { return "127.0.0.1"; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;
    // The served folder; "adapter" and "lens" exist from the start.
    const std::filesystem::path& root() const;

    // Writes a file below the served folder (folders are made as needed).
    void putFile(const std::string& path, std::string_view content);
    void putFile(const std::string& path, const std::vector<std::uint8_t>& content);

    void respondWith(const std::string& path, int status, std::string body,
                     std::string contentType = "text/plain");
    void redirectTo(const std::string& path, const std::string& targetPath, int status = 302);
    // `location` is sent as it stands, e.g. "ftp://127.0.0.1:2121/firmware.vxfw".
    void redirectToUrl(const std::string& path, const std::string& location, int status = 302);
    // Sends the headers announcing the file's length and `bytesFirst` bytes
    // of it, then holds the connection for `hold` (or until the server stops).
    void stall(const std::string& path, std::chrono::milliseconds hold, std::size_t bytesFirst = 0);
    // Holds the request for `hold` before any header is sent.
    void stallBeforeHeaders(const std::string& path, std::chrono::milliseconds hold);
    void truncate(const std::string& path, std::size_t bytesSent);
    void throttle(const std::string& path, std::size_t chunkSize, std::chrono::milliseconds pause);
    void chunked(const std::string& path);
    void clearFault(const std::string& path);

    // Raw request targets in the order received, e.g. "/lens/lensinfo_A%2FB.xml".
    std::vector<std::string> requestTargets() const;
    std::size_t requestCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnix::testsupport
