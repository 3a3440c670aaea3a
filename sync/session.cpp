#include "sync/session.h"

#include <algorithm>

#include "core/activity_log.h"
#include "core/error.h"
#include "net/imap.h"
#include "net/ms_signin.h"
#include "net/server_link.h"
#include "store/store.h"
#include "sync/replay_lock.h"

namespace kivo {

namespace {

constexpr int kImapTimeoutSec = 30;
constexpr int kSessionLongCallSec = 180;

}  // namespace

Session::Session(Store& store, Account account)
    : store(store), account(std::move(account)), replayMutex_(replayLock(store, this->account.id)) {}

Session::~Session() = default;

Imap& Session::imap() {
    if (account.kind == "server") throw Error("This mailbox comes from the linked Kivo server");
    if (imap_) return *imap_;
    // Another Session of the mailbox may have pinned a certificate since this copy of the account was
    // read: that pin holds here too, so no later connection can pin another certificate.
    if (account.insecure && account.certPin.empty() && account.id != 0) {
        if (std::optional<Account> stored = store.account(account.id)) account.certPin = stored->certPin;
    }
    // A client that fails on the way is logged out and destroyed with its unique_ptr.
    auto client = std::make_unique<Imap>(account.imapHost, account.imapPort, account.imapSecurity,
                                         kImapTimeoutSec, account.insecure, account.certPin);
    const std::string secret = signInSecret(store, account);
    client->login(account.username, secret);
    // With the check off, the first certificate that led to a signed-in session is the one accepted
    // from now on (for this Session and, through the store, for every later one).
    if (account.insecure && account.certPin.empty() && account.id != 0) {
        std::string pin = client->conn->serverCertPin();
        if (!pin.empty()) {
            store.setCertPin(account.id, pin);
            account.certPin = std::move(pin);
        }
    }
    imap_ = std::move(client);
    return *imap_;
}

void Session::dropImap() {
    imap_.reset();  // the client logs out, ignoring every error
}

ServerLink& Session::link() {
    if (link_) return *link_;
    std::optional<ServerLink> stored = loadServerLink(store);
    if (!stored) throw LinkError(kNotLinkedText, 0, false, false);
    link_ = std::make_unique<ServerLink>(std::move(*stored));
    return *link_;
}

int Session::callTimeout(int timeoutSec) const {
    return callTimeLimitSec > 0 ? std::min(timeoutSec, callTimeLimitSec) : timeoutSec;
}

Json Session::serverCall(const std::string& action, Json& args, int timeoutSec) {
    if (args.kind == Json::Kind::Null) args = Json::object();
    args.set("account", account.remoteId);
    return link().call(action, args, callTimeout(timeoutSec));
}

Json Session::longServerCall(const std::string& action, Json& args) {
    return serverCall(action, args, kSessionLongCallSec);
}

void Session::warn(const std::string& text) {
    logEvent("warn", account.email, text);
    if (onWarning) onWarning(text);
}

}  // namespace kivo
