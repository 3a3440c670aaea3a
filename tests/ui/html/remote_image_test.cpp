// Remote pictures against loopback servers (nginx and scripted peers), reached through a test resolver
// that maps public-looking names to 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/peers/nginx.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/seconds_since.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"
#include "tests/ui/html/html_fixture.h"
#include "ui/html/remote_image_fetch.h"
#include "ui/html/remote_image_pool.h"

namespace kivo {
namespace {

using test::ScriptedPeer;
namespace peer = test::peer;

// Tests compare a fetch's result with these bytes exactly, so a truncated or altered download
// fails as surely as a missing one.
std::string blueGif() {
    return htmlFixture("blue.gif");
}

// The location goes into the header unchanged, so callers can pass a full URL, one without a
// scheme, or a bare relative path. The zero Content-Length tells the client that no body follows
// the header.
std::string redirectTo(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

// The length comes from the body itself, so the client can tell a complete picture from one cut
// off when the peer closes the connection.
std::string imageAnswer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Each test runs with its own resolver, which notes every host it is asked for and answers from a
// fixed list. Downloads may still be running when a test body ends, so the teardown waits for the
// pool before it takes the resolver away.
class RemoteImages : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds a pointer to this fixture, so it must be uninstalled before the fixture
        // is destroyed.
        setRemoteImageResolver([this](const std::string& host) -> std::vector<std::string> {
            asked.push_back(host);
            if (host == "images.example" || host == "127.0.0.1") return {"127.0.0.1"};
            if (host == "intranet.example") return {"10.1.2.3"};
            // One acceptable and one private address under the same name: the whole name has to be
            // refused. A check that looked only at the first address would let this host through.
            if (host == "split.example") return {"127.0.0.1", "192.168.1.10"};
            if (host == "v6.example") return {"::ffff:10.0.0.1"};
            // An empty list means that the name does not resolve, which is the case for
            // unknown.example and nowhere.example in the tests below.
            return {};
        });
    }
    void TearDown() override {
        // Nothing may go on to the system's resolver after the test.
        EXPECT_TRUE(test::waitUntil(20000, [] { return RemoteImagePool::instance().drained(); }));
        // The wait above is an EXPECT, not an ASSERT, so this line runs even after a time-out and
        // no resolver pointing into a dead fixture stays installed.
        setRemoteImageResolver({});
    }

    std::string at(int port, const std::string& path, const char* host = "images.example") {
        return "http://" + std::string(host) + ":" + std::to_string(port) + path;
    }

