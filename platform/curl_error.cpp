/*
 * Turns a libcurl result code into an Error whose description is a sentence for the user, while
 * the code and the URL stay available as separate fields.
 */
#include "platform/curl_error.h"

#include <curl/curl.h>

#include <string>

namespace varnix::platform {
namespace {

// Texts a user can act on for the failures a download meets in practice.
std::string readableText(CURLcode code) {
    // Codes that look the same to a user share a sentence: a partial file and a failed send or
    // receive all read as a lost connection. The error's code field still tells them apart.
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "The URL is not valid.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "A server with the specified host name could not be found.";
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to the server.";
        case CURLE_OPERATION_TIMEDOUT:
            return "The request timed out.";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return "The network connection was lost.";
        case CURLE_GOT_NOTHING:
            return "The server returned no response.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "There were too many redirects.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return "A secure connection to the server could not be made.";
        case CURLE_WRITE_ERROR:
            return "The downloaded data could not be stored.";
        case CURLE_FILESIZE_EXCEEDED:
            return "The server sent more data than this download may hold.";
        case CURLE_OUT_OF_MEMORY:
            return "There was not enough memory for the download.";
        // Codes without a sentence here fall back to libcurl's own text for the code.
        default:
            return curl_easy_strerror(code);
    }
}

}  // namespace

Error transportError(int curlCode, std::string_view detail, std::string_view failingUrl) {
    Error error;
    error.domain = std::string(transportErrorDomain);
    error.code = curlCode;
    error.description = readableText(static_cast<CURLcode>(curlCode));
    // The detail follows in brackets: code 28 with detail "x" gives "The request timed out. (x)".
    // An empty detail adds nothing, not even the brackets.
    if (!detail.empty()) {
        error.description += " (";
        error.description += detail;
        error.description += ")";
    }
    error.failingUrl = std::string(failingUrl);
    return error;
}

}  // namespace varnix::platform
