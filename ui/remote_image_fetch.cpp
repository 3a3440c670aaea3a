/*
 * Downloads a remote picture over http or https and gives back its bytes, with an empty string
 * standing for a refused address or a failed request. The first request and each redirect pass
 * through the same steps: scheme, parsed address, host name, resolved addresses, and then a
 * connection to an address that passed. The resolver a test can install is state shared by the
 * download threads, so it is read and replaced under one mutex.
 */
#include "ui/remote_image_fetch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "core/error.h"
#include "core/text.h"
#include "net/http_client.h"
#include "net/url.h"

namespace kivo {

namespace {

std::mutex resolverLock;
// Use the reference only while holding resolverLock. The object is never deleted, so a detached
// pool thread can still reach it while the program exits.
HostResolver& testResolver() {
    static HostResolver* resolver = new HostResolver;
    return *resolver;
}

// The host's addresses; `loopbackAllowed` is set when a test's resolver answered, whose servers live on
// 127.0.0.1.
std::vector<std::string> resolveHost(const std::string& host, bool& loopbackAllowed) {
    {
        // A test's resolver runs with the lock held, so its lookups go one at a time and it must
        // not call setRemoteImageResolver, which would wait on the same mutex. The system lookup
        // below starts after the lock is released, so a slow name does not hold up other threads.
        std::lock_guard<std::mutex> guard(resolverLock);
        loopbackAllowed = static_cast<bool>(testResolver());
        if (loopbackAllowed) return testResolver()(host);
    }
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo can list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // A failed lookup gives an empty list, which fetchRemoteImage treats as a refusal.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ai_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        else if (a->ai_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, text, sizeof text);
        else
            text[0] = '\0';  // any other family: an empty address, which no check passes
        out.emplace_back(text);
    }
    freeaddrinfo(list);
    return out;
}

// Names that stand for this machine or the local network whatever they resolve to.
bool isLocalName(std::string host) {
    // Lower case and no trailing dots, so "LocalHost." is recognised like "localhost".
    host = lower(host);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host == "localhost") return true;
    // The leading dot makes a suffix match whole labels only: "printer.local" is local, "mylocal"
    // is not.
    for (std::string_view suffix : {".localhost", ".local", ".internal", ".lan"})
        if (host.size() > suffix.size() &&
            host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

bool zeroBytes(const unsigned char* a, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i]) return false;
    return true;
}

constexpr const char* kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Kivo";

// The IPv4 ranges of this machine, private networks, shared address space, multicast and the reserved.
bool isBlockedIPv4(const unsigned char* a) {
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
           (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 100 && a[1] >= 64 && a[1] <= 127) || a[0] >= 224 ||
           (a[0] == 198 && (a[1] == 18 || a[1] == 19)) ||  // benchmarking
           (a[0] == 192 && a[1] == 0 && a[2] == 0);        // protocol assignments
}

}  // namespace

bool isPublicAddress(std::string_view address) {
    // inet_pton needs a terminated string, which a string_view does not promise. Text that is
    // neither IPv4 nor IPv6, the empty string included, counts as not public.
    std::string text(address);
    unsigned char a[16];
    if (inet_pton(AF_INET, text.c_str(), a) == 1) return !isBlockedIPv4(a);
    if (inet_pton(AF_INET6, text.c_str(), a) != 1) return false;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(a, kMapped, 12) == 0) return !isBlockedIPv4(a + 12);
    if (zeroBytes(a, 12)) return false;                              // ::, ::1 and IPv4-compatible ::a.b.c.d
    if (std::memcmp(a, kNat64, 12) == 0) return false;               // NAT64 reaches any IPv4 address
    if (a[0] == 0x20 && a[1] == 0x02) return !isBlockedIPv4(a + 2);  // 6to4 carries an IPv4 address
    if ((a[0] & 0xFE) == 0xFC) return false;                         // unique local
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;         // link-local
    if (a[0] == 0xFF) return false;                                  // multicast
    return true;
}

void setRemoteImageResolver(HostResolver resolver) {
    std::lock_guard<std::mutex> guard(resolverLock);
    // An empty resolver brings the system lookup back, because resolveHost tests whether one is
    // set.
    testResolver() = std::move(resolver);
}

std::string fetchRemoteImage(const std::string& start) {
    std::string url = start;
    bool wasHttps = false;
    // The count covers the first request as well as the redirects, and wasHttps carries over from
    // one turn to the next: http may move up to https, but not back.
    for (int request = 0; request < kRemoteImageRequests; ++request) {
        bool https = istartsWith(url, "https://");
        if (!https && !istartsWith(url, "http://")) return "";
        if (wasHttps && !https) return "";  // never from https down to http
        wasHttps = https;
        // The request goes without the fragment; an address with credentials in it is refused by parseUrl.
        std::string target = url.substr(0, url.find('#'));
        Url parsed;
        try {
            parsed = parseUrl(target);
        } catch (const Error&) {
            return "";
        }
        if (parsed.host.size() > 255 || parsed.path.size() > 8190) return "";
        if (isLocalName(parsed.host)) return "";
        std::string host = dialHost(parsed);
        bool loopbackAllowed = false;
        std::vector<std::string> addresses = resolveHost(host, loopbackAllowed);
        if (addresses.empty()) return "";
        for (const std::string& address : addresses)
            if (!isPublicAddress(address) && !(loopbackAllowed && address == "127.0.0.1")) return "";
        HttpOptions options;
        options.address = addresses.front();  // exactly the address that was checked
        options.bodyLimit = kRemoteImageLimit;
        options.userAgent = kUserAgent;
        options.accept = "image/*,*/*;q=0.5";
        HttpResponse response;
        try {
            response = httpRequest(target, "GET", "", {}, kRemoteImageTimeoutSec, options);
        } catch (const Error&) {
            return "";
        }
        int status = response.status;
        if (isRedirect(status)) {
            if (response.location.empty() || response.location.size() > 4095) return "";
            // A relative location is resolved against the current address; the result is then
            // checked from the top of the loop like a new one.
            url = resolveUrl(url, response.location);
            continue;
        }
        if (status >= 200 && status <= 299) return std::move(response.body);
        return "";
    }
    // Reached when the last permitted request was itself answered with a redirect.
    return "";
}

}  // namespace kivo
