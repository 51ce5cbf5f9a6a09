#pragma once

#include <string>

namespace varnix::platform {

// Whether `host` (a name or a numeric address) can be reached without setting
// up a connection first: the name resolves and the system has a route to one
// of its addresses. Nothing is sent to the host; a DNS query may be made to
// resolve the name. Names under the reserved ".invalid" domain never resolve.
// Blocks the caller while the name is resolved.
bool isHostReachable(const std::string& host);

}  // namespace varnix::platform
