// A value: what a caller adds to one alert's own words.
#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace varnix {

// A line of the caller's under the alert's message (the reason), and, where the
// caller knows the cause better than the alert's own words do, a title and a
// message in their place. A reason alone converts to it, so a caller that has
// only a reason passes that.
struct AlertDetail {
    // Implicit on purpose: a reason, or none, stands for the whole detail.
    AlertDetail() = default;
    AlertDetail(std::nullopt_t) {}
    AlertDetail(std::optional<QString> reasonLine) : reason(std::move(reasonLine)) {}
    AlertDetail(QString reasonLine) : reason(std::move(reasonLine)) {}

    std::optional<QString> title;    // in place of the alert's bold first line
    std::optional<QString> message;  // in place of the alert's message (its own reason line stays)
    std::optional<QString> reason;   // after the message and the alert's reason line
};

}  // namespace varnix
