#pragma once
// The test certificate authority, made with the openssl command once per build (tests/support/make_test_ca,
// run by the build into the build tree) and shared by every test program: a root, an intermediate signed
// by it, and leaves signed by the intermediate. Tests trust it
// through SSL_CERT_FILE only (trust() sets it; call it before the first TLS connection of the process,
// since the TLS layer reads the trusted roots once).
//
//   TestCa& ca = TestCa::get();
//   ca.trust();
//   const TestCa::Leaf& leaf = ca.leaf(TestCa::Good);  // leaf.chain / leaf.key for a server
//
// Every leaf carries the names localhost and 127.0.0.1 (so one leaf serves both), except WrongName. Those
// issued by the intermediate also carry 127.0.0.2 to 127.0.0.5, where the mail-server fixture listens too.

#include <map>
#include <mutex>
#include <string>

namespace kivo::test {

class TestCa {
public:
    enum Kind {
        Good,            // valid now, chain root > intermediate > leaf
        Expired,         // valid in 2020 only
        NotYetValid,     // valid from 2090 on
        WrongName,       // issued for wrong.example.org
        SelfSigned,      // its own issuer, not under the root
        NoIntermediate,  // the Good leaf's twin served without its intermediate
        KindCount
    };

    struct Leaf {
        std::string cert;   // the leaf alone (PEM)
        std::string chain;  // what a server sends: the leaf, then the intermediate unless NoIntermediate
        std::string key;    // the leaf's private key (PEM)
        std::string pin;    // SHA-256 of the leaf (DER) as 64 lower-case hexadecimal digits
    };

    static TestCa& get();

    const Leaf& leaf(Kind kind) const { return leaves_[kind]; }
    // A good leaf for one more IP address (and localhost), made on first use: for a server a test starts
    // on a loopback address of its own.
    const Leaf& leafFor(const std::string& ip);
    const std::string& rootCert() const { return root_; }
    const std::string& folder() const { return folder_; }
    // Sets SSL_CERT_FILE to the root certificate.
    void trust() const;

private:
    TestCa();
    std::string folder_;
    std::string root_;
    Leaf leaves_[KindCount];
    std::map<std::string, Leaf> extra_;
    std::mutex extraMutex_;
};

}  // namespace kivo::test
