/*
 * Turns each connection on a loopback socket into one parsed TestRequest, one handler call and one
 * reply. The acceptor thread hands a socket to a worker thread running serve(), which reads under
 * one deadline, logs the request, then asks the handler. workersMutex_ guards the worker list and
 * requestsMutex_ the log, which tests read while workers write. The handler runs with neither lock
 * held and possibly on several threads at once, so it must guard its own state. Stopping goes in
 * order: acceptor, listener, workers.
 */
#include "tests/servers/http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "core/percent_encoding.h"
#include "core/text.h"
#include "tests/servers/peer_connection.h"
#include "tests/support/loopback.h"

namespace kivo::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReadLimit = PeerConnection::kStepLimit;
constexpr size_t kHeadLimit = 1 << 20;
// Checked against Content-Length before the body is awaited, but in a chunked body only after a
// chunk has been appended.
constexpr size_t kBodyLimit = 64 << 20;

// In a form "+" is a space, and "%2B" a plus.
std::string formDecoded(std::string_view text) {
    // "+" is replaced before decoding: "a%2Bb+c" becomes "a%2Bb c", then "a+b c". The other way
    // round the decoded plus would turn into a space too.
    return percentDecode(replaceAll(std::string(text), "+", " "));
}

// The first of several equal names wins: "a=1&a=2" gives "1". Names are compared exactly, unlike
// header names.
std::string lookup(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) return value;
    }
    return "";
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Reads a chunked body from `data` starting at `pos`; false while it is incomplete.
bool dechunk(const std::string& data, size_t pos, std::string& body) {
    // The caller retries from the same `pos` whenever more bytes have come, so the body is rebuilt
    // from the first chunk; kept text would be doubled.
    body.clear();
    for (;;) {
        size_t eol = data.find("\r\n", pos);
        if (eol == std::string::npos) return false;
        std::string line = trim(data.substr(pos, eol - pos));
        // Drops a chunk extension: "5;x=y" is read as "5".
        if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        // Sizes are hexadecimal, so "1A" is 26 bytes. Text that is no number makes stoul throw,
        // which serve() ends without an answer.
        size_t size = line.empty() ? 0 : std::stoul(line, nullptr, 16);
        pos = eol + 2;
        if (size == 0) return data.find("\r\n", pos) != std::string::npos;
        // The data and its closing CRLF must both be there: for "5\r\nhello\r\n" `pos` is 3 and 3
        // + 5 + 2 = 10 bytes are needed.
        if (data.size() < pos + size + 2) return false;
        body.append(data, pos, size);
        pos += size + 2;
        if (body.size() > kBodyLimit) throw PeerGone{};
    }
}

}  // namespace

std::string TestRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) return value;
    }
    return "";
}

// Tells an empty header from an absent one, which header() answers alike.
bool TestRequest::hasHeader(const std::string& name) const {
    for (const auto& header : headers) {
        if (iequals(header.first, name)) return true;
    }
    return false;
}

std::string TestRequest::query(const std::string& name) const {
    size_t mark = target.find('?');
    if (mark == std::string::npos) return "";
    return lookup(parseForm(target.substr(mark + 1)), name);
}

// Parses the body whatever its Content-Type says.
std::string TestRequest::form(const std::string& name) const {
    return lookup(parseForm(body), name);
}

std::vector<std::pair<std::string, std::string>> parseForm(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& item : split(text, '&')) {
        if (item.empty()) continue;
        size_t equals = item.find('=');
        std::string_view view(item);
        if (equals == std::string::npos) {
            fields.emplace_back(formDecoded(view), "");
        } else {
            // Split at the first "=" and decoded afterwards, so separators inside a value survive:
            // "k=a=b" and "k=a%3Db" both give "a=b".
            fields.emplace_back(formDecoded(view.substr(0, equals)), formDecoded(view.substr(equals + 1)));
        }
    }
    return fields;
}