    // Hosts in the order they were looked up. A test clears the list and later finds it empty to
    // prove that a URL was turned down before any lookup.
    std::vector<std::string> asked;
};

TEST(RemoteImageAddresses, RefusesPrivateAndLocalAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"2606:4700::1111", true},
        {"10.0.0.1", false},
        {"127.0.0.1", false},
        {"0.1.2.3", false},
        {"169.254.1.1", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.10", false},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"100.128.0.1", true},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"198.18.0.1", false},
        {"198.19.255.1", false},
        {"198.20.0.1", true},
        {"192.0.0.8", false},
        {"192.0.2.1", true},
        {"::1", false},
        {"::", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:93.184.216.34", true},
        {"::10.0.0.1", false},
        {"fc00::1", false},
        {"fd12:3456::1", false},
        {"fe80::1", false},
        {"ff02::1", false},
        {"64:ff9b::a00:1", false},
        {"::ffff:0:a00:1", false},
        {"::ffff:0:5db8:d822", false},
        {"64:ff9b:1::a00:1", false},
        {"64:ff9b:1:ffff::1", false},
        {"64:ff9b:2::1", true},
        {"2002:c0a8:0101::1", false},
        {"2002:5db8:d822::1", true},
        {"", false},
        {"not an address", false},
    };
    for (const auto& [address, allowed] : cases) EXPECT_EQ(isPublicAddress(address), allowed) << address;
}

TEST_F(RemoteImages, FetchesFromAPublicNameAndNeverFromAPrivateOne) {
    test::Nginx nginx;
    nginx.putFile("blue.gif", blueGif());
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/blue.gif")), blueGif());
    // The fragment is for the client alone. If it were sent along, the server would look for
    // another file and the result would be empty.
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/blue.gif#frag")), blueGif());
    // An error status gives an empty string, the same result as a refused address, so callers have
    // one failure value to test.
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/missing.gif")), "");
    for (const char* host : {"intranet.example", "split.example", "v6.example", "unknown.example"})
        EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/blue.gif", host)), "") << host;
    // The resolver knows none of the following names, so an empty result alone would prove little.
    // Starting from an empty list makes the check after the loop meaningful. The names also cover
    // upper case, a trailing dot and a subdomain of localhost.
    asked.clear();
    for (const char* host :
         {"localhost", "printer.local", "db.internal", "nas.lan", "a.localhost", "LOCALHOST."})
        EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/blue.gif", host)), "") << host;
    EXPECT_TRUE(asked.empty());  // refused by name, never resolved
    EXPECT_EQ(fetchRemoteImage("ftp://images.example/blue.gif"), "");
    // Only the web's ports and unprivileged ones: never a mail, database or printer port of the host.
    for (const char* port : {"25", "22", "631", "1023"})
        EXPECT_EQ(fetchRemoteImage(std::string("http://images.example:") + port + "/blue.gif"), "") << port;
    // images.example does resolve here, so the still empty list shows that the scheme and the port
    // are checked before the name is looked up.
    EXPECT_TRUE(asked.empty());
    // Below 1024 only 80 and 443 are tested as accepted; 1023, refused above, and 1024, accepted
    // here, mark the boundary.
    EXPECT_TRUE(isRemoteImagePort(80) && isRemoteImagePort(443) && isRemoteImagePort(1024));
    // Host, port and file are all good in this URL, so the user name in front of the host is the
    // only reason left for a refusal.
    EXPECT_EQ(
        fetchRemoteImage("http://user@images.example:" + std::to_string(nginx.httpPort()) + "/blue.gif"), "");
}

TEST_F(RemoteImages, TakesEightMebibytesAndNotAByteMore) {
    test::Nginx nginx;
    // Two files one byte apart pin the limit exactly: the first must arrive whole, and the second
    // must give an empty result, not a picture cut at the limit. The larger file is asked for
    // under three paths, and the limit has to hold for each.
    nginx.makeSparseFile("exact.bin", kRemoteImageLimit);
    nginx.makeSparseFile("over.bin", kRemoteImageLimit + 1);
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/exact.bin")).size(), kRemoteImageLimit);
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/over.bin")), "");
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/chunked/over.bin")), "");
    EXPECT_EQ(fetchRemoteImage(at(nginx.httpPort(), "/close/over.bin")), "");
}

// A chain of scripted peers: each redirects to the next, the last answers with the picture.
struct Chain {
    std::vector<std::unique_ptr<ScriptedPeer>> peers;  // last one first
    // The chain is built backwards because a redirect can only name a port that is already open.
    // Chain(4) therefore makes five peers: the one with the picture first, then four redirects,
    // each pointing at the peer made just before it.
    explicit Chain(int redirects) {
        peers.push_back(std::make_unique<ScriptedPeer>(std::vector<test::PeerStep>{
            peer::readUntil("\r\n\r\n"), peer::send(imageAnswer(blueGif())), peer::close()}));
        for (int i = 0; i < redirects; ++i) {
            int next = peers.back()->port();
            // Every other hop is relative, resolved against the address it came from.
            std::string location = i % 2 ? "http://images.example:" + std::to_string(next) + "/p/q.gif"
                                         : "//images.example:" + std::to_string(next) + "/r/../p/q.gif";
            peers.push_back(std::make_unique<ScriptedPeer>(std::vector<test::PeerStep>{
                peer::readUntil("\r\n\r\n"), peer::send(redirectTo(location)), peer::close()}));
        }
    }
    // The peer made last is the entrance to the chain; the front one holds the picture and is
    // reached last.
    int firstPort() const { return peers.back()->port(); }
    std::string lastReceived() const { return peers.front()->received(); }
};

TEST_F(RemoteImages, FollowsFourRedirectsAndNotFive) {
    Chain four(4);
    EXPECT_EQ(fetchRemoteImage(at(four.firstPort(), "/start.gif")), blueGif());
    // The last hop was given as "/r/../p/q.gif" without a scheme, so this request line shows both
    // that the scheme was filled in and that the dot segments were removed before sending.
    EXPECT_EQ(four.lastReceived().rfind("GET /p/q.gif HTTP/1.1\r\n", 0), 0u) << four.lastReceived();
    Chain five(5);
    EXPECT_EQ(fetchRemoteImage(at(five.firstPort(), "/start.gif")), "");
    // The fifth redirect is received but not followed, so the peer with the picture sees no
    // request at all.
    EXPECT_EQ(five.lastReceived(), "");
    // A relative redirect on the same server.
    ScriptedPeer self({peer::readUntil("\r\n\r\n"), peer::send(redirectTo("img/blue.gif")), peer::close()});
    EXPECT_EQ(fetchRemoteImage(at(self.port(), "/dir/start")), "");  // its own redirect again, five times
    // "img/blue.gif" replaces the last segment of "/dir/start", which gives "/dir/img/blue.gif".
    // The next round would resolve against that address and give "/dir/img/img/blue.gif".
    EXPECT_NE(self.received().find("GET /dir/img/blue.gif HTTP/1.1"), std::string::npos);
}

TEST_F(RemoteImages, NeverGoesFromHttpsDownToHttpNorToAPrivateHost) {
    // The test authority has to be trusted first. Otherwise the https fetch would fail on its
    // certificate and the redirect would never be put to the test.
    test::TestCa::get().trust();
    const test::TestCa::Leaf& leaf = test::TestCa::get().leaf(test::TestCa::Good);
    ScriptedPeer plain({peer::readUntil("\r\n\r\n"), peer::send(imageAnswer(blueGif())), peer::close()});
    ScriptedPeer secure(
        {peer::readUntil("\r\n\r\n"), peer::send(redirectTo(at(plain.port(), "/blue.gif"))), peer::close()},
        &leaf, true);
    EXPECT_EQ(fetchRemoteImage("https://127.0.0.1:" + std::to_string(secure.port()) + "/a.gif"), "");
    // Once the script has run to its end, the redirect has been sent, so the empty result comes
    // from refusing the step down to http and not from a failed connection.
    EXPECT_TRUE(secure.waitDone(5000));
    EXPECT_EQ(plain.received(), "");

    // The first host is acceptable and only the redirect's target is private, so the address check
    // must be repeated for each hop.
    ScriptedPeer toPrivate({peer::readUntil("\r\n\r\n"),
                            peer::send(redirectTo(at(plain.port(), "/blue.gif", "intranet.example"))),
                            peer::close()});
    EXPECT_EQ(fetchRemoteImage(at(toPrivate.port(), "/a.gif")), "");
    EXPECT_EQ(plain.received(), "");

    // https with the picture itself works.
    ScriptedPeer good({peer::readUntil("\r\n\r\n"), peer::send(imageAnswer(blueGif())), peer::close()}, &leaf,
                      true);
    EXPECT_EQ(fetchRemoteImage("https://127.0.0.1:" + std::to_string(good.port()) + "/a.gif"), blueGif());
    EXPECT_NE(good.received().find("Accept: image/*,*/*;q=0.5\r\n"), std::string::npos);
}

TEST_F(RemoteImages, TheViewLoadsAtMostSixAtOnceAndReportsEachPicture) {
    // One slow server: every answer waits, so the downloads pile up.
    ScriptedPeer slow(
        {peer::readUntil("\r\n\r\n"), peer::pause(60), peer::send(imageAnswer(blueGif())), peer::close()});
    std::atomic<int> ready{0};
    HtmlPicture p(400, 400, [&] { ++ready; });
    std::string html;
    for (int i = 0; i < 14; ++i)
        html += "<img style='display:block' src='" + at(slow.port(), "/" + std::to_string(i) + ".gif") + "'>";
    // Fifteen tags now name fourteen different addresses, which is why both the request count and
    // the callback count below are fourteen.
    html += "<img src='" + at(slow.port(), "/0.gif") + "'>";  // the same picture twice: fetched once
    p.load(html, {}, true);
    EXPECT_EQ(p.view.requested.size(), 14u);
    ASSERT_TRUE(test::waitUntil(20000, [&] { return ready.load() == 14; })) << ready.load();
    // The upper bound checks the cap on parallel downloads. The lower bound below makes sure that
    // downloads really overlapped, since a pool working one by one would pass the first check too.
    EXPECT_LE(RemoteImagePool::instance().mostAtOnce(), RemoteImagePool::kThreads);
    EXPECT_GE(RemoteImagePool::instance().mostAtOnce(), 2);
    // Laid out again, the pictures have their size and show, one below the other.
    float before = p.height;
    // Sizes are known only once the pictures have arrived, so the height from the first layout is
    // too small and the view must be laid out again before painting.
    p.height = p.view.layout(400);
    EXPECT_GT(p.height, before);
    p.paint();
    EXPECT_EQ(p.at(2, 2), 0x0000FFu);
}

TEST_F(RemoteImages, AViewClosedDuringItsDownloadsIsNeverCalledBack) {
    // Every answer waits long enough for the view to be gone before any picture arrives.
    ScriptedPeer slow(
        {peer::readUntil("\r\n\r\n"), peer::pause(400), peer::send(imageAnswer(blueGif())), peer::close()});
    // The counter lives outside the inner block, so a late callback would still have a valid
    // object to count in and would show up as a failure.
    std::atomic<int> calls{0};
    {
        HtmlPicture p(100, 100, [&] { ++calls; });
        std::string html;
        // Twenty pictures are more than the pool runs at once, so the view goes away with some
        // downloads under way and others still waiting for a slot.
        for (int i = 0; i < 20; ++i)
            html += "<img src='" + at(slow.port(), "/" + std::to_string(i) + ".gif") + "'>";
        p.view.setHtml(html, {}, true);
    }
    // The count means something only when no work is left that could still call back.
    ASSERT_TRUE(test::waitUntil(20000, [] { return RemoteImagePool::instance().drained(); }));
    EXPECT_EQ(calls.load(), 0);
}

// A server that answers a picture's header at once and then sends its body a byte at a time, each byte
// well within the time-out of a single wait.
std::vector<test::PeerStep> dribble(int bytes, int everyMs) {
    std::vector<test::PeerStep> script = {
        peer::readUntil("\r\n\r\n"),
        peer::send("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 100000\r\n\r\n")};
    // The script lasts about bytes times everyMs: dribble(100, 100) takes about ten seconds and
    // dribble(300, 100) about thirty. Both send far fewer than the 100000 bytes promised, so the
    // picture is never complete.
    for (int i = 0; i < bytes; ++i) {
        script.push_back(peer::send("G"));
        script.push_back(peer::pause(everyMs));
    }
    script.push_back(peer::close());
    return script;
}

TEST_F(RemoteImages, ADownloadHasAnOverallDeadline) {
    ScriptedPeer slow(dribble(100, 100));
    auto start = std::chrono::steady_clock::now();
    // The deadline is a point in time, not a length, and covers the whole download. With 800 ms
    // allowed, the three-second bound leaves room for a slow machine and still lies well below the
    // script's ten seconds.
    EXPECT_EQ(fetchRemoteImage(at(slow.port(), "/slow.gif"), start + std::chrono::milliseconds(800)), "");
    EXPECT_LT(test::secondsSince(start), 3.0);
}

TEST_F(RemoteImages, ADocumentsDownloadsEndWithIt) {
    // Six pictures from servers that never finish take every slot of the program.
    std::vector<std::unique_ptr<ScriptedPeer>> stuck;
    std::string html;
    for (int i = 0; i < 6; ++i) {
        stuck.push_back(std::make_unique<ScriptedPeer>(dribble(300, 100)));
        html += "<img src='" + at(stuck.back()->port(), "/" + std::to_string(i) + ".gif") + "'>";
    }
    ScriptedPeer fast({peer::readUntil("\r\n\r\n"), peer::send(imageAnswer(blueGif())), peer::close()});
    std::string next = "<img style='display:block' src='" + at(fast.port(), "/next.gif") + "'>";
    // Two ways for a document to end: the same view loads another one, or the view itself is
    // destroyed. In the first round `old` is the reader; in the second it is `first`, which goes
    // out of scope before the next load.
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "view destroyed" : "document replaced");
        std::atomic<int> ready{0};
        HtmlPicture reader(100, 100, [&] { ++ready; });
        {
            HtmlPicture first(100, 100);
            HtmlPicture& old = destroyed ? first : reader;
            old.load(html, {}, true);
            // All six slots must be taken before going on, or the next picture could start in a
            // free one and prove nothing.
            ASSERT_TRUE(test::waitUntil(5000, [] { return RemoteImagePool::instance().running() == 6; }));
        }
        // The next mail's picture comes at once: the slots were freed the moment their document went.
        auto start = std::chrono::steady_clock::now();
        reader.load(next, {}, true);
        ASSERT_TRUE(test::waitUntil(5000, [&] { return ready.load() == 1; }));
        EXPECT_LT(test::secondsSince(start), 3.0);
        // The stuck servers would go on for about thirty seconds, so a pool that is empty within
        // three has really broken off their downloads.
        EXPECT_TRUE(test::waitUntil(3000, [] { return RemoteImagePool::instance().drained(); }));
        EXPECT_TRUE(reader.view.imageFor(at(fast.port(), "/next.gif")));
    }
}

