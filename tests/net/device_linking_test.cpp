/*
 * Links a device with linkServer against loopback servers and checks both the outcome and what was
 * sent on the way. A link first probes the address with a GET for "state", following redirects
 * within limits, and then posts the PIN as "device_link" to the place the probe ended at. Success
 * returns the base address and fills in the key; failure raises LinkError. Tests replace the
 * answer to one of the two steps and leave the rest to the server. Requests are counted because a
 * PIN that must not leave the device matters as much as the message shown.
 */
#include "net/device_linking.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/error.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/loopback.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::KivoServer;
using test::KivoServerOptions;
using test::TestReply;
using test::TestRequest;
using testing::HasSubstr;
using testing::Not;

// The PIN the test servers accept. Tests also search raw traffic and error texts for it, and its
// six digits cannot turn up by way of a port number, which is at most 65535.
const std::string kPin = "481516";
const std::string kDevice = "test-pc";

class DeviceLinkingTest : public ::testing::Test {
protected:
    DeviceLinkingTest() { test::TestCa::get().trust(); }

    // Answers probes ("state") of the given paths with the given replies; everything else goes on.
    void answerProbes(KivoServer& at, std::map<std::string, TestReply> replies) {
        // The map is captured by value because the handler outlives this call and, with it, the
        // parameter.
        at.setOverride([replies](const TestRequest& r) -> std::optional<TestReply> {
            auto found = replies.find(r.path);
            // Having no reply here lets the server answer by itself. The PIN request goes to the
            // same path as a probe, so the action has to be checked as well or it would be
            // answered by the redirect.
            if (found == replies.end() || r.query("a") != "state") return std::nullopt;
            return found->second;
        });
    }

    // Links and returns the failure (with the status in front), or "ok <base address>".
    std::string link(const std::string& address, bool allowHttp = false, const std::string& pin = kPin) {
        std::string key;
        try {
            std::string base = linkServer(address, pin, kDevice, allowHttp, key);
            // A redirect may end at either server, so the key may belong to either.
            EXPECT_TRUE(server.knowsKey(key) || other.knowsKey(key)) << key;
            return "ok " + base;
        } catch (const LinkError& e) {
            // These checks hold for each failure that passes through here: the text never shows
            // the PIN, and the error counts as transient exactly when the server could not be
            // reached.
            EXPECT_THAT(e.what(), Not(HasSubstr(pin)));
            EXPECT_FALSE(e.unlinked);
            EXPECT_EQ(e.transient, std::string(e.what()).starts_with("Can't reach the server (")) << e.what();
            EXPECT_EQ(key, "");
            // The number is the HTTP status where an answer was judged, and 0 where there was none
            // to blame, as with a malformed address. An address without encryption gives -2.
            return std::to_string(e.status) + " " + e.what();
        }
    }

    size_t calls(const KivoServer& at, const std::string& action) const { return at.calls(action).size(); }

    KivoServer server;
    KivoServer other;
    // Members are built in the order they are declared, so this and the port must stay below the
    // server they ask.
    const std::string origin = server.origin();
    const std::string port = std::to_string(server.port());
};

TEST_F(DeviceLinkingTest, ProbesThenPostsThePinAndReturnsTheBaseAddressAndKey) {
    std::string key;
    // The typed text has spaces around it, no scheme and a page at its end. The result is trimmed,
    // gets https and loses "index.php", which leaves the origin with "/kivo".
    EXPECT_EQ(linkServer("  127.0.0.1:" + port + "/kivo/index.php ", kPin, kDevice, false, key),
              origin + "/kivo");
    EXPECT_TRUE(server.knowsKey(key));
    EXPECT_GE(key.size(), 20u);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/kivo/api.php?a=state");
    EXPECT_EQ(requests[0].header("X-Kivo"), "1");
    // The probe is sent before the address is known to be right, so it carries neither a body nor
    // a key.
    EXPECT_FALSE(requests[0].hasHeader("Content-Length"));
    EXPECT_FALSE(requests[0].hasHeader("X-Kivo-Key"));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/kivo/api.php?a=device_link");
    EXPECT_EQ(requests[1].body, R"({"name":"test-pc","pin":"481516"})");
    EXPECT_THAT(requests[1].raw,
                HasSubstr("\r\nContent-Type: application/json\r\nX-Kivo: 1\r\nContent-Length: "));
    EXPECT_FALSE(requests[1].hasHeader("X-Kivo-Key"));
}

