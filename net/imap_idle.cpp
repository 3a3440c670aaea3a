// Waiting for new mail with IDLE, and the end of a client's life.
#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"

namespace kivo {

std::vector<std::string> Imap::idle(const LineSink& onLine) {
    idleTag = nextTag();
    conn->sendAll(idleTag + " IDLE\r\n");
    std::vector<std::string> lines;
    const LineSink sink = onLine ? onLine : keepIn(lines);
    for (;;) {
        std::string response = readResponse();
        if (response.starts_with('+')) return lines;
        if (isTagged(response, idleTag)) {
            idleTag.clear();
            throw ImapError("IDLE rejected: " + trim(response));
        }
        sink(std::move(response));
    }
}

std::vector<std::string> Imap::endIdle(const LineSink& onLine) {
    std::vector<std::string> lines;
    if (idleTag.empty()) return lines;
    conn->sendAll("DONE\r\n");
    const LineSink sink = onLine ? onLine : keepIn(lines);
    for (;;) {
        std::string response = readResponse();
        // The tagged answer's status does not matter: IDLE has ended either way.
        if (isTagged(response, idleTag)) {
            break;
        }
        sink(std::move(response));
    }
    idleTag.clear();
    return lines;
}

// Never waits for the server's answer: a server that has gone away costs at most the wait for IDLE's
// end under the normal time-out, and the 3 seconds of sending LOGOUT.
void Imap::logout() noexcept {
    try {
        if (!idleTag.empty()) endIdle();
        conn->timeoutSec = 3;
        conn->sendAll(nextTag() + " LOGOUT\r\n");
    } catch (...) {
    }
    conn->close();
}

Imap::~Imap() {
    if (conn) logout();
}

}  // namespace kivo
