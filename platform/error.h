#pragma once

#include <string>

namespace varnix::platform {

// The error object handed back by downloads and file access: what failed
// (domain), a code within that domain, a readable text and, for transfers,
// the URL that failed.
struct Error {
    std::string domain;
    int code = 0;
    std::string description;
    std::string failingUrl;
};

}  // namespace varnix::platform
