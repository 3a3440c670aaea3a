#pragma once
// nginx (Debian's nginx-light) as the HTTP and HTTPS peer: one process started from a configuration in a
// temporary folder, listening on 127.0.0.1 on two free ports (http and https, with the TestCa's Good leaf),
// stopped by the destructor. It serves the files under docroot() and these locations:
//
//   /<file>              the file, framed by Content-Length (HEAD works on it too)
//   /chunked/<file>      the same file, chunked, with a trailer "X-Kivo-Trailer: done"
//   /close/<file>        the same file without any length: delimited by closing the connection
//   /no-content          204
//   /not-modified        304
//   /redirect            302 to /target
//
// Files can be added while it runs; makeSparseFile makes large bodies without writing them out.

#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

class Nginx {
public:
    Nginx();
    ~Nginx();

    int httpPort() const { return httpPort_; }
    int httpsPort() const { return httpsPort_; }
    const std::string& docroot() const { return docroot_; }
    // "http://127.0.0.1:<port><path>" or "https://<host>:<port><path>"
    std::string url(const std::string& path, bool tls = false, const std::string& host = "127.0.0.1") const;
    // Writes a file under docroot.
    void putFile(const std::string& name, const std::string& content) const;
    // A file of `size` zero bytes that takes no disk space.
    void makeSparseFile(const std::string& name, size_t size) const;

private:
    TempDir dir_{"kivo-nginx"};
    std::string docroot_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace kivo::test
