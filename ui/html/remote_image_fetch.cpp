#include "ui/html/remote_image_fetch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "core/error.h"
#include "core/text.h"
#include "net/conn.h"
#include "net/http_client.h"
#include "net/url.h"

namespace kivo {

namespace {

std::mutex resolverLock;
HostResolver& testResolver() {
    static HostResolver* resolver = new HostResolver;
    return *resolver;
}

std::string socketAddressText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;  // any other family: empty, which no check passes
}

// The system resolver's answer within the limit: the look-up runs in the background and is abandoned
// (cancelled when it can be) at the deadline or once `alive` is false.
std::vector<std::string> systemResolve(const std::string& host, Deadline deadline,
                                       const std::atomic<bool>* alive) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // glibc's resolver thread keeps using the request until it is done: it lives on the heap, and a
    // request given up while still running is left to it (freed only when it has finished).
    struct Request {
        std::string name;
        addrinfo hints;
        gaicb cb{};
    };
    auto* request = new Request{host, hints};
    request->cb.ar_name = request->name.c_str();
    request->cb.ar_request = &request->hints;
    gaicb* list[1] = {&request->cb};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        delete request;
        return out;
    }
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (gai_error(&request->cb) != EAI_INPROGRESS) break;
        Clock::time_point now = Clock::now();
        if (now >= deadline || (alive && !alive->load())) {
            if (gai_cancel(&request->cb) == EAI_CANCELED) {
                delete request;
            } else {
                // Still running: a detached waiter frees it once the resolver is done with it.
                std::thread([request] {
                    const gaicb* wait[1] = {&request->cb};
                    while (gai_error(&request->cb) == EAI_INPROGRESS) gai_suspend(wait, 1, nullptr);
                    if (request->cb.ar_result) freeaddrinfo(request->cb.ar_result);
                    delete request;
                }).detach();
            }
            return out;
        }
        auto step = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(100));
        timespec pause{};
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
        pause.tv_sec = ns / 1000000000;
        pause.tv_nsec = ns % 1000000000;
        const gaicb* wait[1] = {&request->cb};
        gai_suspend(wait, 1, &pause);
    }
    if (gai_error(&request->cb) == 0) {
        for (addrinfo* a = request->cb.ar_result; a; a = a->ai_next)
            out.push_back(socketAddressText(a->ai_addr));
        freeaddrinfo(request->cb.ar_result);
    }
    delete request;
    return out;
}

// The host's addresses; `loopbackAllowed` is set when a test's resolver answered, whose servers live on
// 127.0.0.1.
std::vector<std::string> resolveHost(const std::string& host, Deadline deadline,
                                     const std::atomic<bool>* alive, bool& loopbackAllowed) {
    {
        std::lock_guard<std::mutex> guard(resolverLock);
        loopbackAllowed = static_cast<bool>(testResolver());
        if (loopbackAllowed) return testResolver()(host);
    }
    return systemResolve(host, deadline, alive);
}

// Names that stand for this machine or the local network whatever they resolve to.
bool isLocalName(std::string host) {
    host = lower(host);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (host == "localhost") return true;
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
    std::string text(address);
    unsigned char a[16];
    if (inet_pton(AF_INET, text.c_str(), a) == 1) return !isBlockedIPv4(a);
    if (inet_pton(AF_INET6, text.c_str(), a) != 1) return false;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char kTranslated[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    static const unsigned char kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    static const unsigned char kLocalNat64[6] = {0, 0x64, 0xFF, 0x9B, 0, 0x01};
    if (std::memcmp(a, kMapped, 12) == 0) return !isBlockedIPv4(a + 12);
    if (zeroBytes(a, 12)) return false;                              // ::, ::1 and IPv4-compatible ::a.b.c.d
    if (std::memcmp(a, kTranslated, 12) == 0) return false;          // IPv4-translated ::ffff:0:a.b.c.d
    if (std::memcmp(a, kNat64, 12) == 0) return false;               // NAT64 reaches any IPv4 address
    if (std::memcmp(a, kLocalNat64, 6) == 0) return false;           // local-use NAT64, 64:ff9b:1::/48
    if (a[0] == 0x20 && a[1] == 0x02) return !isBlockedIPv4(a + 2);  // 6to4 carries an IPv4 address
    if ((a[0] & 0xFE) == 0xFC) return false;                         // unique local
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;         // link-local
    if (a[0] == 0xFF) return false;                                  // multicast
    return true;
}

bool isRemoteImagePort(int port) {
    return port == 80 || port == 443 || (port > 1023 && port <= 65535);
}

void setRemoteImageResolver(HostResolver resolver) {
    std::lock_guard<std::mutex> guard(resolverLock);
    testResolver() = std::move(resolver);
}

std::string fetchRemoteImage(const std::string& start, Deadline deadline, const std::atomic<bool>* alive) {
    if (deadline == kNoDeadline) deadline = deadlineIn(kRemoteImageDeadlineSec);
    // Every wait of the download, on any connection, gives up once the document it is for is gone.
    WaitWhileAlive scope(alive);
    std::string url = start;
    bool wasHttps = false;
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
        if (isLocalName(parsed.host) || !isRemoteImagePort(parsed.port)) return "";
        std::string host = dialHost(parsed);
        bool loopbackAllowed = false;
        std::vector<std::string> addresses = resolveHost(host, deadline, alive, loopbackAllowed);
        if (addresses.empty()) return "";
        for (const std::string& address : addresses)
            if (!isPublicAddress(address) && !(loopbackAllowed && address == "127.0.0.1")) return "";
        HttpOptions options;
        options.address = addresses.front();  // exactly the address that was checked
        options.bodyLimit = kRemoteImageLimit;
        options.userAgent = kUserAgent;
        options.accept = "image/*,*/*;q=0.5";
        auto left =
            std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return "";
        options.deadlineSec = static_cast<int>(std::min<long long>(left, kRemoteImageDeadlineSec));
        HttpResponse response;
        try {
            response = httpRequest(target, "GET", "", {}, kRemoteImageTimeoutSec, options);
        } catch (const Error&) {
            return "";
        }
        int status = response.status;
        if (isRedirect(status)) {
            if (response.location.empty() || response.location.size() > 4095) return "";
            url = resolveUrl(url, response.location);
            continue;
        }
        if (status >= 200 && status <= 299) return std::move(response.body);
        return "";
    }
    return "";
}

}  // namespace kivo
