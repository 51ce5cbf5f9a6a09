#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace varnix::platform {

struct HttpRequest {
    std::string url;
    // Longest wait for further data (also bounds name resolution and connecting).
    std::chrono::milliseconds idleTimeout{5000};
    // Longest whole transfer.
    std::chrono::milliseconds totalTimeout{60000};
    // Most body bytes the transfer accepts. A body announced (Content-Length)
    // or arriving beyond it ends the transfer with a transport error of code
    // CURLE_FILESIZE_EXCEEDED, nothing of the body handed on. None: no ceiling.
    std::optional<std::int64_t> bodyCeiling;
};

// What the answering server said. Where a redirect led is left out on purpose:
// a download is what its request asked for, wherever it was answered.
struct HttpResponse {
    long statusCode = 0;
};

struct HttpResult {
    // Present when the server answered and no transport error followed.
    std::optional<HttpResponse> response;
    // The body, collected in memory as it arrives (appended in place, room
    // for the announced length taken at once); empty with an error.
    std::vector<std::uint8_t> body;
    // A transport failure (domain transportErrorDomain) or a failure to keep the body.
    std::optional<Error> error;
};

// Called on the transfer's own thread, one after another.
struct HttpTransferHandlers {
    // Bytes of the body received so far and the length the server announced
    // (-1 when it announced none). Called after every piece of the body.
    std::function<void(std::int64_t received, std::int64_t expected)> progress;
    // Exactly once per transfer, last.
    std::function<void(HttpResult&& result)> finished;
};

// Starts one GET transfer on a thread of its own and returns at once. No
// cache is used, redirects are followed; the request and every redirect must
// be http or https, anything else ends the transfer with libcurl's
// unsupported-protocol error before a connection is made. Transfers are independent of each
// other; still running at process end, they are stopped without a report,
// and one started while the process ends is dropped the same way.
void startHttpTransfer(HttpRequest request, HttpTransferHandlers handlers);

// Waits until no transfer is running (tests, benchmarks); false when the time ran out.
bool waitForHttpTransfers(std::chrono::milliseconds limit);

}  // namespace varnix::platform
