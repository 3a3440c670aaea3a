/*
 * Drives real Conn objects over loopback sockets against peers that follow a fixed script of
 * sends, reads, pauses, closes and resets. The tests go from plain reading and waiting, through
 * the upgrade to TLS, to a table of failures and to connecting itself. Calls on a Conn share one
 * receive buffer, so each read goes on where the last one stopped and the order of calls in a test
 * matters. Failures are checked by the exact NetError text, and often by the time they took, since
 * a wait that ends too early or too late is as wrong as a bad message.
 */
#include "net/conn.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/error.h"
#include "net/wake_signal.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/loopback.h"
#include "tests/support/seconds_since.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::PeerStep;
using test::ScriptedPeer;
using test::TestCa;
namespace peer = test::peer;
using Clock = std::chrono::steady_clock;
using test::secondsSince;

// Words that are not known, here "" and "tls", fall to SSL, so a misspelt setting leads to an
// encrypted connection and not to a plain one. A number outside the modes, such as 7, is named
// "ssl" for the same reason.
TEST(SecurityModeTest, NamesRoundTripAndUnknownWordsMeanSsl) {
    EXPECT_EQ(parseSecurity("STARTTLS"), kSecurityStartTls);
    EXPECT_EQ(parseSecurity("none"), kSecurityNone);
    EXPECT_EQ(parseSecurity("PLAIN"), kSecurityNone);
    EXPECT_EQ(parseSecurity(""), kSecuritySsl);
    EXPECT_EQ(parseSecurity("tls"), kSecuritySsl);
    for (SecurityMode m : {kSecurityNone, kSecuritySsl, kSecurityStartTls})
        EXPECT_EQ(parseSecurity(securityName(m)), m);
    EXPECT_EQ(securityName(7), "ssl");
}

TEST(ConnTest, ReadsLinesCountsAndTheRestUntilClose) {
    ScriptedPeer p({peer::send("a\r\nb\rc\n12345rest"), peer::close()});
    auto conn = Conn::connect("127.0.0.1", p.port(), false, 5);
    EXPECT_EQ(conn->readLine(), "a\r\n");
    EXPECT_EQ(conn->readLine(), "b\rc\n");  // a lone CR does not end a line
    // Asking for no bytes takes nothing from the stream: the next call still starts at "1". After
    // "123" is taken, "45rest" is left for readAll, which here ends at the close, well below its
    // limit of 100.
    EXPECT_EQ(conn->readN(0), "");
    EXPECT_EQ(conn->readN(3), "123");
    EXPECT_EQ(conn->readAll(100), "45rest");
    // At the end of the stream fill throws and does not return quietly, so a loop that fills until
    // it has enough cannot spin.
    EXPECT_THROW(conn->fill(), NetError);
    conn->close();
    conn->close();
    EXPECT_EQ(conn->sock, -1);
}

TEST(ConnTest, ReadAllStopsAtTheLimit) {
    // Eleven bytes against a limit of ten: the answer is refused as a whole, not cut to the first
    // ten.
    ScriptedPeer p({peer::send("01234567890"), peer::close()});
    auto conn = Conn::connect("127.0.0.1", p.port(), false, 5);
    EXPECT_THAT([&] { conn->readAll(10); }, testing::ThrowsMessage<NetError>("Response too large"));
}

TEST(ConnTest, WaitReadableSeesBufferedBytesAndTimesOutOnSilence) {
    // Both lines go out in one send, so reading "x" is expected to leave "y" in the buffer. The
    // long pause keeps the socket open, because a close would also make it readable and spoil the
    // last check.
    ScriptedPeer p({peer::send("x\ny\n"), peer::pause(5000)});
    auto conn = Conn::connect("127.0.0.1", p.port(), false, 5);
    EXPECT_TRUE(conn->waitReadable(2000));
    EXPECT_EQ(conn->readLine(), "x\n");
    EXPECT_TRUE(conn->hasBuffered());
    EXPECT_EQ(conn->readLine(), "y\n");
    EXPECT_FALSE(conn->hasBuffered());
    EXPECT_FALSE(conn->waitReadable(100));
}

