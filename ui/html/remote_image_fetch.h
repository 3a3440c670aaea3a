#pragma once
// Downloading one remote picture of a mail, under a policy that keeps the download away from the user's
// own machine and network: every host (the first and every redirect's) must resolve to public addresses
// only, and the connection goes to exactly the address that was checked, on the web's ports (80, 443) or
// an unprivileged one (above 1023). No cookies, no referrer, at most four redirects, never from https to
// http, 8 MiB at most, 15 s for each wait and 30 s for the whole download, redirects and name look-ups
// included.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/deadline.h"

namespace kivo {

inline constexpr size_t kRemoteImageLimit = 8388608;
inline constexpr int kRemoteImageTimeoutSec = 15;
inline constexpr int kRemoteImageRequests = 5;
inline constexpr int kRemoteImageDeadlineSec = 30;

// The body of a successful download; empty on every failure. The whole download ends by `deadline`
// (kRemoteImageDeadlineSec from now when none is given), and as soon as `alive` (when given) is
// stopped (stopWaits, net/wait_while_alive.h).
std::string fetchRemoteImage(const std::string& url, Deadline deadline = kNoDeadline,
                             const std::atomic<bool>* alive = nullptr);

// Whether an address, IPv4 or IPv6 as text, may be fetched from.
bool isPublicAddress(std::string_view address);
// Whether a picture may be fetched from a port: 80, 443, or one above 1023.
bool isRemoteImagePort(int port);

// Tests: resolves names instead of the system's resolver (numeric addresses as text); empty restores the
// system's. Calls to it never overlap. While one is set, the address 127.0.0.1 (where test
// servers listen) passes the check; every other private address is still refused.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;
void setRemoteImageResolver(HostResolver resolver);

}  // namespace kivo
