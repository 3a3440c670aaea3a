#pragma once
// The TLS client every secure connection runs through. It sits on a connected socket owned by a Conn,
// never closes that socket, and keeps the time-out it was made with for each of its own waits.
//
// Certificates are checked the way a browser does: a chain to a root of the system's store (or the file
// named by SSL_CERT_FILE), valid dates, and the host name or IP address the caller dialled. A mailbox whose
// certificate check the user turned off ("insecure") does not switch checking off: a failing certificate
// passes only when its pin (the SHA-256 of the leaf certificate) equals the pin stored for that mailbox.
// With no pin stored yet, the first connection passes whatever the certificate, and the caller stores the
// pin it reports (serverCertPin) so that every later connection accepts that one certificate only.
//
// KIVO_TLS_TRACE (any value) traces handshake steps and failures to standard error; never data or keys.

#include <memory>
#include <string>

#include "net/deadline.h"

namespace kivo {

class TlsLayer {
public:
    virtual ~TlsLayer() = default;
    // Copies up to capacity bytes of plaintext, waiting for the network when none is held; 0 when the peer
    // has ended the session or closed the socket.
    virtual int read(char* buffer, int capacity) = 0;
    // Sends all of it encrypted.
    virtual void write(const char* data, int length) = 0;
    // True when received bytes wait in the layer (plaintext, or records read ahead of it), so the socket
    // may stay quiet while a read would find data. A record read only in part counts too: its read then
    // waits for the rest with the layer's own time-out.
    virtual bool hasBuffered() const = 0;
    // Ends the session politely (close_notify); never raises and never waits.
    virtual void close() {}
    // The SHA-256 of the server's leaf certificate in DER form, as 64 lower-case hexadecimal digits.
    virtual std::string serverCertPin() const = 0;
};

// Runs the handshake on the connected socket and checks the server's certificate for host (a name or an
// IP address) unless the pin rule above lets it pass. Returns a layer ready for data; raises NetError.
// No wait of the layer goes past `deadline`.
std::unique_ptr<TlsLayer> makeTlsLayer(int sock, const std::string& host, int timeoutSec, bool insecure,
                                       const std::string& certPin, Deadline deadline = kNoDeadline);

}  // namespace kivo