// A wait on a silent peer sleeps until something wakes it: a stop of its thread's flag or a raise of the
// signal it was given, from another thread while it sleeps or before it began, ends it at once as a
// time-out. While it sleeps the thread is not woken to look at the flag.
TEST(ConnTest, AStopOrARaisedSignalEndsASleepingWaitAtOnce) {
    struct Case {
        const char* name;
        bool byStop;
        bool before;
    };
    for (const Case& c : {Case{"stop while waiting", true, false}, Case{"stop before", true, true},
                          Case{"signal while waiting", false, false}, Case{"signal before", false, true}}) {
        ScriptedPeer p({peer::pause(20000)});
        auto conn = Conn::connect("127.0.0.1", p.port(), false, 30);
        std::atomic<bool> alive{true};
        // Ties the flag to this thread for the rest of the round. The wait below must run on the
        // same thread for a stop to reach it.
        const WaitWhileAlive scope(&alive);
        WakeSignal signal;
        auto act = [&] { c.byStop ? stopWaits(alive) : signal.raise(); };
        // Nobody is waiting yet, so the wake has to be remembered: a wait that began by forgetting
        // earlier wakes would sleep its full 15 seconds.
        if (c.before) act();
        std::thread other([&] {
            if (c.before) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the wait is asleep by then
            act();
        });
        // RUSAGE_THREAD counts this thread alone, so the sleeps of the peer and of the helper
        // thread do not disturb the figure.
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const auto asked = Clock::now();
        EXPECT_FALSE(conn->waitReadable(15000, signal.fd())) << c.name;
        const double took = secondsSince(asked);
        // Taken before the join, which may itself put this thread to sleep and would add to the
        // count.
        getrusage(RUSAGE_THREAD, &after);
        other.join();
        EXPECT_LT(took, c.before ? 0.3 : 2.0) << c.name;
        // Each sleep of the thread is a voluntary context switch. A wait that looked at the flag
        // every 100 ms would make about six in the 600 ms before the wake, so a limit of three
        // tells it from one long sleep.
        EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 3) << c.name << ": woken to look meanwhile";
    }
}

TEST(ConnTest, NegativeTimeOutWaitsForTheSlowPeer) {
    ScriptedPeer p({peer::pause(1500), peer::send("late\n")});
    auto conn = Conn::connect("127.0.0.1", p.port(), false, 1);
    // The peer stays silent for 1.5 s, longer than the 1 s given to connect, so the line can
    // arrive only if the negative value lifts the limit.
    conn->timeoutSec = -1;
    EXPECT_EQ(conn->readLine(), "late\n");
}

TEST(ConnTest, StartTlsUpgradesOnceAndRefusesEarlyData) {
    TestCa::get().trust();
    ScriptedPeer p({peer::send("220 ready\r\n"), peer::readUntil("STARTTLS\r\n"), peer::send("220 go\r\n"),
                    peer::startTls(), peer::readUntil("PING\r\n"), peer::send("PONG\r\n"), peer::close()},
                   &TestCa::get().leaf(TestCa::Good));
    auto conn = Conn::connect("localhost", p.port(), false, 5);
    EXPECT_EQ(conn->readLine(), "220 ready\r\n");
    conn->sendAll("STARTTLS\r\n");
    EXPECT_EQ(conn->readLine(), "220 go\r\n");
    conn->startTls();
    conn->startTls();  // already TLS: nothing
    conn->sendAll("PING\r\n");
    EXPECT_EQ(conn->readLine(), "PONG\r\n");
    EXPECT_EQ(conn->serverCertPin(), TestCa::get().leaf(TestCa::Good).pin);

    // The stray X follows the greeting before any handshake. It may come in a later read than the
    // greeting, so the loop below fills until it is buffered; without that the refusal would
    // depend on timing.
    ScriptedPeer eager({peer::send("220 ready\r\nX"), peer::pause(5000)});
    auto plain = Conn::connect("127.0.0.1", eager.port(), false, 5);
    EXPECT_EQ(plain->readLine(), "220 ready\r\n");
    while (!plain->hasBuffered()) plain->fill();
    // Bytes already buffered came unencrypted. If the upgrade went on, they would later be read as
    // though they had come over TLS.
    EXPECT_THAT([&] { plain->startTls(); },
                testing::ThrowsMessage<NetError>("Server sent data before STARTTLS completed"));
}

