/*
 * Runs TLS client sessions over sockets that the caller owns. makeTlsLayer builds an OpenSslLayer
 * and completes its handshake before handing it out, so read and write start on an established
 * session. During the handshake the library reports certificate findings to verifyCallback, which
 * finds the layer through the SSL's app data and lets judge decide. Connecting, reading and
 * writing share one pattern: when the socket isn't ready, waitFor blocks until it is or time runs
 * out, and the same call is made again. closed_ and failed_ record how a session ended and limit
 * what later calls do.
 */
#include "net/tls_layer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "core/hex.h"
#include "core/text.h"
#include "net/conn.h"

namespace kivo {

namespace {

bool tracing() {
    // The environment is read at the first call and the answer kept, so setting the variable later
    // in the process has no effect.
    static const bool on = std::getenv("KIVO_TLS_TRACE") != nullptr;
    return on;
}

void trace(const std::string& host, const std::string& step, const std::string& result) {
    if (tracing()) std::fprintf(stderr, "  [tls %s] %s -> %s\n", host.c_str(), step.c_str(), result.c_str());
}

// The reader's text for an error of the TLS library.
std::string tlsErrorText(unsigned long err) {
    if (err == 0) return "TLS error (no detail)";
    // OpenSSL returns null for a reason it has no text for; the bare reason number then stands in.
    const char* what = ERR_reason_error_string(err);
    std::string reason = what ? what : "code " + std::to_string(ERR_GET_REASON(err));
    // Reason numbers are counted per library, so the SSL_R_ names mean something only after the
    // error is known to come from the SSL part.
    if (ERR_GET_LIB(err) == ERR_LIB_SSL) {
        switch (ERR_GET_REASON(err)) {
            case SSL_R_WRONG_VERSION_NUMBER:
            case SSL_R_PACKET_LENGTH_TOO_LONG:
            case SSL_R_UNEXPECTED_MESSAGE:
            case SSL_R_DECRYPTION_FAILED_OR_BAD_RECORD_MAC:
            case SSL_R_LENGTH_MISMATCH:
            case SSL_R_BAD_PACKET_LENGTH:
                return "invalid TLS data from server (" + reason + ")";
            case SSL_R_UNSUPPORTED_PROTOCOL:
            case SSL_R_NO_PROTOCOLS_AVAILABLE:
            case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
            case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
            case SSL_R_NO_CIPHERS_AVAILABLE:
            case SSL_R_NO_SHARED_CIPHER:
                return "no common TLS version/cipher (" + reason + ")";
            default:
                break;
        }
    }
    return "TLS error (" + reason + ")";
}

// Why a certificate was refused, in the words the user sees after "was rejected — ".
std::string certificateReason(int verifyError) {
    switch (verifyError) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return "it has expired or isn't valid yet";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
        case X509_V_ERR_CERT_REJECTED:
            return "it's self-signed or its issuer isn't trusted";
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return "its issuer chain is incomplete";
        case X509_V_ERR_CERT_REVOKED:
            return "it has been revoked";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "it was issued for a different server name";
        default:
            return "verification error " + std::to_string(verifyError) + " (" +
                   X509_verify_cert_error_string(verifyError) + ")";
    }
}

// Hashes the certificate's DER form; 32 bytes become 64 hexadecimal digits. A null certificate or
// a failed digest gives an empty string, which judge doesn't count as a match.
std::string pinOf(X509* cert) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), md, &len) != 1) return {};
    return hexEncode(std::string_view(reinterpret_cast<const char*>(md), len));
}

// Declared ahead because clientContext and handshake install these callbacks, while their bodies
// need the complete OpenSslLayer.
int verifyCallback(int ok, X509_STORE_CTX* store);
void infoCallback(const SSL* ssl, int where, int ret);