TEST_F(RemoteImages, APictureFetchedForTheLastMailNeverLandsInTheNext) {
    ScriptedPeer slow(
        {peer::readUntil("\r\n\r\n"), peer::pause(300), peer::send(imageAnswer(blueGif())), peer::close()});
    // The fixed width and height keep a box of 20 by 20 on the page even without the picture, so
    // the pixel checked below lies where the picture would be drawn.
    std::string html =
        "<img style='display:block' width=20 height=20 src='" + at(slow.port(), "/a.gif") + "'>";
    HtmlPicture p(100, 100);
    p.load(html, {}, true);
    // The download must be under way before the document is replaced; otherwise there would be no
    // late result to keep out.
    ASSERT_TRUE(test::waitUntil(5000, [] { return RemoteImagePool::instance().running() == 1; }));
    // The next mail names the same picture, with remote pictures blocked.
    p.load(html, {}, false);
    ASSERT_TRUE(test::waitUntil(10000, [] { return RemoteImagePool::instance().drained(); }));
    // Both documents use the same address, so a result matched by address alone would turn up
    // here.
    EXPECT_FALSE(p.view.imageFor(at(slow.port(), "/a.gif")));
    p.paint();
    EXPECT_EQ(p.at(5, 5), 0xFFFFFFu);
}

TEST_F(RemoteImages, AViewStopsAtTwoHundredAddresses) {
    HtmlPicture p(100, 100);
    std::string html;
    // Names nobody resolves: refused at once, nothing is downloaded.
    for (int i = 0; i < 250; ++i) html += "<img src='http://nowhere.example/" + std::to_string(i) + ".gif'>";
    p.load(html, {}, true);
    // Requests stop at 200, while the count of remote pictures still covers all 250.
    EXPECT_EQ(p.view.requested.size(), 200u);
    EXPECT_EQ(p.view.remoteCount, 250);
}

}  // namespace
}  // namespace kivo
