/*
 * Hands out certificates from two sources. The fixed kinds are read from the build's CA folder
 * when the single instance is constructed, and leaves for further IP addresses are signed on
 * demand with the openssl command and cached by address. Both end up as the same set of paths plus
 * a pin, and they share one private key.
 */
#include "tests/support/test_ca.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

// Constructed on the first call, once even with several threads. If the constructor throws, the
// next call tries again.
TestCa& TestCa::get() {
    static TestCa ca;
    return ca;
}

// Made once per build by tests/support/make_test_ca; every test program reads the same files.
TestCa::TestCa() : folder_(KIVO_TEST_CA) {
    if (!std::filesystem::exists(folder_ + "/made"))
        throw std::runtime_error("the test CA is missing from " + folder_ + ": build the tests first");
    root_ = folder_ + "/root.pem";
    // One name gives all paths: "good" becomes good.pem, good-chain.pem and good.pin. The pin
    // loses its line end, which would spoil a comparison.
    auto make = [&](Kind kind, const std::string& name) {
        Leaf& leaf = leaves_[kind];
        leaf.cert = folder_ + "/" + name + ".pem";
        leaf.key = folder_ + "/leaf.key";
        leaf.chain = folder_ + "/" + name + "-chain.pem";
        leaf.pin = readFile(folder_ + "/" + name + ".pin");
        while (!leaf.pin.empty() && (leaf.pin.back() == '\n' || leaf.pin.back() == '\r')) leaf.pin.pop_back();
    };
    make(Good, "good");
    make(Expired, "expired");
    make(NotYetValid, "future");
    make(WrongName, "wrong");
    make(SelfSigned, "self");
    make(NoIntermediate, "twin");
}

// The lock covers the whole making, so two threads asking for one address get one leaf. References
// stay valid because map entries do not move and none is removed.
const TestCa::Leaf& TestCa::leafFor(const std::string& ip) {
    std::lock_guard lock(extraMutex_);
    if (auto found = extra_.find(ip); found != extra_.end()) return found->second;
    // Signed by the shared intermediate, made in a folder of this process (the CA's folder is only read).
    static TempDir own("kivo-ca-extra");
    const std::string name = "ip-" + ip;
    const std::string ext = own.write(name + ".ext",
                                      "basicConstraints = critical,CA:FALSE\n"
                                      "keyUsage = critical,digitalSignature,keyEncipherment\n"
                                      "extendedKeyUsage = serverAuth\n"
                                      "subjectAltName = DNS:localhost,IP:" +
                                          ip + "\n");
    runProgramChecked({"openssl", "req", "-new", "-key", folder_ + "/leaf.key", "-subj", "/CN=" + ip, "-out",
                       own.file(name + ".csr")});
    // The serial grows with the cache: 100000 for the first extra leaf, 100001 for the second.
    runProgramChecked({"openssl", "x509", "-req", "-in", own.file(name + ".csr"), "-CA", folder_ + "/int.pem",
                       "-CAkey", folder_ + "/int.key", "-set_serial", std::to_string(100000 + extra_.size()),
                       "-days", "3650", "-extfile", ext, "-out", own.file(name + ".pem")});
    Leaf& leaf = extra_[ip];
    leaf.cert = own.file(name + ".pem");
    leaf.key = folder_ + "/leaf.key";
    leaf.chain = own.write(name + "-chain.pem", readFile(leaf.cert) + readFile(folder_ + "/int.pem"));
    const std::string fingerprint =
        runProgramChecked({"openssl", "x509", "-in", leaf.cert, "-noout", "-fingerprint", "-sha256"});
    // Cutting after '=' matters, since the label before it contains hexadecimal characters too.
    // Colons and the line end are dropped: "AB:0C" becomes "ab0c".
    for (char c : fingerprint.substr(fingerprint.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) leaf.pin += static_cast<char>(std::tolower(c));
    return leaf;
}

void TestCa::trust() const {
    ::setenv("SSL_CERT_FILE", root_.c_str(), 1);
}

}  // namespace kivo::test
