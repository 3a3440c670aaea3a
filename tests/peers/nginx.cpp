/*
 * Generates an nginx configuration, runs nginx on it as a child process and fills the folder it
 * serves. The constructor creates the document root, then makes up to five attempts to pick ports,
 * write the configuration and launch, and returns once both ports answer, so a constructed object
 * is ready for requests. The file methods write straight into that folder, which nginx reads per
 * request, so no reload is needed.
 */
#include "tests/peers/nginx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/loopback.h"
#include "tests/support/read_file.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

namespace {

std::string config(const std::string& dir, const std::string& docroot, int http, int https) {
    const TestCa::Leaf& leaf = TestCa::get().leaf(TestCa::Good);
    std::string c;
    if (::geteuid() == 0) c += "user root;\n";  // the folder is private to us
    // With no daemon and no master, the server stays in the very process ChildProcess started, so
    // stopping that child stops nginx.
    c += "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\n";
    c += "error_log " + dir + "/error.log warn;\n";
    c += "events { worker_connections 256; }\n";
    c += "http {\n";
    c += "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_timeout 5;\n";
    // Without these lines nginx would use its built-in temporary folders, which an ordinary user
    // may not be able to write.
    for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c += std::string("  ") + t + "_temp_path " + dir + "/" + t + ";\n";
    c += "  types { application/json json; text/plain txt; }\n  default_type application/octet-stream;\n";
    c += "  server {\n";
    c += "    listen 127.0.0.1:" + std::to_string(http) + ";\n";
    c += "    listen 127.0.0.1:" + std::to_string(https) + " ssl;\n";
    c += "    ssl_certificate " + leaf.chain + ";\n    ssl_certificate_key " + leaf.key + ";\n";
    c += "    root " + docroot + ";\n";
    // The addition filter drops the length of what it wraps, so these are chunked or close-delimited.
    c += "    location /chunked/ { alias " + docroot +
         "/; addition_types *; add_after_body /empty;"
         " add_trailer X-Kivo-Trailer done; }\n";
    // With chunking off as well, only the end of the connection marks the end of the body. alias
    // drops the prefix: /close/a.txt reads a.txt in docroot, where root would look for
    // close/a.txt.
    c += "    location /close/ { alias " + docroot +
         "/; addition_types *; add_after_body /empty;"
         " chunked_transfer_encoding off; }\n";
    c += "    location = /empty { return 200 \"\"; }\n";
    c += "    location = /no-content { return 204; }\n";
    c += "    location = /not-modified { return 304; }\n";
    c += "    location = /redirect { return 302 /target; }\n";
    c += "  }\n}\n";
    return c;
}

}  // namespace

Nginx::Nginx() {
    docroot_ = dir_.file("www");
    ::mkdir(docroot_.c_str(), 0755);
    std::string log;
    // A port picked as free can be taken before nginx binds it: start again on fresh ports then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        httpPort_ = freeLoopbackPort();
        httpsPort_ = freeLoopbackPort();
        if (httpsPort_ == httpPort_) continue;
        std::string conf =
            dir_.write("nginx.conf", config(dir_.path().string(), docroot_, httpPort_, httpsPort_));
        // -e names the error log before the configuration is parsed, so early failures can be
        // reported from it too.
        process_ =
            std::make_unique<ChildProcess>(std::vector<std::string>{"nginx", "-p", dir_.path().string() + "/",
                                                                    "-c", conf, "-e", dir_.file("error.log")},
                                           dir_.file("output.log"));
        // An answering port alone proves little, since another process may have taken it;
        // running() confirms that our nginx survived.
        if (waitForPort(httpPort_, 10000) && waitForPort(httpsPort_, 2000) && process_->running()) return;
        process_->stop();
        log = readFile(dir_.file("error.log")) + readFile(dir_.file("output.log"));
    }
    throw std::runtime_error("nginx did not start: " + log);
}

Nginx::~Nginx() {
    if (process_) process_->stop();
}

std::string Nginx::url(const std::string& path, bool tls, const std::string& host) const {
    return std::string(tls ? "https://" : "http://") + host + ":" +
           std::to_string(tls ? httpsPort_ : httpPort_) + path;
}

void Nginx::putFile(const std::string& name, const std::string& content) const {
    std::ofstream out(docroot_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << content;
}

void Nginx::makeSparseFile(const std::string& name, size_t size) const {
    std::string path = docroot_ + "/" + name;
    // truncate needs an existing file, and emptying it first leaves no old bytes, so the whole
    // size reads as zeros.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    if (::truncate(path.c_str(), off_t(size)) != 0) throw std::runtime_error("can't size " + path);
}

}  // namespace kivo::test