// One row per way a connection fails: what the peer does, what we do, the error, and how long it may take.
struct FailureCase {
    const char* name;
    std::vector<PeerStep> script;
    bool tls;  // TLS from the first byte (Good leaf)
    // Gets a connected Conn and must end in a NetError; returning normally fails the row.
    std::function<void(Conn&)> action;
    const char* message;
    // Shows that a time-out row really waited: with a limit of 1 s, 0.9 leaves a little room for
    // the clock.
    double atLeast;  // seconds
    double atMost;
    bool writesMuch = false;  // writes bigWrite(), made before the clock starts
};

// 64 MiB to write, more than any socket buffer takes.
const std::string& bigWrite() {
    // Built on first use and then shared by the rows that write it, so the 67,108,864 bytes are
    // filled once.
    static const std::string big(64 << 20, 'a');
    return big;
}

// GoogleTest finds this by argument type and prints the row's name, where it would otherwise dump
// the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ConnFailureTest, RaisesItsMessageInBoundedTime) {
    const FailureCase& c = GetParam();
    TestCa::get().trust();
    ScriptedPeer p(c.script, &TestCa::get().leaf(TestCa::Good), c.tls);
    // Filling 64 MiB takes time of its own, which must not count against the row's upper bound.
    if (c.writesMuch) bigWrite();
    auto start = Clock::now();
    try {
        // Inside the try and after the clock starts, so an error while connecting is compared with
        // the row's message too, and the TLS handshake counts towards the time.
        auto conn = Conn::connect("localhost", p.port(), c.tls, 1);
        c.action(*conn);
        ADD_FAILURE() << "no error";
    } catch (const NetError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    double took = secondsSince(start);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, c.atMost);
}