// One client context for the process: the trusted roots are loaded once (SSL_CERT_FILE and SSL_CERT_DIR
// are read then), and every connection shares them.
SSL_CTX* clientContext() {
    // A function-local static is initialised once even when several threads arrive together. If
    // the lambda throws, the next call tries again.
    static SSL_CTX* const context = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (!c) throw NetError("TLS setup failed: " + tlsErrorText(ERR_get_error()));
        SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
        // A peer that closes the socket without close_notify ends the session like close_notify does.
        SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
        // With no sessions cached for resumption, each connection goes through a full handshake,
        // in which the server presents its certificate.
        SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
        // Records are taken from the socket many at a time rather than header and body apart.
        SSL_CTX_set_read_ahead(c, 1);
        // A TLS record holds at most 16 KB of plaintext, so one socket read can bring in several
        // records. hasBuffered has to account for those still undecrypted.
        SSL_CTX_set_default_read_buffer_len(c, 64 * 1024);
        SSL_CTX_set_verify(c, SSL_VERIFY_PEER, verifyCallback);
        // Failing to load the roots doesn't end the setup: chains then lack a trusted issuer, and
        // judge rules on that finding like on others.
        if (SSL_CTX_set_default_verify_paths(c) != 1) {
            trace("*", "SSL_CTX_set_default_verify_paths", tlsErrorText(ERR_peek_error()));
            ERR_clear_error();
        }
        return c;
    }();
    return context;
}

class OpenSslLayer final : public TlsLayer {
public:
    // The given pin is lower-cased so that it compares equal to pinOf's digits whatever case it
    // was stored in.
    OpenSslLayer(int sock, const std::string& host, int timeoutSec, bool insecure, const std::string& certPin,
                 Deadline deadline)
        : sock_(sock),
          host_(host),
          timeoutSec_(timeoutSec),
          deadline_(deadline),
          insecure_(insecure),
          certPin_(lower(certPin)) {}

    ~OpenSslLayer() override {
        // SSL_set_fd attaches the socket without passing ownership, so freeing the session leaves
        // the socket open.
        if (ssl_) SSL_free(ssl_);
    }

