// The Kivo server double as a program of its own, for trying the real program against it by hand: it
// listens on loopback with the test authority's certificate, prints its address, the web PIN and the
// certificate file to trust (SSL_CERT_FILE), and serves until its standard input closes. It starts with a
// signed-in browser or two and a few log rows, and adds a log row every few seconds.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/servers/kivo_actions.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/test_ca.h"

int main() {
    using namespace kivo::test;
    KivoServer server;
    server.with([](KivoModel& m) {
        m.addWebSession(
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 "
            "Edg/120.0",
            "192.0.2.14", unixNow() - 3 * 3600);
        m.addWebSession(
            "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Safari/604.1",
            "198.51.100.7", unixNow() - 2 * 86400);
    });
    server.addDevlog("ok", "kivod", "Started; watching 1 mailbox");
    server.addDevlog("warn", "kivod", "IMAP idle dropped for alice@example.test, reconnecting");
    std::printf("url %s\npin 481516\nca %s\n", server.url().c_str(), TestCa::get().rootCert().c_str());
    std::fflush(stdout);
    int tick = 0;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    char buffer[256];
    while (true) {
        const int ready = poll(&in, 1, 5000);
        if (ready > 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        server.addDevlog("info", "kivod", "Checked 1 mailbox (pass " + std::to_string(++tick) + ")");
    }
    return 0;
}