TestReply TestReply::json(int status, std::string body) {
    TestReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

TestReply TestReply::text(int status, std::string body, std::string contentType) {
    TestReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", std::move(contentType)}};
    return reply;
}

TestReply TestReply::redirect(int status, std::string location) {
    TestReply reply;
    reply.status = status;
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

HttpServer::HttpServer(Handler handler, bool tls, const TestCa::Leaf* leaf)
    : handler_(std::move(handler)), tls_(tls), leaf_(leaf ? *leaf : TestCa::get().leaf(TestCa::Good)) {
    listener_ = listenLoopback(0, 64);
    port_ = boundPort(listener_);
    // Started last: the loop uses listener_ at once, and the mutexes and lists declared after
    // acceptor_ must already exist.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
    stop();
}

std::string HttpServer::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<TestRequest> HttpServer::requests() const {
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

std::string HttpServer::received() const {
    std::lock_guard lock(requestsMutex_);
    return received_;
}

void HttpServer::stop() {
    // The first call does the work; later ones, such as the destructor's after an explicit stop(),
    // return at once.
    if (stop_.exchange(true)) return;
    // Joined before the listener is closed, so the loop never polls a closed descriptor, and
    // before the last reaping, so no worker is added after it.
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    reapWorkers(true);
}

void HttpServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // Waits one tick at a time, so that stop_ is noticed even when nobody connects.
        if (::poll(&p, 1, PeerConnection::kTickMs) <= 0) continue;
        int sock = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (sock < 0) continue;
        // Joins workers that have ended, so their threads don't pile up until stop(). It takes
        // workersMutex_ itself and so must come before the lock below.
        reapWorkers(false);
        // Shared by the thread, which sets it, and the list entry, which reads it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(workersMutex_);
        workers_.push_back({std::thread([this, sock, done] {
                                serve(sock);
                                *done = true;
                            }),
                            done});
    }
}

void HttpServer::reapWorkers(bool all) {
    std::list<Worker> finished;
    {
        std::lock_guard lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || *it->done) {
                // `it++` steps on before the splice moves the node; afterwards the old iterator
                // would walk `finished` instead of workers_.
                finished.splice(finished.end(), workers_, it++);
            } else {
                ++it;
            }
        }
    }
    // Joined without the lock, since with `all` set a worker may still be busy until it notices
    // stop_.
    for (Worker& worker : finished) worker.thread.join();
}

void HttpServer::serve(int sock) {
    PeerConnection connection(sock, stop_);
    // Declared outside the try so that the catch blocks can still log what had arrived.
    std::string data;
    try {
        if (tls_) connection.startTls(leaf_);
        // One deadline for head and body together; a client that trickles bytes doesn't extend it.
        const auto until = Clock::now() + kReadLimit;
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (data.size() > kHeadLimit) throw PeerGone{};
            connection.readSome(data, until);
        }
        TestRequest request;
        // Splitting at "\n" leaves a "\r" on the lines before the last, hence the trimming below.
        std::vector<std::string> lines = split(data.substr(0, headEnd), '\n');
        std::vector<std::string> words = splitWords(lines[0]);
        if (words.size() >= 2) {
            request.method = words[0];
            request.target = words[1];
        }
        request.path = request.target.substr(0, request.target.find('?'));
        for (size_t i = 1; i < lines.size(); ++i) {
            size_t colon = lines[i].find(':');
            if (colon == std::string::npos) continue;
            request.headers.emplace_back(trim(lines[i].substr(0, colon)), trim(lines[i].substr(colon + 1)));
        }
        const size_t bodyStart = headEnd + 4;
        // Chunked coding takes precedence over a Content-Length, as HTTP/1.1 asks.
        if (ifind(request.header("Transfer-Encoding"), "chunked") != std::string::npos) {
            while (!dechunk(data, bodyStart, request.body)) connection.readSome(data, until);
        } else {
            size_t length = size_t(toUint(request.header("Content-Length"), 0));
            if (length > kBodyLimit) throw PeerGone{};
            while (data.size() < bodyStart + length) connection.readSome(data, until);
            // Bytes beyond the stated length stay out of the body but remain in `raw`.
            request.body = data.substr(bodyStart, length);
        }
        request.raw = data;
        request.receivedAt = Clock::now();
        {
            // Logged before the handler runs, so a client that has its reply finds the request in
            // requests().
            std::lock_guard lock(requestsMutex_);
            requests_.push_back(request);
            received_ += data;
            // Emptied because the catch blocks append `data` too: a client leaving during the
            // reply would otherwise be logged twice.
            data.clear();
        }

        TestReply reply;
        try {
            reply = handler_(request);
        } catch (const std::exception& e) {
            // A throwing handler becomes a 500 carrying its message, so the cause shows in the
            // client's response.
            reply =
                TestReply::text(500, std::string("test server handler failed: ") + e.what(), "text/plain");
        }
        // The delay comes before the hang-up check, so a reply with both waits first and then
        // closes unanswered.
        if (reply.delayMs > 0) connection.pause(reply.delayMs);
        if (reply.hangUp) return;
        if (!reply.raw.empty()) {
            connection.send(reply.raw);
        } else {
            std::string head =
                "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            connection.send(head + reply.body);
        }
        connection.close();
    } catch (const PeerGone&) {
        std::lock_guard lock(requestsMutex_);
        received_ += data;  // what a client sent before it went (or the server stopped)
    } catch (const std::exception&) {
        std::lock_guard lock(requestsMutex_);
        received_ += data;  // a request this server can't read (a bad chunk size): no answer
    }
}

}  // namespace kivo::test
