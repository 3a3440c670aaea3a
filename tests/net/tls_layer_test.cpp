#include "net/tls_layer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/error.h"
#include "net/conn.h"
#include "tests/peers/openssl_server.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_ca.h"

namespace kivo {
namespace {

using test::OpenSslServer;
using test::TestCa;
namespace peer = test::peer;

std::string rejected(const std::string& host, const std::string& reason) {
    return "TLS: " + host + "'s certificate was rejected — " + reason;
}

// One row per certificate situation: the server's leaf and protocol, what we dial, the mailbox's
// certificate setting, and the error ("" when the connection must work).
struct CertCase {
    const char* name;
    TestCa::Kind served;
    std::vector<std::string> serverArgs;
    const char* host;
    bool insecure;
    int pinOf;  // -1: no pin, else the TestCa kind whose pin the mailbox holds
    std::string error;
};

void PrintTo(const CertCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsCertificateTest : public testing::TestWithParam<CertCase> {};

TEST_P(TlsCertificateTest, AcceptsOrRefusesWithItsReason) {
    const CertCase& c = GetParam();
    TestCa& ca = TestCa::get();
    ca.trust();
    OpenSslServer server(ca.leaf(c.served), c.serverArgs);
    std::string pin = c.pinOf < 0 ? "" : ca.leaf(TestCa::Kind(c.pinOf)).pin;
    try {
        auto conn = Conn::connect(c.host, server.port(), true, 5, c.insecure, pin);
        EXPECT_EQ(c.error, "") << "connected";
        EXPECT_EQ(conn->serverCertPin(), ca.leaf(c.served).pin);
        conn->sendAll("GET / HTTP/1.0\r\n\r\n");
        EXPECT_THAT(conn->readLine(), testing::StartsWith("HTTP/1.0 200"));
    } catch (const NetError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
    }
}

const std::string kUntrusted = "it's self-signed or its issuer isn't trusted";

INSTANTIATE_TEST_SUITE_P(
    Rows, TlsCertificateTest,
    testing::Values(
        CertCase{"valid_by_name", TestCa::Good, {}, "localhost", false, -1, ""},
        CertCase{"valid_by_ip_address", TestCa::Good, {}, "127.0.0.1", false, -1, ""},
        CertCase{"tls_1_2", TestCa::Good, {"-tls1_2"}, "localhost", false, -1, ""},
        CertCase{"tls_1_3", TestCa::Good, {"-tls1_3"}, "localhost", false, -1, ""},
        CertCase{"expired",
                 TestCa::Expired,
                 {},
                 "localhost",
                 false,
                 -1,
                 rejected("localhost", "it has expired or isn't valid yet")},
        CertCase{"not_yet_valid",
                 TestCa::NotYetValid,
                 {},
                 "localhost",
                 false,
                 -1,
                 rejected("localhost", "it has expired or isn't valid yet")},
        CertCase{"wrong_name",
                 TestCa::WrongName,
                 {},
                 "localhost",
                 false,
                 -1,
                 rejected("localhost", "it was issued for a different server name")},
        CertCase{"wrong_ip_address",
                 TestCa::WrongName,
                 {},
                 "127.0.0.1",
                 false,
                 -1,
                 rejected("127.0.0.1", "it was issued for a different server name")},
        CertCase{
            "self_signed", TestCa::SelfSigned, {}, "localhost", false, -1, rejected("localhost", kUntrusted)},
        CertCase{"chain_without_intermediate",
                 TestCa::NoIntermediate,
                 {},
                 "localhost",
                 false,
                 -1,
                 rejected("localhost", "its issuer chain is incomplete")},
        // The certificate setting: a pin lets exactly its certificate pass, nothing else.
        CertCase{"pinned_self_signed", TestCa::SelfSigned, {}, "localhost", true, TestCa::SelfSigned, ""},
        CertCase{"pinned_expired", TestCa::Expired, {}, "localhost", true, TestCa::Expired, ""},
        CertCase{"other_pin",
                 TestCa::SelfSigned,
                 {},
                 "localhost",
                 true,
                 TestCa::Expired,
                 rejected("localhost", kUntrusted)},
        CertCase{"pin_ignored_while_checking",
                 TestCa::SelfSigned,
                 {},
                 "localhost",
                 false,
                 TestCa::SelfSigned,
                 rejected("localhost", kUntrusted)},
        CertCase{"valid_despite_other_pin", TestCa::Good, {}, "localhost", true, TestCa::Expired, ""},
        CertCase{"first_connection_without_pin", TestCa::SelfSigned, {}, "localhost", true, -1, ""}),
    [](const testing::TestParamInfo<CertCase>& info) { return std::string(info.param.name); });

TEST(TlsLayerTest, APeerThatIsNotTlsFailsTheHandshake) {
    test::ScriptedPeer p({peer::readBytes(1), peer::send("HTTP/1.1 400 Bad Request\r\n\r\n"), peer::close(),
                          peer::pause(3000)});
    try {
        Conn::connect("localhost", p.port(), true, 5);
        ADD_FAILURE() << "connected";
    } catch (const NetError& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("TLS handshake with localhost failed: "));
    }
}

TEST(TlsLayerTest, PeerCloseNotifyEndsReadsAfterTheData) {
    TestCa::get().trust();
    test::ScriptedPeer p({peer::send("last words"), peer::close(), peer::pause(3000)},
                         &TestCa::get().leaf(TestCa::Good), true);
    auto conn = Conn::connect("localhost", p.port(), true, 5);
    EXPECT_EQ(conn->readAll(100), "last words");
}

// Tracing is switched on for a whole process, so the traced connection runs in a child copy of this
// program (the test below) while this one checks what it wrote.
TEST(TlsTraceTest, TracesTheHandshakeOnlyWhenAskedAndNeverTheData) {
    TestCa& ca = TestCa::get();
    ca.trust();
    OpenSslServer server(ca.leaf(TestCa::Good));

    testing::internal::CaptureStderr();
    { Conn::connect("localhost", server.port(), true, 5)->sendAll("LOGIN me hunter2\r\n"); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string port = std::to_string(server.port());
    test::ProgramResult child = test::runProgram({"env", "KIVO_TLS_TRACE=1", "KIVO_TRACE_CHILD_PORT=" + port,
                                                  "SSL_CERT_FILE=" + ca.rootCert(), self,
                                                  "--gtest_filter=TlsTraceTest.ChildConnects"});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_THAT(child.output, testing::HasSubstr("  [tls localhost] handshake -> "));
    EXPECT_THAT(child.output, testing::HasSubstr("  [tls localhost] SSL_connect -> done, TLSv1.3"));
    EXPECT_THAT(child.output, testing::Not(testing::HasSubstr("hunter2")));
}

TEST(TlsTraceTest, ChildConnects) {
    const char* port = std::getenv("KIVO_TRACE_CHILD_PORT");
    if (!port) GTEST_SKIP() << "run by TracesTheHandshakeOnlyWhenAskedAndNeverTheData";
    Conn::connect("localhost", std::atoi(port), true, 5)->sendAll("LOGIN me hunter2\r\n");
}

}  // namespace
}  // namespace kivo