    // Called once, right after construction: it creates ssl_, which read, write and hasBuffered
    // use without a null check.
    void handshake() {
        ERR_clear_error();
        ssl_ = SSL_new(clientContext());
        if (!ssl_) throw NetError("TLS setup failed: " + tlsErrorText(ERR_get_error()));
        // The callbacks get only library objects and find this layer through the app data, so it
        // must be set before SSL_connect and the object must stay at its address.
        SSL_set_app_data(ssl_, this);
        if (tracing()) SSL_set_info_callback(ssl_, infoCallback);
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
        // A wildcard has to be a whole label: "*.example.org" can match, "w*.example.org" can't.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        bool named;
        // An address is compared with the certificate's IP entries. It isn't sent as the server
        // name, since that TLS extension carries host names only.
        if (isIpAddress(host_)) {
            named = X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str()) == 1;
        } else {
            // Two separate uses of the name: the first makes the library compare it with the
            // certificate, the second tells the server which host is wanted, so that one serving
            // several names can choose the matching certificate.
            named = X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size()) == 1 &&
                    SSL_set_tlsext_host_name(ssl_, host_.c_str()) == 1;
        }
        if (!named || SSL_set_fd(ssl_, sock_) != 1)
            throw NetError("TLS setup failed: " + tlsErrorText(ERR_get_error()));

        for (;;) {
            // SSL_get_error also looks at the thread's error queue, so an entry left by an earlier
            // call would be taken for this one's. Zeroing errno lets a plain end of the connection
            // be told from a socket error below.
            ERR_clear_error();
            errno = 0;
            int r = SSL_connect(ssl_);
            if (r == 1) break;
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                // Not a failure: the handshake needs the socket to become readable or writable,
                // and the next SSL_connect resumes where this one stopped.
                waitFor(e);
                continue;
            }
            failed_ = true;
            unsigned long err = ERR_peek_error();
            trace(host_, "SSL_connect", verifyError_ ? "certificate refused" : tlsErrorText(err));
            // Tested before the library's own error, which would say merely that verification
            // failed, while verifyError_ holds the finding that judge refused.
            if (verifyError_)
                throw NetError("TLS: " + host_ + "'s certificate was rejected — " +
                               certificateReason(verifyError_));
            // The peer's hang-up can show up in three ways: as an orderly end of the session, as a
            // system-call failure without any error recorded, or as the library's unexpected-EOF
            // reason.
            if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && errno == 0 && err == 0) ||
                (ERR_GET_LIB(err) == ERR_LIB_SSL &&
                 ERR_GET_REASON(err) == SSL_R_UNEXPECTED_EOF_WHILE_READING))
                throw NetError("Server closed the connection during TLS handshake");
            if (e == SSL_ERROR_SYSCALL && err == 0) throw NetError("Connection error");
            throw NetError("TLS handshake with " + host_ + " failed: " + tlsErrorText(err));
        }
        // The get0 call lends the certificate without adding a reference, so it must not be freed
        // here.
        X509* leaf = SSL_get0_peer_certificate(ssl_);
        if (!leaf) throw NetError("TLS: " + host_ + " sent no certificate");
        serverPin_ = pinOf(leaf);
        trace(host_, "SSL_connect",
              std::string("done, ") + SSL_get_version(ssl_) + " " + SSL_get_cipher_name(ssl_));
    }

    // Decides one finding of the certificate check (called by the TLS library for each).
    int judge(int ok, X509_STORE_CTX* store) {
        if (ok) return 1;
        int err = X509_STORE_CTX_get_error(store);
        if (insecure_) {
            // Takes the server's own certificate, not the one the finding concerns, so a complaint
            // about an issuer higher in the chain is still decided by the leaf's pin.
            std::string pin = pinOf(X509_STORE_CTX_get0_cert(store));
            if (certPin_.empty() || (!pin.empty() && pin == certPin_)) {
                trace(host_, "certificate",
                      std::string("accepted by pin despite: ") + X509_verify_cert_error_string(err));
                return 1;
            }
        }
        // Kept for handshake, which turns it into the user's message once SSL_connect has failed.
        if (!verifyError_) verifyError_ = err;
        trace(host_, "certificate", X509_verify_cert_error_string(err));
        return 0;
    }

    int read(char* buffer, int capacity) override {
        // After the end of the session, plaintext already decrypted is still handed out; then the
        // answer stays 0.
        if (closed_ && SSL_pending(ssl_) == 0) return 0;
        for (;;) {
            ERR_clear_error();
            errno = 0;
            int n = SSL_read(ssl_, buffer, capacity);
            if (n > 0) return n;
            int e = SSL_get_error(ssl_, n);
            switch (e) {
                case SSL_ERROR_WANT_READ:
                case SSL_ERROR_WANT_WRITE:
                    // Reading can also need the socket to be writable, since TLS sends protocol
                    // messages of its own; hence the wait follows e instead of assuming input.
                    waitFor(e);
                    continue;
                case SSL_ERROR_ZERO_RETURN:
                    closed_ = true;
                    return 0;
                case SSL_ERROR_SYSCALL:
                    // Neither a library error nor an errno means the peer closed the socket
                    // without close_notify, which counts as a normal end.
                    if (ERR_peek_error() == 0 && errno == 0) {
                        closed_ = true;
                        return 0;
                    }
                    failed_ = true;
                    trace(host_, "SSL_read", "socket error " + std::to_string(errno));
                    throw NetError("Connection error");
                default:
                    failed_ = true;
                    trace(host_, "SSL_read", tlsErrorText(ERR_peek_error()));
                    throw NetError("TLS read failed: " + tlsErrorText(ERR_peek_error()));
            }
        }
    }

    void write(const char* data, int length) override {
        // SSL_write's behaviour is undefined for a length of 0, so an empty write ends here.
        if (length <= 0) return;
        if (closed_ || failed_) throw NetError("Connection lost while writing");
        for (;;) {
            ERR_clear_error();
            errno = 0;
            // After a wait OpenSSL requires the retry to pass the same buffer and length, which
            // this loop does.
            int n = SSL_write(ssl_, data, length);
            if (n > 0) return;  // without partial writes, all of it went
            int e = SSL_get_error(ssl_, n);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                waitFor(e);
                continue;
            }
            failed_ = true;
            unsigned long err = ERR_peek_error();
            trace(host_, "SSL_write", err ? tlsErrorText(err) : "socket error " + std::to_string(errno));
            if (e == SSL_ERROR_SSL && err != 0) throw NetError("TLS write failed: " + tlsErrorText(err));
            throw NetError("Connection lost while writing");
        }
    }

    // Records read ahead but not yet decrypted count too: the socket may stay quiet while they wait here.
    bool hasBuffered() const override { return SSL_pending(ssl_) > 0 || SSL_has_pending(ssl_) == 1; }

    void close() override {
        // OpenSSL forbids SSL_shutdown after a fatal error, hence the failed_ test. Setting
        // closed_ first makes a second call do nothing.
        if (closed_ || failed_ || !ssl_) return;
        closed_ = true;
        ERR_clear_error();
        SSL_shutdown(ssl_);  // sends close_notify when the socket takes it now; never waits for the reply
        ERR_clear_error();
    }

    std::string serverCertPin() const override { return serverPin_; }
    const std::string& host() const { return host_; }