TEST_F(DeviceLinkingTest, FollowsRedirectsOnlyOnTheSameHostAndNeverToHttp) {
    const std::string otherPort = std::to_string(other.port());
    struct Case {
        std::string typed;
        std::map<std::string, TestReply> probes;
        std::string outcome;
        // Counts the GET probes alone; the request with the PIN is added where the totals are
        // compared.
        size_t probesSent;
    };
    auto to = [](int status, std::string location) {
        return TestReply::redirect(status, std::move(location));
    };
    // Three redirects are followed and a fourth is refused: /a, /b, /c and /kivo make four probes
    // and succeed, while /a to /d make four and fail. The port may change but not the host,
    // compared as text without regard to case, so "LocalHost" passes for "localhost" while
    // "localhost" does not for 127.0.0.1. An empty Location counts as no redirect.
    const Case cases[] = {
        {origin + "/old", {{"/old/api.php", to(302, "/kivo/api.php?a=state")}}, "ok " + origin + "/kivo", 2},
        {"https://localhost:" + port + "/old",
         {{"/old/api.php", to(301, "https://LocalHost:" + port + "/kivo/API.PHP?a=state")}},
         "ok https://LocalHost:" + port + "/kivo",
         2},
        {origin + "/old", {{"/old/api.php", to(307, origin + "/kivo/")}}, "ok " + origin + "/kivo", 2},
        {origin + "/a",
         {{"/a/api.php", to(302, "/b/api.php")},
          {"/b/api.php", to(303, "/c")},
          {"/c/api.php", to(308, "/kivo")}},
         "ok " + origin + "/kivo",
         4},
        {origin + "/a",
         {{"/a/api.php", to(302, "/b")},
          {"/b/api.php", to(302, "/c")},
          {"/c/api.php", to(302, "/d")},
          {"/d/api.php", to(302, "/kivo")}},
         "0 Too many redirects",
         4},
        {origin + "/kivo", {{"/kivo/api.php", to(302, "")}}, "ok " + origin + "/kivo", 1},
        {origin + "/old",
         {{"/old/api.php", to(302, "https://127.0.0.1:" + otherPort + "/kivo")}},
         "ok https://127.0.0.1:" + otherPort + "/kivo",
         2},
        {origin + "/old",
         {{"/old/api.php", to(302, "https://localhost:" + port + "/kivo")}},
         "302 That address redirects to localhost — if that's right, type it instead",
         1},
        {origin + "/old",
         {{"/old/api.php", to(301, "http://127.0.0.1:" + port + "/kivo")}},
         "301 The server tried to switch to an unencrypted address; refusing",
         1},
        {origin + "/old",
         {{"/old/api.php", to(302, "kivo/api.php")}},
         "302 The server sent an odd redirect; type the full address instead",
         1},
        {origin + "/old",
         {{"/old/api.php", to(302, "//127.0.0.1:" + port + "/kivo")}},
         "302 The server sent an odd redirect; type the full address instead",
         1},
        {origin + "/old",
         {{"/old/api.php", to(307, "ftp://127.0.0.1/kivo")}},
         "307 The server sent an odd redirect; type the full address instead",
         1},
    };
    for (const Case& c : cases) {
        answerProbes(server, c.probes);
        // The servers keep their requests from earlier rows, so each row is judged by the
        // difference.
        const size_t before = server.requests().size() + other.requests().size();
        const size_t linksBefore = calls(server, "device_link") + calls(other, "device_link");
        EXPECT_EQ(link(c.typed), c.outcome) << c.typed;
        // The first row, for example, sends two probes and one PIN request, three in all. A
        // refused row sends its probes and nothing more.
        EXPECT_EQ(server.requests().size() + other.requests().size() - before,
                  c.probesSent + (c.outcome.starts_with("ok") ? 1 : 0))
            << c.typed;
        size_t links = calls(server, "device_link") + calls(other, "device_link") - linksBefore;
        EXPECT_EQ(links, c.outcome.starts_with("ok") ? 1u : 0u) << c.typed;
    }
}

TEST_F(DeviceLinkingTest, AnUnencryptedAddressAsksFirstAndSendsThePinOnlyWhenConfirmed) {
    KivoServer plain(KivoServerOptions{.tls = false});
    const std::string address = "http://127.0.0.1:" + std::to_string(plain.port()) + "/kivo";
    EXPECT_EQ(
        link(address),
        "-2 This address isn't encrypted (http://) — anyone on the network could read your PIN and mail. "
        "Press Link again to use it anyway.");
    // The probe does go out over http, since it holds nothing secret and may lead to https. The
    // confirmation is asked for after it and before the PIN is sent.
    EXPECT_EQ(calls(plain, "state"), 1u);
    EXPECT_EQ(calls(plain, "device_link"), 0u);
    EXPECT_THAT(plain.received(), Not(HasSubstr(kPin)));

    std::string key;
    EXPECT_EQ(linkServer(address, kPin, kDevice, true, key), address);
    EXPECT_TRUE(plain.knowsKey(key));
    EXPECT_EQ(calls(plain, "device_link"), 1u);

    // From http to https on the same host needs no confirmation; the PIN goes over TLS only.
    KivoServer secure(KivoServerOptions{.basePath = "/kivo"});
    // The plain server now redirects its probe to the encrypted one, so the link succeeds although
    // http is not allowed.
    answerProbes(plain, {{"/kivo/api.php", TestReply::redirect(301, secure.url())}});
    EXPECT_EQ(linkServer(address, kPin, kDevice, false, key), secure.url());
    EXPECT_TRUE(secure.knowsKey(key));
    // Still the one call from the confirmed link above: the plain server has not been sent the PIN
    // again.
    EXPECT_EQ(calls(plain, "device_link"), 1u);
}

