#pragma once
// A small HTTP/1.1 server of our own for the tests, on 127.0.0.1, over TLS (with a TestCa leaf) or plain:
// the ground the Kivo server double and the Microsoft identity endpoints stand on. Each connection gets a
// thread of its own that reads one request, asks the handler for the reply and closes ("Connection:
// close"). Every wait is bounded and watches the stop flag, so the destructor ends it within a fraction of
// a second, even in the middle of a delayed reply.
//
//   HttpServer server([](const TestRequest& r) { return TestReply::json(200, R"({"ok":true})"); });
//   httpRequest(server.origin() + "/x", ...);
//   EXPECT_EQ(server.requests().size(), 1u);

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_ca.h"

namespace kivo::test {

struct TestRequest {
    std::string method;
    std::string target;                                        // as sent: path and query
    std::string path;                                          // the target up to "?"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;
    std::string raw;                                   // every byte received on the connection
    std::chrono::steady_clock::time_point receivedAt;  // when the whole request had been read

    // A header's value (name in any letter case); empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // A parameter of the query (percent-decoded); empty when absent.
    std::string query(const std::string& name) const;
    // A field of an application/x-www-form-urlencoded body; empty when absent.
    std::string form(const std::string& name) const;
};

struct TestReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length and Connection
    int delayMs = 0;      // waited (watching the stop flag) before anything is sent
    std::string raw;      // when not empty: sent instead of a composed answer
    bool hangUp = false;  // close without answering

    static TestReply json(int status, std::string body);
    static TestReply text(int status, std::string body, std::string contentType = "text/html");
    static TestReply redirect(int status, std::string location);
};

// Splits an application/x-www-form-urlencoded text ("+" is a space, "%XX" a byte).
std::vector<std::pair<std::string, std::string>> parseForm(const std::string& text);

class HttpServer {
public:
    using Handler = std::function<TestReply(const TestRequest&)>;

    // TLS with the given leaf (the good one when null) unless plain.
    explicit HttpServer(Handler handler, bool tls = true, const TestCa::Leaf* leaf = nullptr);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    bool tls() const { return tls_; }
    // "https://127.0.0.1:<port>" (or http).
    std::string origin() const;
    // Every request read so far, in the order they were read.
    std::vector<TestRequest> requests() const;
    // Everything clients sent, all connections together.
    std::string received() const;
    // Stops accepting and ends every connection; the destructor calls it.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void acceptLoop();
    void serve(int sock);
    void reapWorkers(bool all);

    Handler handler_;
    bool tls_;
    TestCa::Leaf leaf_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex workersMutex_;
    std::list<Worker> workers_;
    mutable std::mutex requestsMutex_;
    std::vector<TestRequest> requests_;
    std::string received_;
};

}  // namespace kivo::test
