#include "tests/support/test_ca.h"

#include <cstdlib>
#include <memory>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

namespace {

const char* kCaConfig = R"([ca]
default_ca = test
[test]
dir = .
database = index.txt
new_certs_dir = issued
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = @names
[names]
DNS.1 = localhost
IP.1 = 127.0.0.1
IP.2 = 127.0.0.2
IP.3 = 127.0.0.3
IP.4 = 127.0.0.4
[wrong]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong.example.org
[intermediate]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
)";

std::string pinOf(const std::string& dir, const std::string& cert) {
    // "sha256 Fingerprint=AB:CD:..." to "abcd..."
    std::string out =
        runProgramChecked({"openssl", "x509", "-in", dir + "/" + cert, "-noout", "-fingerprint", "-sha256"});
    std::string pin;
    for (char c : out.substr(out.find('=') + 1)) {
        if (c >= 'A' && c <= 'F')
            pin += char(c - 'A' + 'a');
        else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            pin += c;
    }
    return pin;
}

}  // namespace

TestCa& TestCa::get() {
    static TestCa ca;
    return ca;
}

TestCa::TestCa() {
    // Kept for the life of the process: servers started by any test read these files.
    static TempDir dir("kivo-ca");
    folder_ = dir.path().string();
    const std::string d = folder_;
    auto at = [&](const std::string& name) { return d + "/" + name; };
    dir.write("ca.cnf", kCaConfig);
    dir.write("index.txt", "");
    dir.write("serial", "1000\n");
    dir.write("issued/.keep", "");

    auto key = [&](const std::string& name) {
        runProgramChecked({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-out", at(name)});
    };
    key("root.key");
    key("int.key");
    key("leaf.key");
    runProgramChecked({"openssl", "req", "-x509", "-new", "-key", at("root.key"), "-subj",
                       "/CN=Kivo Test Root", "-days", "3650", "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", at("root.pem")});
    runProgramChecked({"openssl", "req", "-new", "-key", at("int.key"), "-subj", "/CN=Kivo Test Intermediate",
                       "-out", at("int.csr")});
    runProgramChecked({"openssl", "x509", "-req", "-in", at("int.csr"), "-CA", at("root.pem"), "-CAkey",
                       at("root.key"), "-CAcreateserial", "-days", "3650", "-extfile", at("ca.cnf"),
                       "-extensions", "intermediate", "-out", at("int.pem")});
    root_ = at("root.pem");

    // openssl ca runs in the folder so the relative paths of its configuration resolve.
    auto issue = [&](const std::string& name, const std::string& section, const std::string& start,
                     const std::string& end) {
        runProgramChecked({"openssl", "req", "-new", "-key", at("leaf.key"), "-subj", "/CN=" + name, "-out",
                           at(name + ".csr")});
        std::vector<std::string> args = {
            "sh",
            "-c",
            "cd \"$0\" && openssl ca -batch -notext -config ca.cnf -cert int.pem "
            "-keyfile int.key -extensions \"$1\" -startdate \"$2\" -enddate \"$3\" "
            "-in \"$4.csr\" -out \"$4.pem\"",
            d,
            section,
            start,
            end,
            name};
        runProgramChecked(args);
    };
    issue("good", "leaf", "20240101000000Z", "20740101000000Z");
    issue("twin", "leaf", "20240101000000Z", "20740101000000Z");
    issue("expired", "leaf", "20200101000000Z", "20210101000000Z");
    issue("future", "leaf", "20900101000000Z", "20910101000000Z");
    issue("wrong", "wrong", "20240101000000Z", "20740101000000Z");
    runProgramChecked({"openssl", "req", "-x509", "-new", "-key", at("leaf.key"), "-subj", "/CN=localhost",
                       "-days", "3650", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                       "basicConstraints=critical,CA:FALSE", "-out", at("self.pem")});

    const std::string intermediate = readFile(at("int.pem"));
    auto make = [&](Kind kind, const std::string& name, bool withIntermediate) {
        Leaf& leaf = leaves_[kind];
        leaf.cert = at(name + ".pem");
        leaf.key = at("leaf.key");
        leaf.chain =
            dir.write(name + "-chain.pem", readFile(leaf.cert) + (withIntermediate ? intermediate : ""));
        leaf.pin = pinOf(d, name + ".pem");
    };
    make(Good, "good", true);
    make(Expired, "expired", true);
    make(NotYetValid, "future", true);
    make(WrongName, "wrong", true);
    make(SelfSigned, "self", false);
    make(NoIntermediate, "twin", false);
}

void TestCa::trust() const {
    ::setenv("SSL_CERT_FILE", root_.c_str(), 1);
}

}  // namespace kivo::test
