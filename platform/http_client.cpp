#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/curl_error.h"
#include "platform/thread_set.h"

namespace varnix::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Longest single wait of a transfer loop, so that a stop request is seen soon.
constexpr std::chrono::milliseconds pollSlice{50};
constexpr long maximumRedirects = 16;
// The only schemes a request or a redirect may use: libcurl would otherwise
// follow a redirect to ftp:// and hand that file on as the download.
constexpr const char* allowedSchemes = "http,https";
// Most memory set aside in advance for an announced body without a ceiling:
// the length comes from the server and must not decide alone how much is allocated.
constexpr std::int64_t largestReservation = 16 * 1024 * 1024;
// libcurl's receive buffer: large pieces mean few calls per body, as the
// curl command line does it.
constexpr long receiveBufferBytes = 512 * 1024;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Keeps the easy handle in the multi handle for as long as it lives.
class MultiMembership {
public:
    MultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    }
    ~MultiMembership() {
        if (added_) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    MultiMembership(const MultiMembership&) = delete;
    MultiMembership& operator=(const MultiMembership&) = delete;
    bool added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_ = false;
};

// What one transfer keeps while libcurl calls back into it.
struct TransferState {
    CURL* easy = nullptr;
    HttpTransferHandlers* handlers = nullptr;
    std::vector<std::uint8_t> body;
    Clock::time_point lastActivity = Clock::now();
    std::int64_t received = 0;
    std::int64_t expected = -1;
    bool expectedKnown = false;
    std::optional<std::int64_t> ceiling;
    bool overCeiling = false;

    // What the body holds so far goes at once: a failed transfer keeps nothing.
    void releaseBody() { std::vector<std::uint8_t>().swap(body); }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const std::size_t bytes = size * count;
    state.lastActivity = Clock::now();
    // A new status line starts a new response (after a redirect): count its body afresh.
    if (bytes >= 5 && std::equal(data, data + 5, "HTTP/")) {
        state.received = 0;
        state.expected = -1;
        state.expectedKnown = false;
        state.releaseBody();
    }
    return bytes;
}

// Keeps the body; false when it cannot be kept. No exception may cross libcurl's frames.
bool storeBody(TransferState& state, const char* data, std::size_t bytes) noexcept {
    try {
        // The whole announced body at once (within the ceiling), so that it is
        // appended in place and never moved while it grows.
        if (state.body.capacity() == 0 && state.expected > 0) {
            const std::int64_t limit = state.ceiling.value_or(largestReservation);
            state.body.reserve(static_cast<std::size_t>(std::min(state.expected, limit)));
        }
        const auto* bytesIn = reinterpret_cast<const std::uint8_t*>(data);
        state.body.insert(state.body.end(), bytesIn, bytesIn + bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const std::size_t bytes = size * count;
    state.lastActivity = Clock::now();
    if (!state.expectedKnown) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(state.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
            state.expected = length;
        }
        state.expectedKnown = true;
    }
    // The announced length is refused by libcurl already; this catches a body
    // that grows beyond it, or beyond a ceiling without any announcement.
    if (state.ceiling && (state.expected > *state.ceiling ||
                          state.received + static_cast<std::int64_t>(bytes) > *state.ceiling)) {
        state.overCeiling = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!storeBody(state, data, bytes)) {
        return CURL_WRITEFUNC_ERROR;
    }
    state.received += static_cast<std::int64_t>(bytes);
    if (state.handlers->progress) {
        state.handlers->progress(state.received, state.expected);
    }
    return bytes;
}

std::string effectiveUrl(CURL* easy, const std::string& fallback) {
    char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
        return url;
    }
    return fallback;
}

void finish(HttpTransferHandlers& handlers, HttpResult&& result) {
    if (handlers.finished) {
        handlers.finished(std::move(result));
    }
}

void finishWithError(HttpTransferHandlers& handlers, Error error) {
    HttpResult result;
    result.error = std::move(error);
    finish(handlers, std::move(result));
}

