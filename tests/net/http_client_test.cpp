/*
 * Runs httpRequest against three kinds of server: a real nginx for the usual framings and
 * redirects, an OpenSSL server for a certificate with the wrong name, and scripted peers for exact
 * bytes, broken answers and bad timing. A ScriptedPeer plays its steps in order and records what
 * it received, so a test can check both the request sent and the result. Failures are expected as
 * LinkError with the whole user-visible message. The timing tests use bounds on both sides of the
 * timeout, so changing a timeout or deadline means working out those bounds again.
 */
#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/error.h"
#include "core/version.h"
#include "tests/peers/nginx.h"
#include "tests/peers/openssl_server.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/loopback.h"
#include "tests/support/seconds_since.h"
#include "tests/support/silent_name_server.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::PeerStep;
using test::ScriptedPeer;
using test::TestCa;
namespace peer = test::peer;
using Clock = std::chrono::steady_clock;

// No slash at the end: callers append the path, starting with its own slash.
std::string base(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

const std::string kAgent = std::string("User-Agent: Kivo/") + kVersion + "\r\n";

TEST(HttpRequestTest, SendsTheRequestHeadByteForByte) {
    struct Case {
        const char* method;
        std::string body;
        HttpHeaders headers;
        std::string head;  // after the request line and Host
    };
    // An empty body sends no Content-Length with GET but "Content-Length: 0" with POST. The
    // caller's headers keep their order and come after the fixed ones, with the length last;
    // {"a":1} is 7 bytes.
    const Case cases[] = {
        {"GET", "", {}, kAgent + "Accept: application/json\r\nConnection: close\r\n\r\n"},
        {"POST",
         "",
         {},
         kAgent + "Accept: application/json\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
        {"POST",
         "{\"a\":1}",
         {{"X-Kivo", "1"}, {"Content-Type", "application/json"}},
         kAgent + "Accept: application/json\r\nConnection: close\r\nX-Kivo: 1\r\nContent-Type: "
                  "application/json\r\n"
                  "Content-Length: 7\r\n\r\n{\"a\":1}"},
    };
    for (const Case& c : cases) {
        // Waiting for the blank line and the body together means the peer answers only once the
        // whole request is in, so received() below is complete.
        ScriptedPeer p({peer::readUntil("\r\n\r\n" + c.body),
                        peer::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), peer::close()});
        // The space in the query is expected on the wire as it stands: the URL is not escaped on
        // the way.
        HttpResponse r = httpRequest(base(p.port()) + "/api.php?a=x y", c.method, c.body, c.headers, 5);
        EXPECT_EQ(r.body, "ok");
        EXPECT_EQ(p.received(), std::string(c.method) + " /api.php?a=x y HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(p.port()) + "\r\n" + c.head);
    }
}

TEST(HttpRequestTest, RefusesLineBreaksInTheRequestBeforeSendingAnything) {
    // The peer would answer normally, so a request that did get out would return and reach
    // ADD_FAILURE instead of merely timing out.
    ScriptedPeer p({peer::readUntil("\r\n\r\n"), peer::send("HTTP/1.1 200 OK\r\n\r\n"), peer::close()});
    // One break each in the URL, in a header value and in a header name; the last is a lone LF,
    // which must be refused like CR LF.
    const std::pair<std::string, HttpHeaders> cases[] = {
        {base(p.port()) + "/x\r\nX-Evil: 1", {}},
        {base(p.port()) + "/x", {{"X-Kivo-Key", "k\r\nX-Evil: 1"}}},
        {base(p.port()) + "/x", {{"X-Evil\n", "1"}}},
    };
    for (const auto& [url, headers] : cases) {
        try {
            httpRequest(url, "GET", "", headers, 5);
            ADD_FAILURE() << url;
        } catch (const LinkError& e) {
            // The request itself is at fault and trying again can't help, so this error is not
            // transient, unlike the network failures tested further down.
            EXPECT_FALSE(e.transient) << e.what();
            EXPECT_THAT(e.what(), testing::HasSubstr("line break"));
        }
    }
    // Checked after all the cases, so it covers each of them: the refusal came before any byte was
    // written.
    EXPECT_EQ(p.received(), "");
}

// The framings a real server sends.
class HttpFramingTest : public testing::Test {
protected:
    // Runs once for each test suite that uses the fixture, so its tests share one nginx.
    // HttpBodyLimitTest inherits this and gets a server of its own. The test CA has to be trusted
    // before the first https request.
    static void SetUpTestSuite() {
        TestCa::get().trust();
        nginx_ = new test::Nginx;
        nginx_->putFile("hello.txt", "hello, world\n");
    }
    static void TearDownTestSuite() { delete nginx_; }
    static test::Nginx* nginx_;
};
test::Nginx* HttpFramingTest::nginx_ = nullptr;

TEST_F(HttpFramingTest, ReadsEveryFramingOfARealServer) {
    struct Case {
        const char* what;
        std::string url;
        const char* method;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"content-length", nginx_->url("/hello.txt"), "GET", 200, "hello, world\n"},
        {"chunked with trailer", nginx_->url("/chunked/hello.txt"), "GET", 200, "hello, world\n"},
        {"read to close", nginx_->url("/close/hello.txt"), "GET", 200, "hello, world\n"},
        {"head", nginx_->url("/hello.txt"), "HEAD", 200, ""},
        {"204", nginx_->url("/no-content"), "GET", 204, ""},
        {"304", nginx_->url("/not-modified"), "GET", 304, ""},
        {"404 is a result", nginx_->url("/missing"), "GET", 404, ""},
        {"https by name", nginx_->url("/hello.txt", true, "localhost"), "GET", 200, "hello, world\n"},
        {"https by address", nginx_->url("/chunked/hello.txt", true), "GET", 200, "hello, world\n"},
    };
    for (const Case& c : cases) {
        HttpResponse r = httpRequest(c.url, c.method, "", {}, 5);
        EXPECT_EQ(r.status, c.status) << c.what;
        // The body of the 404 is not compared; the empty string in that row is only a filler.
        if (c.status != 404) {
            EXPECT_EQ(r.body, c.body) << c.what;
        }
    }
    EXPECT_EQ(httpRequest(nginx_->url("/hello.txt"), "GET", "", {}, 5).contentType, "text/plain");
}

TEST_F(HttpFramingTest, HandsRedirectsBack) {
    HttpResponse r = httpRequest(nginx_->url("/redirect"), "GET", "", {}, 5);
    // The redirect is returned and not followed: the caller sees the 302 and its target and
    // decides. Only the end of the location is checked, as the part before the path depends on the
    // server's address.
    EXPECT_EQ(r.status, 302);
    EXPECT_THAT(r.location, testing::EndsWith("/target"));
}

// The body limit in each framing (one row each, so they run side by side): exactly 200 MiB is read, one
// byte more is refused. The files are sparse.
class HttpBodyLimitTest : public HttpFramingTest, public testing::WithParamInterface<const char*> {};

TEST_P(HttpBodyLimitTest, TakesTheLimitAndRefusesOneByteMore) {
    const std::string prefix = GetParam();
    // The limit is 200 * 1024 * 1024 = 209715200 bytes. With a declared length the extra byte can
    // be seen in the head, but chunked and read-to-close answers state no total, so there the
    // client has to count while reading.
    nginx_->makeSparseFile("limit.bin", kHttpBodyLimit);
    nginx_->makeSparseFile("over.bin", kHttpBodyLimit + 1);
    HttpResponse r = httpRequest(nginx_->url(prefix + "limit.bin"), "GET", "", {}, 10);
    EXPECT_EQ(r.body.size(), kHttpBodyLimit);
    EXPECT_THAT([&] { httpRequest(nginx_->url(prefix + "over.bin"), "GET", "", {}, 10); },
                testing::ThrowsMessage<LinkError>("Can't reach the server (Response too large)"));
}

INSTANTIATE_TEST_SUITE_P(Framings, HttpBodyLimitTest, testing::Values("/", "/chunked/", "/close/"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so the prefixes can't serve. The indexes follow the order in Values
                             // above: a new prefix needs its own branch, or it shares the last
                             // name and clashes.
                             return std::string(info.index == 0   ? "content_length"
                                                : info.index == 1 ? "chunked"
                                                                  : "read_to_close");
                         });

// What real servers don't send, played by our own peer: one row per answer.
struct AnswerCase {
    // Also the name of the gtest case, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string answer;  // sent after the request; then the peer stays silent (no close) unless `close`
    bool close;
    const char* method;
    int status;  // expected, when no error
    std::string body;
    std::string error;  // the whole LinkError message, or ""
};

// gtest finds this by argument lookup and uses it to show a row; without it a failure would print
// the struct as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class HttpAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(HttpAnswerTest, ReadsOrRefusesTheAnswer) {
    const AnswerCase& c = GetParam();
    std::vector<PeerStep> script = {peer::readUntil("\r\n\r\n"), peer::send(c.answer)};
    if (c.close) script.push_back(peer::close());
    // The pause is far longer than the client's 2 seconds. A client that waits for the connection
    // to close, where the framing already marks the end, runs into its timeout and fails the row.
    script.push_back(peer::pause(10000));
    ScriptedPeer p(script);
    auto start = Clock::now();
    try {
        HttpResponse r = httpRequest(base(p.port()) + "/", c.method, "", {}, 2);
        // Reached only when no error came, so a row that expects one fails here. In the same way
        // an unexpected error fails in the handler, where its text is compared with "".
        EXPECT_EQ(c.error, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    } catch (const LinkError& e) {
        EXPECT_EQ(e.what(), c.error);
        EXPECT_TRUE(e.transient);
        // The error carries no HTTP status, even in rows whose status line was read as 200 before
        // the answer went wrong.
        EXPECT_EQ(e.status, 0);
    }
    // Leaves room for one full wait of 2 seconds, which silent_after_the_head needs, but not for
    // two.
    EXPECT_LT(test::secondsSince(start), 3.5);
}

// Chunk sizes are hexadecimal: 1a stands for the 26 letters. More than 16 digits are refused even
// if the value is 1. After 2 bytes, adding ffffffffffffffff in 64 bits would wrap to 1 and pass a
// limit check made on the sum. 209715201 is one byte over the limit and is refused from the head
// alone, since no body follows. Answers in the 1xx range are skipped, and the Content-Length of
// the 103 with them, but 101 is final.
INSTANTIATE_TEST_SUITE_P(
    Rows, HttpAnswerTest,
    testing::Values(
        AnswerCase{"status_line_without_reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", false, "GET",
                   200, "ok", ""},
        AnswerCase{"interim_answers_read_past",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n"
                   "Content-Length: 9\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                   false, "POST", 200, "ok", ""},
        AnswerCase{"switching_protocols_is_the_answer",
                   "HTTP/1.1 101 Switching Protocols\r\nContent-Length: 0\r\n\r\n", false, "GET", 101, "",
                   ""},
        AnswerCase{"header_names_in_any_case", "HTTP/1.1 201 Created\r\nCONTENT-LENGTH: 2\r\n\r\nok", false,
                   "POST", 201, "ok", ""},
        AnswerCase{
            "chunk_extensions_and_trailer",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;name=value\r\nabcdefghijklmnopqrstuvwxyz"
            "\r\n2 ; x\r\n!!\r\n0\r\nX-Trailer: 1\r\n\r\n",
            false, "GET", 200, "abcdefghijklmnopqrstuvwxyz!!", ""},
        AnswerCase{
            "chunked_wins_over_length",
            "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nok\r\n\r\n"
            "\r\n",
            false, "GET", 200, "ok", ""},
        AnswerCase{"no_body_for_204_despite_length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n",
                   false, "GET", 204, "", ""},
        AnswerCase{"no_body_for_304_despite_length",
                   "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, "GET", 304, "", ""},
        AnswerCase{"no_body_for_head_despite_length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false,
                   "HEAD", 200, "", ""},
        AnswerCase{"not_http", "ICY 200 OK\r\n\r\n", true, "GET", 0, "",
                   "Can't reach the server (Not an HTTP server)"},
        AnswerCase{"closed_before_the_head_ends", "HTTP/1.1 200 OK\r\nContent-Le", true, "GET", 0, "",
                   "Can't reach the server (Connection closed by server)"},
        AnswerCase{"body_shorter_than_declared", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true,
                   "GET", 0, "", "Can't reach the server (Connection closed by server)"},
        AnswerCase{"silent_after_the_head", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false, "GET", 0,
                   "", "Can't reach the server (Read timed out)"},
        AnswerCase{"chunk_size_not_hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
                   "GET", 0, "", "Can't reach the server (Bad chunk size)"},
        AnswerCase{"chunk_size_with_sign", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n",
                   false, "GET", 0, "", "Can't reach the server (Bad chunk size)"},
        AnswerCase{"chunk_size_of_17_digits",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000001\r\n", false, "GET",
                   0, "", "Can't reach the server (Bad chunk size)"},
        AnswerCase{"chunk_size_that_would_wrap",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\nffffffffffffffff\r\n",
                   false, "GET", 0, "", "Can't reach the server (Response too large)"},
        AnswerCase{"declared_length_over_the_limit", "HTTP/1.1 200 OK\r\nContent-Length: 209715201\r\n\r\n",
                   false, "GET", 0, "", "Can't reach the server (Response too large)"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(HttpRequestTest, FailuresReadCantReachTheServer) {
    TestCa::get().trust();
    test::OpenSslServer wrongName(TestCa::get().leaf(TestCa::WrongName));
    // A port where nothing listens, so connecting is refused at once.
    int closed = test::freeLoopbackPort();
    // Resets after one byte, while the client is still sending. The 64 MiB body below is far more
    // than the socket buffers hold, so the failure must show up in a write and not in the read of
    // the answer.
    ScriptedPeer resets({peer::readBytes(1), peer::reset()});
    // Each pair holds a call and its full message. The name "nosuch..invalid" has an empty label,
    // which DNS doesn't allow, so it can't resolve anywhere.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { httpRequest(base(closed) + "/", "GET", "", {}, 2); },
         "Can't reach the server (Can't connect to 127.0.0.1:" + std::to_string(closed) +
             " (connection refused))"},
        {[&] { httpRequest("http://nosuch..invalid/", "GET", "", {}, 2); },
         "Can't reach the server (Can't find server nosuch..invalid)"},
        {[&] {
             httpRequest("https://localhost:" + std::to_string(wrongName.port()) + "/", "GET", "", {}, 2);
         },
         "Can't reach the server (TLS: localhost's certificate was rejected — it was issued for a different "
         "server "
         "name)"},
        {[&] { httpRequest(base(resets.port()) + "/upload", "POST", std::string(64 << 20, 'a'), {}, 2); },
         "Can't reach the server (Connection lost while writing)"},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const LinkError& e) {
            EXPECT_EQ(e.what(), message);
            EXPECT_TRUE(e.transient);
            EXPECT_FALSE(e.unlinked);
        }
    }
}

TEST(HttpRequestTest, AServerDribblingItsAnswerIsCutOffByTheDeadline) {
    // A byte every 100 ms never lets one wait of two seconds run out, even when a loaded machine holds the
    // peer's thread back for a while.
    std::vector<PeerStep> script = {peer::readUntil("\r\n\r\n"), peer::send("HTTP/1.1 200 OK\r\nX-Slow: ")};
    // 250 steps of 100 ms make 25 seconds, well past the upper bound below, so it must be the
    // client that ends the exchange.
    for (int i = 0; i < 250; ++i) {
        script.push_back(peer::send("x"));
        script.push_back(peer::pause(100));
    }
    ScriptedPeer p(script);
    const auto start = Clock::now();
    // By default the whole exchange takes at most four waits.
    EXPECT_THAT([&] { httpRequest(base(p.port()) + "/", "GET", "", {}, 2); },
                testing::ThrowsMessage<LinkError>("Can't reach the server (Read timed out)"));
    // Four waits of 2 seconds are 8. The lower bound shows that a single wait didn't end it, the
    // upper one that the deadline did.
    EXPECT_GT(test::secondsSince(start), 7.5);
    EXPECT_LT(test::secondsSince(start), 11);
}

TEST(HttpRequestTest, TheDeadlineHoldsForTheNameLookupToo) {
    const auto start = Clock::now();
    std::string why;
    // The lookup runs in a child process, so the function returns its result as a string for the
    // parent to check.
    const auto error = test::runWithSilentNameServer(
        [] {
            HttpOptions options;
            // The timeout of 30 seconds is far above the time allowed below; only this deadline
            // can end the lookup early enough.
            options.deadlineSec = 1;
            try {
                httpRequest("http://mail.kivo-test.example/", "GET", "", {}, 30, options);
            } catch (const LinkError& e) {
                return std::string(e.what());
            }
            return std::string("no error");
        },
        10000, why);
    // No result for any other reason means the silent name server couldn't be set up here, so the
    // test is skipped. A child that ran too long is a real failure and goes on to the comparison,
    // which then shows the reason.
    if (!error && why != "the child did not finish in time") GTEST_SKIP() << why;
    EXPECT_EQ(error.value_or(why),
              "Can't reach the server (Can't find server mail.kivo-test.example (timed out))");
    EXPECT_LT(test::secondsSince(start), 4);
}

TEST(HttpRequestTest, OptionsDialTheGivenAddressAndChangeTheHeaders) {
    ScriptedPeer p({peer::readUntil("\r\n\r\n"),
                    peer::send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), peer::close()});
    HttpOptions options;
    options.address = "127.0.0.1";  // the name below is never resolved
    options.userAgent = "Agent/1";
    options.accept = "image/*";
    options.bodyLimit = 4;
    // The connection goes to options.address, while the Host header still carries the name and
    // port of the URL.
    std::string url = "http://pictures.invalid:" + std::to_string(p.port()) + "/a.png";
    // The limit stops the answer, not the request, which the peer has recorded in full by then and
    // which is checked next.
    EXPECT_THROW(httpRequest(url, "GET", "", {}, 5, options), LinkError);  // five bytes, four allowed
    EXPECT_EQ(p.received(), "GET /a.png HTTP/1.1\r\nHost: pictures.invalid:" + std::to_string(p.port()) +
                                "\r\nUser-Agent: Agent/1\r\nAccept: image/*\r\nConnection: close\r\n\r\n");
    options.address = "not-an-address";
    EXPECT_THROW(httpRequest(url, "GET", "", {}, 5, options), LinkError);
}

}  // namespace
}  // namespace kivo
