/*
 * Carries out one HTTP/1.1 exchange on a connection of its own. httpRequest parses the URL,
 * refuses line breaks, sends head and body together and has readResponse take the answer apart.
 * The readers share only the connection's read position, so status line, headers and body must be
 * read in that order. They report bad answers as plain Error, which httpRequest turns into a
 * transient LinkError.
 */
#include "net/http_client.h"

#include <algorithm>
#include <climits>

#include "core/ascii.h"
#include "core/error.h"
#include "core/text.h"
#include "core/version.h"
#include "net/conn.h"
#include "net/url.h"

namespace kivo {

namespace {

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A request line or header that could carry a line break would let the caller's data write headers of
// its own (or a second request): refuse it before anything is sent.
void refuseLineBreaks(const Url& url, const std::string& method, const HttpHeaders& headers) {
    if (hasLineBreak(url.path) || hasLineBreak(url.host) || hasLineBreak(method))
        throw LinkError("That web address holds a line break", 0, false, false);
    for (const auto& [name, value] : headers) {
        if (hasLineBreak(name) || hasLineBreak(value))
            throw LinkError("The request header " + trim(name) + " holds a line break", 0, false, false);
    }
}

// Pastes the path, host, header names and values in unescaped, so refuseLineBreaks and the check
// of the options must have run first.
std::string requestHead(const Url& url, const std::string& method, size_t bodySize,
                        const HttpHeaders& headers, const HttpOptions& options) {
    std::string head = method + " " + url.path + " HTTP/1.1\r\nHost: " + url.host;
    // The port is named only when it differs from the scheme's default: https on 8443 gives "Host:
    // name:8443", https on 443 just the name.
    if (url.port != (url.tls ? 443 : 80)) head += ':' + std::to_string(url.port);
    head += "\r\nUser-Agent: ";
    head += options.userAgent.empty() ? std::string("Kivo/") + kVersion : options.userAgent;
    // Asking the server to close is what lets readResponse read a body of undeclared length up to
    // the end of the stream.
    head += "\r\nAccept: " + options.accept + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    // Written even for an empty body, so that a POST without one says 0 and the server does not
    // wait for data.
    if (method != "GET") head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    head += "\r\n";
    return head;
}

// A chunk size: hexadecimal digits only, at most 16 of them, so it always fits.
uint64_t chunkSize(std::string_view text) {
    if (text.empty()) return 0;
    if (text.size() > 16) throw Error("Bad chunk size");
    uint64_t size = 0;
    for (char c : text) {
        int digit = hexDigitValue(c);
        if (digit < 0) throw Error("Bad chunk size");
        // "1a" gives 1, then 1 * 16 + 10 = 26.
        size = size * 16 + uint64_t(digit);
    }
    return size;
}

std::string readChunkedBody(Conn& conn, size_t limit) {
    std::string body;
    for (;;) {
        std::string line = trim(conn.readLine());
        if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);  // extensions
        uint64_t size = chunkSize(trim(line, " \t"));
        if (size == 0) break;
        // The body never grows past the limit, so the subtraction cannot wrap, whereas adding a
        // huge size to body.size() could. With a limit of 100 and 90 bytes held, a chunk of 11 is
        // refused before it is read.
        if (size > limit - body.size()) throw Error("Response too large");
        body += conn.readN(size_t(size));
        conn.readLine();  // the CRLF after the data
    }
    // Bounded, so a server cannot keep the client here with endless trailer lines; the connection
    // is not reused, so whatever is left unread does no harm.
    for (int i = 0; i < 50; ++i) {  // the trailer, dropped
        if (trim(conn.readLine()).empty()) break;
    }
    return body;
}

// The status line's code.
int readStatusLine(Conn& conn) {
    std::vector<std::string> words = splitWords(conn.readLine());
    if (words.size() < 2 || !istartsWith(words[0], "HTTP/")) throw Error("Not an HTTP server");
    uint64_t status = toUint(words[1], 0);
    // A code too large for int becomes 0, like one that is no number, so the cast cannot overflow.
    return status <= uint64_t(INT_MAX) ? int(status) : 0;
}

// 100 Continue, 103 Early Hints and the like come before the answer (a head without a body) and say
// nothing about it. 101 ends HTTP on the connection, so it is the answer.
bool isInterim(int status) {
    return status >= 100 && status < 200 && status != 101;
}

HttpResponse readResponse(Conn& conn, const std::string& method, size_t limit) {
    HttpResponse response;
    response.status = readStatusLine(conn);
    // Skips the whole interim head up to its blank line, so none of its headers end up in the
    // response.
    while (isInterim(response.status)) {
        while (!trim(conn.readLine()).empty()) {
        }
        response.status = readStatusLine(conn);
    }

    bool chunked = false;
    bool declared = false;
    uint64_t length = 0;
    // A repeated header overwrites the earlier one, so the last value counts. Lines without a
    // colon are passed over.
    for (;;) {
        std::string line = conn.readLine();
        if (trim(line).empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(trim(std::string_view(line).substr(0, colon)));
        std::string value = trim(std::string_view(line).substr(colon + 1));
        if (name == "content-length") {
            declared = true;
            length = toUint(value, 0);
        } else if (name == "transfer-encoding") {
            chunked = ifind(value, "chunked") != std::string::npos;
        } else if (name == "location") {
            response.location = value;
        } else if (name == "content-type") {
            response.contentType = value;
        }
    }

    // These answers have no body even when a Content-Length is present; reading one would wait for
    // bytes that never come.
    if (method == "HEAD" || response.status == 204 || response.status == 304) return response;
    // Chunked coding wins over a declared length, as HTTP requires when both are present.
    if (chunked) {
        response.body = readChunkedBody(conn, limit);
    } else if (declared) {
        // Tested before readN, so an enormous declared length is refused without reading any of
        // it.
        if (length > limit) throw Error("Response too large");
        response.body = conn.readN(size_t(length));
    } else {
        response.body = conn.readAll(limit);
    }
    return response;
}

}  // namespace

HttpResponse httpRequest(const std::string& url, const std::string& method, const std::string& body,
                         const HttpHeaders& headers, int timeoutSec, const HttpOptions& options) {
    // Parsed outside the try block, so an error in the address itself is not reworded as an
    // unreachable server.
    Url target = parseUrl(url);
    refuseLineBreaks(target, method, headers);
    if (hasLineBreak(options.userAgent) || hasLineBreak(options.accept))
        throw LinkError("A request header holds a line break", 0, false, false);
    // A time-out of 30 gives 120 seconds, and a negative one gives -1, no deadline. The min keeps
    // the product within int: INT_MAX / 4 is 536870911, and four times that is 2147483644.
    const int deadlineSec = options.deadlineSec > 0 ? options.deadlineSec
                            : timeoutSec < 0
                                ? -1
                                : std::min(timeoutSec, INT_MAX / kHttpDeadlineWaits) * kHttpDeadlineWaits;
    try {
        auto conn = Conn::connect(dialHost(target), target.port, target.tls, timeoutSec, false, {},
                                  options.address, deadlineIn(deadlineSec));
        conn->sendAll(requestHead(target, method, body.size(), headers, options) + body);
        HttpResponse response = readResponse(*conn, method, options.bodyLimit);
        conn->close();
        return response;
    } catch (const LinkError&) {
        // Caught ahead of the general handler, so a LinkError raised inside the exchange keeps its
        // own message and transient mark.
        throw;
    } catch (const std::exception& e) {
        throw LinkError("Can't reach the server (" + std::string(e.what()) + ")", 0, true, false);
    }
}

}  // namespace kivo