// Points the handle at the request and at `state`; libcurl writes its own
// description of a failure into `detail` (CURL_ERROR_SIZE bytes).
void setUpHandle(CURL* e, const HttpRequest& request, TransferState& state, char* detail) {
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, allowedSchemes);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, allowedSchemes);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, maximumRedirects);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    if (request.bodyCeiling) {
        // Refuses an announced length beyond the ceiling before any of the body arrives.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.bodyCeiling));
    }
}

// How a transfer ended: libcurl's code, and our own description when the
// ending was ours (the idle time-out, the ceiling) rather than libcurl's.
struct TransferOutcome {
    CURLcode code = CURLE_OK;
    std::string ownDetail;
};

// Runs the transfer until it ends or stays idle too long; none when the
// process is ending (nobody is left to receive a report).
std::optional<TransferOutcome> perform(CURLM* multi, const HttpRequest& request, const TransferState& state,
                                       const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load()) {
            return std::nullopt;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            return TransferOutcome{CURLE_FAILED_INIT, {}};
        }
        if (running == 0) {
            std::optional<CURLcode> done;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    done = message->data.result;
                }
            }
            return TransferOutcome{done.value_or(CURLE_FAILED_INIT), {}};
        }
        const auto idleFor = Clock::now() - state.lastActivity;
        if (idleFor >= request.idleTimeout) {
            return TransferOutcome{CURLE_OPERATION_TIMEDOUT,
                                   "no data for " + std::to_string(request.idleTimeout.count()) + " ms"};
        }
        const auto untilIdle = std::chrono::ceil<std::chrono::milliseconds>(request.idleTimeout - idleFor);
        const auto wait = std::clamp(untilIdle, std::chrono::milliseconds{1}, pollSlice);
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

// The result to report: the response with its body, or the error (the body
// released). A body cut off at the ceiling is reported as too large.
HttpResult collectResult(CURL* e, const HttpRequest& request, TransferState& state, TransferOutcome outcome,
                         const char* detail) {
    const std::string url = effectiveUrl(e, request.url);
    if (state.overCeiling) {
        outcome.code = CURLE_FILESIZE_EXCEEDED;
        outcome.ownDetail = "more than " + std::to_string(*request.bodyCeiling) + " bytes";
    }
    HttpResult result;
    if (outcome.code != CURLE_OK) {
        state.releaseBody();
        result.error = transportError(outcome.code, outcome.ownDetail.empty() ? detail : outcome.ownDetail, url);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    result.response = HttpResponse{status};
    result.body = std::move(state.body);
    return result;
}

void runTransfer(const HttpRequest& request, HttpTransferHandlers& handlers, const std::atomic<bool>& stop) {
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        finishWithError(handlers, transportError(CURLE_FAILED_INIT, "", request.url));
        return;
    }
    TransferState state;
    state.easy = easy.get();
    state.handlers = &handlers;
    state.ceiling = request.bodyCeiling;
    char detail[CURL_ERROR_SIZE] = {};
    setUpHandle(easy.get(), request, state, detail);

    MultiMembership membership(multi.get(), easy.get());
    if (!membership.added()) {
        finishWithError(handlers, transportError(CURLE_FAILED_INIT, "", request.url));
        return;
    }
    const auto outcome = perform(multi.get(), request, state, stop);
    if (!outcome) {
        return;
    }
    finish(handlers, collectResult(easy.get(), request, state, *outcome, detail));
}

// The thread of every transfer. At process end running ones are told to stop
// and joined; a transfer started while the process ends is dropped.
ThreadSet& transferThreads() {
    static ThreadSet threads(ThreadSet::AtEnd::joinRunning);
    return threads;
}

}  // namespace

void startHttpTransfer(HttpRequest request, HttpTransferHandlers handlers) {
    initialiseCurlOnce();
    ThreadSet& threads = transferThreads();
    // Captures the set's stop flag: the set outlives every thread it runs.
    threads.start([&stop = threads.endRequested(), request = std::move(request),
                   handlers = std::move(handlers)]() mutable { runTransfer(request, handlers, stop); });
}

bool waitForHttpTransfers(std::chrono::milliseconds limit) { return transferThreads().waitIdle(limit); }

}  // namespace varnix::platform