private:
    // The time-out starts afresh at each call, so an operation that waits several times can
    // outlast timeoutSec_; deadline_ is what bounds the total.
    void waitFor(int want) {
        bool forWrite = want == SSL_ERROR_WANT_WRITE;
        if (!waitSocket(sock_, waitMillis(timeoutSec_, deadline_), forWrite))
            throw NetError(forWrite ? "Write timed out" : "Read timed out (TLS)");
    }

    int sock_;
    std::string host_;
    int timeoutSec_;
    Deadline deadline_;
    bool insecure_;
    std::string certPin_;
    SSL* ssl_ = nullptr;
    bool closed_ = false;  // the session is over: close_notify sent or received, or the peer closed
    bool failed_ = false;  // a fatal error: the session must not be used or shut down politely
    int verifyError_ = 0;  // the first certificate finding that was not let pass
    // Empty until the handshake has succeeded; filled whether or not the pin was needed.
    std::string serverPin_;
};

int verifyCallback(int ok, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* layer = ssl ? static_cast<OpenSslLayer*>(SSL_get_app_data(ssl)) : nullptr;
    // With no layer to ask, the finding is refused.
    return layer ? layer->judge(ok, store) : 0;
}

// `where` is a set of bits; for an alert, `ret` carries the alert's code. Handshake installs this
// only while tracing and after setting the app data, so the layer pointer isn't tested.
void infoCallback(const SSL* ssl, int where, int ret) {
    auto* layer = static_cast<const OpenSslLayer*>(SSL_get_app_data(ssl));
    const std::string& name = layer->host();
    if (where & SSL_CB_ALERT) {
        trace(name, (where & SSL_CB_READ) ? "alert received" : "alert sent", SSL_alert_desc_string_long(ret));
    } else if (where & SSL_CB_LOOP) {
        trace(name, "handshake", SSL_state_string_long(ssl));
    }
}

}  // namespace

std::unique_ptr<TlsLayer> makeTlsLayer(int sock, const std::string& host, int timeoutSec, bool insecure,
                                       const std::string& certPin, Deadline deadline) {
    auto layer = std::make_unique<OpenSslLayer>(sock, host, timeoutSec, insecure, certPin, deadline);
    // If this raises, the unique_ptr destroys the half-made layer and its SSL; the socket stays
    // with the caller.
    layer->handshake();
    return layer;
}

}  // namespace kivo
