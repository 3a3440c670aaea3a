#pragma once
// The program's own HTTP/1.1 client: one request on a fresh connection, closed afterwards. Redirects are
// handed back, never followed; the whole body is read into memory under kHttpBodyLimit. https is always
// checked against the system's trusted roots.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kivo {

struct HttpResponse {
    int status = 0;           // 0 when the status line's code is not all digits
    std::string body;         // after chunked decoding; empty when there is none
    std::string location;     // the Location header, trimmed
    std::string contentType;  // the Content-Type header, trimmed
};

// The statuses that send the client to the Location header.
constexpr bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Extra request headers, written in this order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The largest body accepted, whichever way its length is given: also the memory bound of one response.
inline constexpr size_t kHttpBodyLimit = 209715200;

// What a caller other than the Kivo server link may change about one exchange.
struct HttpOptions {
    // A numeric address to connect to instead of resolving the URL's host (the Host header, SNI and the
    // certificate check keep the name): lets a caller connect to exactly the address it has checked.
    std::string address;
    size_t bodyLimit = kHttpBodyLimit;  // "Response too large" past it, before reading that much
    std::string userAgent;              // empty: "Kivo/" and the version
    std::string accept = "application/json";
    // The whole exchange, name lookup included, is over within this many seconds; 0: four times the
    // time-out of one wait (none when that is negative). A server that dribbles its answer byte by byte
    // cannot hold the caller longer.
    int deadlineSec = 0;
};

// How many single waits the whole exchange may take by default.
inline constexpr int kHttpDeadlineWaits = 4;

// One exchange. Interim answers (1xx other than 101) are read past. Returns the final response whatever its
// status. Raises LinkError only: "Can't reach the server (" + reason + ")", transient, for every network or
// protocol failure, the deadline included; a refusal, not transient, for an address or header holding a
// line break.
HttpResponse httpRequest(const std::string& url, const std::string& method, const std::string& body,
                         const HttpHeaders& headers, int timeoutSec, const HttpOptions& options = {});

}  // namespace kivo
