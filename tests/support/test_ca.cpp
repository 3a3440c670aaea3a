#include "tests/support/test_ca.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/read_file.h"

namespace kivo::test {

TestCa& TestCa::get() {
    static TestCa ca;
    return ca;
}

// Made once per build by tests/support/make_test_ca; every test program reads the same files.
TestCa::TestCa() : folder_(KIVO_TEST_CA) {
    if (!std::filesystem::exists(folder_ + "/made"))
        throw std::runtime_error("the test CA is missing from " + folder_ + ": build the tests first");
    root_ = folder_ + "/root.pem";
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

void TestCa::trust() const {
    ::setenv("SSL_CERT_FILE", root_.c_str(), 1);
}

}  // namespace kivo::test
