#pragma once
// One client connection: a TCP socket with a time-out on every single wait, an optional TLS layer, and one
// read buffer that serves line reads, counted reads and read-to-close. The IMAP, SMTP and HTTP clients each
// own one and use it from one thread at a time; a Conn has no lock.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/security_mode.h"
#include "net/deadline.h"
#include "net/tls_layer.h"
#include "net/wait_while_alive.h"

namespace kivo {

// Process-wide set-up of the network: SIGPIPE is ignored, so a peer that resets while we write can never
// end the program. The program's entry calls it before any thread starts; Conn::connect calls it too.
void netInit();

// Waits until the socket is readable (or writable when forWrite), an error or hang-up included. A negative
// time-out waits forever. True when the socket became ready, false when the time ran out. The wait also
// ends, as a time-out, when `wakeFd` (if given) becomes readable (it is not read), and when the thread's
// WaitWhileAlive flag is stopped.
bool waitSocket(int sock, int ms, bool forWrite, int wakeFd = -1);

// True for a numeric IPv4 or IPv6 address (not a name).
bool isIpAddress(const std::string& host);

// The milliseconds of one wait of `timeoutSec` seconds, cut to what is left before `deadline` (0 once it
// has passed); -1 (forever) when the time-out is negative and there is no deadline.
int waitMillis(int timeoutSec, Deadline deadline = kNoDeadline);

class Conn {
public:
    // Resolves host and tries each address in turn, each with the whole time-out; TLS from the first byte
    // when useTls. `insecure` and `certPin` are the mailbox's certificate setting (see makeTlsLayer).
    // With `address` (a numeric IPv4 or IPv6 address) given, connects to exactly that address and never
    // resolves host, which still names the peer for TLS (SNI and the certificate check). With a
    // `deadline`, everything up to it (the name lookup, connecting, the handshake) and every later wait
    // of the connection ends by then. Raises NetError.
    static std::unique_ptr<Conn> connect(const std::string& host, int port, bool useTls, int timeoutSec,
                                         bool insecure = false, const std::string& certPin = {},
                                         const std::string& address = {}, Deadline deadline = kNoDeadline);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Switches a plain connection to TLS after the protocol's STARTTLS exchange; nothing when already TLS.
    void startTls();
    void sendAll(std::string_view data);
    // Reads once more from the peer into rbuf; returns how many bytes came (at least 1).
    size_t fill();
    // The next line including its LF (a CR before it stays). Refuses a line longer than kLineLimit.
    std::string readLine();
    std::string readN(size_t n);
    // Everything until the peer closes; "Response too large" once more than limit bytes are waiting.
    std::string readAll(size_t limit);
    // True when a read will not have to wait on the socket. Never waits.
    bool hasBuffered() const;
    // Waits up to ms for something to read (true at once when a read will not wait); with `wakeFd`, a
    // raise of it ends the wait early, as a time-out.
    bool waitReadable(int ms, int wakeFd = -1);
    void close();
    // The pin of the certificate the server showed (see TlsLayer::serverCertPin); empty when plain.
    std::string serverCertPin() const;

    static constexpr size_t kLineLimit = 64 * 1024 * 1024;
    static constexpr size_t kReadSize = 16384;
    // readN makes room for at most this much at once; longer reads grow as the bytes come.
    static constexpr size_t kReserveLimit = 256 * 1024 * 1024;

    int sock = -1;        // -1 once closed
    std::string host;     // as given to connect: used in messages and handed to the TLS layer
    int timeoutSec = 30;  // seconds for each single wait; negative waits forever. Callers may change it.
    Deadline deadline = kNoDeadline;  // no wait goes past it
    bool insecure = false;
    std::string certPin;  // the mailbox's pinned certificate, handed to the TLS layer
    std::string rbuf;     // received bytes not yet discarded
    size_t rpos = 0;      // first unread byte of rbuf
    std::unique_ptr<TlsLayer> tls;

private:
    Conn() = default;
    bool pastDeadline() const;
    // Waits (unless the TLS layer holds data) and reads once into rbuf; 0 when the peer has closed.
    size_t receive();
    // The next n unread bytes (all there), handing over the whole buffer when they are all of it.
    std::string take(size_t n);
};

}  // namespace kivo