// Sent 2000 times this makes 131,072,000 bytes, nearly twice the 64 MiB line limit, so the limit
// is reached before the peer runs out.
const std::string kBlock(65536, 'x');

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. In the reset rows the peer first reads one byte, which puts the reset after
// writing has begun.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConnFailureTest,
    testing::Values(
        FailureCase{"silent_peer",
                    {peer::pause(10000)},
                    false,
                    [](Conn& c) { c.readLine(); },
                    "Read timed out",
                    0.9,
                    2.0},
        FailureCase{"silent_peer_during_tls_handshake",
                    {peer::pause(10000)},
                    false,
                    [](Conn& c) { c.startTls(); },
                    "Read timed out (TLS)",
                    0.9,
                    2.0},
        FailureCase{"silent_tls_peer",
                    {peer::send("hi\n"), peer::pause(10000)},
                    true,
                    [](Conn& c) {
                        // This line proves that the handshake is over and data flows, so the
                        // time-out that follows belongs to a plain read and its text lacks the
                        // "(TLS)" of the handshake row.
                        c.readLine();
                        c.readN(1);
                    },
                    "Read timed out",
                    0.9,
                    2.0},
        FailureCase{"closes_mid_line",
                    {peer::send("no end"), peer::close()},
                    false,
                    [](Conn& c) { c.readLine(); },
                    "Connection closed by server",
                    0,
                    2.0},
        FailureCase{"closes_during_tls_handshake",
                    {peer::readBytes(1), peer::close(), peer::pause(3000)},
                    false,
                    [](Conn& c) { c.startTls(); },
                    "Server closed the connection during TLS handshake",
                    0,
                    2.0},
        FailureCase{"resets_while_we_write",
                    {peer::readBytes(1), peer::reset()},
                    false,
                    [](Conn& c) { c.sendAll(bigWrite()); },
                    "Connection lost while writing",
                    0,
                    30.0,
                    true},
        FailureCase{"resets_while_we_write_tls",
                    {peer::readBytes(1), peer::reset()},
                    true,
                    [](Conn& c) { c.sendAll(bigWrite()); },
                    "Connection lost while writing",
                    0,
                    30.0,
                    true},
        // A peer that never reads: once the socket buffers are full, the next wait to write runs out.
        FailureCase{"peer_that_never_reads",
                    {peer::pause(10000)},
                    false,
                    [](Conn& c) { c.sendAll(bigWrite()); },
                    "Write timed out",
                    0.9,
                    3.0,
                    true},
        FailureCase{"tls_peer_that_never_reads",
                    {peer::pause(10000)},
                    true,
                    [](Conn& c) { c.sendAll(bigWrite()); },
                    "Write timed out",
                    0.9,
                    3.0,
                    true},
        FailureCase{"closed_connection",
                    {peer::pause(10000)},
                    false,
                    [](Conn& c) {
                        c.close();
                        // There is nothing to write, so the error can come only from the closed
                        // state, not from a failed send.
                        c.sendAll("");
                    },
                    "Connection closed",
                    0,
                    1.0},
        // A line without end is refused after 64 MiB, however fast it comes, and the buffer stays bounded.
        FailureCase{"line_without_end",
                    {peer::sendRepeated(kBlock, 2000)},
                    false,
                    [](Conn& c) {
                        try {
                            c.readLine();
                        } catch (...) {
                            // The limit may be overshot by what one read brings in, hence the
                            // extra kReadSize. The exception then goes on to the test body, which
                            // compares its message.
                            EXPECT_LE(c.rbuf.size(), Conn::kLineLimit + Conn::kReadSize);
                            throw;
                        }
                    },
                    "Line too long",
                    0,
                    30.0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ConnConnectTest, FailuresNameTheHostAndTheReason) {
    int port = test::freeLoopbackPort();
    EXPECT_THAT([&] { Conn::connect("127.0.0.1", port, false, 2); },
                testing::ThrowsMessage<NetError>("Can't connect to 127.0.0.1:" + std::to_string(port) +
                                                 " (connection refused)"));
    // A name that is malformed fails in the resolver itself, without asking any name server.
    EXPECT_THAT([&] { Conn::connect("nosuch..invalid", 80, false, 2); },
                testing::ThrowsMessage<NetError>("Can't find server nosuch..invalid"));
}

TEST(ConnConnectTest, ConnectTimesOutWhenTheServerNeverAnswers) {
    // A listener whose accept queue is full drops new connection attempts without a word.
    int listener = test::listenLoopback(0, 0);
    int port = test::boundPort(listener);
    // Keeps the connections open while the queue fills.
    std::vector<std::unique_ptr<Conn>> queued;
    // How many connections fit with a backlog of 0 is up to the kernel, so the loop tries up to
    // eight. The first failure is taken as the sign of a full queue, and a second attempt is then
    // timed and its message checked.
    for (int i = 0; i < 8; ++i) {
        try {
            queued.push_back(Conn::connect("127.0.0.1", port, false, 1));
        } catch (const NetError& e) {
            auto start = Clock::now();
            EXPECT_THAT([&] { Conn::connect("127.0.0.1", port, false, 1); },
                        testing::ThrowsMessage<NetError>(
                            "Can't connect to 127.0.0.1:" + std::to_string(port) + " (timed out)"));
            EXPECT_LE(secondsSince(start), 2.0);
            ::close(listener);
            return;
        }
    }
    ::close(listener);
    FAIL() << "the accept queue never filled";
}

TEST(ConnTest, WorksWithMoreThan1100DescriptorsOpen) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 1400) {
        // A process without privileges may raise its soft limit up to the hard one, not beyond.
        lim.rlim_cur = std::min<rlim_t>(1400, lim.rlim_max);
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    ASSERT_GE(lim.rlim_cur, 1200u) << "the hard descriptor limit is too low for this test";
    std::vector<int> held;
    // New descriptors take the lowest free number, so holding 1100 pushes the sockets opened next
    // above 1024.
    for (int i = 0; i < 1100; ++i) held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    TestCa::get().trust();
    {
        ScriptedPeer plain({peer::send("hello\n"), peer::pause(5000)});
        ScriptedPeer tls({peer::send("secure\n"), peer::pause(5000)}, &TestCa::get().leaf(TestCa::Good),
                         true);
        auto a = Conn::connect("127.0.0.1", plain.port(), false, 5);
        auto b = Conn::connect("127.0.0.1", tls.port(), true, 5);
        // Makes sure the test reaches the range it is about: select() with the usual fd_set
        // handles descriptors up to 1023, so waits built on it would fail here.
        EXPECT_GT(a->sock, 1024);
        EXPECT_EQ(a->readLine(), "hello\n");
        EXPECT_EQ(b->readLine(), "secure\n");
        EXPECT_FALSE(b->waitReadable(200));
    }
    for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace kivo