TEST_F(DeviceLinkingTest, JudgesTheDeviceLinkAnswer) {
    auto keyOf = [](size_t length) {
        Json body = Json::object();
        body.set("ok", true);
        body.set("key", std::string(length, 'k'));
        return TestReply::json(200, body.dump());
    };
    const std::string tooOld = "This Kivo server is too old to link with; update it first";
    struct Case {
        TestReply reply;
        std::string outcome;
    };
    // A key of 20 to 200 characters is taken, and one with line breaks is refused although its
    // length fits. The tries left are shown even for "3" as a string, but not when the answer says
    // locked. "Unknown action" wins over the count and is recognised in a 404 sent as plain text
    // too.
    const Case cases[] = {
        {keyOf(19), "200 The server didn't send a usable key"},
        {keyOf(20), "ok"},
        {keyOf(200), "ok"},
        {keyOf(201), "200 The server didn't send a usable key"},
        {TestReply::json(200, R"({"ok":true})"), "200 The server didn't send a usable key"},
        {TestReply::json(200, R"({"ok":true,"key":"kkkkkkkkkk\r\nkkkkkkkkkkkkk"})"),
         "200 The server didn't send a usable key"},
        {TestReply::json(403, R"({"ok":false,"error":"Wrong PIN","left":2})"),
         "403 Wrong PIN — 2 tries left"},
        {TestReply::json(403, R"({"ok":false,"error":"Wrong PIN","left":0})"),
         "403 Wrong PIN — 0 tries left"},
        {TestReply::json(429, R"({"ok":false,"error":"Locked","left":0,"locked":true})"), "429 Locked"},
        {TestReply::json(403, R"({"ok":false,"left":"3"})"), "403 The server said no — 3 tries left"},
        {TestReply::json(200, R"({"ok":false})"), "200 The server said no"},
        {TestReply::json(400, R"({"ok":false,"error":"Unknown action","left":3})"), "400 " + tooOld},
        {TestReply::text(404, "{\"ok\":false,\"error\":\"Unknown action\"}"), "404 " + tooOld},
        {TestReply::text(404, "<h1>Not Found</h1>"),
         "404 No Kivo server at " + origin + "/kivo (page not found)"},
        {TestReply::redirect(302, origin + "/elsewhere"),
         "302 The server redirected the PIN request; not sending it"},
        {TestReply::text(200, "<html>Welcome to nginx</html>"),
         "200 That address doesn't look like a Kivo server (HTTP 200)"},
        {TestReply::text(500, ""), "500 That address doesn't look like a Kivo server (HTTP 500)"},
    };
    for (const Case& c : cases) {
        server.script("device_link", c.reply);
        std::string key;
        try {
            std::string base = linkServer(origin + "/kivo", kPin, kDevice, false, key);
            // Reached when linkServer returns, so a row that should have failed is caught here by
            // its outcome not being "ok".
            EXPECT_EQ(c.outcome, "ok") << c.reply.body;
            EXPECT_EQ(base, origin + "/kivo");
            EXPECT_EQ(key, Json::parse(c.reply.body).get("key").asString());
        } catch (const LinkError& e) {
            EXPECT_EQ(std::to_string(e.status) + " " + e.what(), c.outcome) << c.reply.body;
            EXPECT_EQ(key, "");
        }
    }
    // One PIN request for each row; following the redirect or trying again after an error would
    // raise the total.
    EXPECT_EQ(calls(server, "device_link"), std::size(cases)) << "the redirect was not followed";
}

TEST_F(DeviceLinkingTest, WrongPinsCountDownAndLock) {
    EXPECT_EQ(link(origin + "/kivo", false, "111111"), "403 Wrong PIN — 4 tries left");
    EXPECT_EQ(link(origin + "/kivo", false, "222222"), "403 Wrong PIN — 3 tries left");
    EXPECT_EQ(link(origin + "/kivo", false, "333333"), "403 Wrong PIN — 2 tries left");
    EXPECT_EQ(link(origin + "/kivo", false, "444444"), "403 Wrong PIN — 1 tries left");
    // The fifth wrong PIN uses up the tries, and its message has no count.
    EXPECT_EQ(link(origin + "/kivo", false, "555555"), "403 Wrong PIN");
    // This is the right PIN. The server keeps the lock between links, so it is refused as well,
    // and the order of these calls matters.
    EXPECT_EQ(link(origin + "/kivo"), "429 Too many wrong PINs; linking is locked for now");
}

TEST_F(DeviceLinkingTest, AddressesThatLeadNowhere) {
    // Blank once trimmed, so it is refused with status 0 and a hint.
    EXPECT_THAT(link("   "), testing::StartsWith("0 Enter the server's address, e.g. "));
    EXPECT_EQ(link("https://:8443/kivo"), "0 That isn't a web address");
    // Nothing listens on this port, so the connection is refused. link() also checks that this
    // failure is marked transient.
    EXPECT_THAT(link("https://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/kivo"),
                testing::StartsWith("0 Can't reach the server ("));
    EXPECT_EQ(calls(server, "device_link"), 0u);
}

}  // namespace
}  // namespace kivo
