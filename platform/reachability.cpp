/*
 * Judges a host reachable when its name resolves and the local system has a route to at least one
 * of its addresses. The name is checked first, then resolved, and the addresses are tried in order
 * until one connects. No answer from the host itself is awaited, so true does not prove that it is
 * up.
 */
#include "platform/reachability.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "platform/unique_fd.h"

namespace varnix::platform {
namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// RFC 6761: names under "invalid" are answered negatively without asking anyone.
bool isReservedInvalidName(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    constexpr std::string_view label = "invalid";
    if (host.size() < label.size()) {
        return false;
    }
    const auto tail = host.substr(host.size() - label.size());
    const bool tailMatches = std::equal(tail.begin(), tail.end(), label.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    // A longer name needs a dot right before the label: "a.invalid" matches, "notinvalid" does
    // not.
    return tailMatches && (host.size() == label.size() || host[host.size() - label.size() - 1] == '.');
}

// A connected UDP socket only asks the routing table; no packet leaves.
bool hasRouteTo(const addrinfo& address) {
    UniqueFd socket(::socket(address.ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return false;
    }
    return ::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0;
}

}  // namespace

bool isHostReachable(const std::string& host) {
    // c_str() would end at an embedded NUL, so a shorter, different name would be looked up.
    if (host.empty() || host.find('\0') != std::string::npos || isReservedInvalidName(host)) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "80", &hints, &found) != 0 || !found) {
        return false;
    }
    AddressList addresses(found);
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        if (hasRouteTo(*a)) {
            return true;
        }
    }
    return false;
}

}  // namespace varnix::platform
