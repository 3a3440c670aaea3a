/*
 * Obtains OAuth tokens from Microsoft and turns a mailbox's stored password into the secret for
 * mail sign-in. A new sign-in begins with a device code, which is polled at the token endpoint
 * until an access token or a final error comes back; the tokens are packed into a blob that takes
 * the place of the password. Later signInSecret recognises such a blob, hands out its access token
 * while that has time left, and otherwise uses the refresh token to get a new one. A separate
 * check decides which verification addresses may be opened in a browser.
 */
#include "net/ms_signin.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <mutex>
#include <optional>

#include "core/activity_log.h"
#include "core/base64.h"
#include "core/error.h"
#include "core/text.h"
#include "net/ms_signin_config.h"
#include "store/store.h"

namespace kivo {

namespace {

// Exchange Online: the resource whose IMAP and SMTP permissions the mail sign-ins need.
constexpr const char* kExchangeResource = "https://outlook.office.com";

// A token this close to its end is renewed before it is handed out.
constexpr int64_t kRenewMarginSec = 120;

// Numbers from the server saturate instead of wrapping: 5000000000 becomes 2147483647, not some
// smaller or negative value.
int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The claims of an ID token (a JSON Web Token), read without checking its signature: it came straight
// from the token endpoint over a connection whose certificate was checked. Null when unreadable.
Json idTokenClaims(const std::string& token) {
    // The token has the form header.payload.signature. The text between the first two dots is
    // taken, or all of it after the first dot when there is no second.
    size_t first = token.find('.');
    if (first == std::string::npos) return Json();
    size_t second = token.find('.', first + 1);
    std::string payload =
        token.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // The URL alphabet to the standard one; the decoder needs no padding.
    for (char& c : payload) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    try {
        return Json::parse(base64Decode(payload));
    } catch (const std::exception&) {
        return Json();
    }
}

// A member as text, or the empty text when it is missing or empty.
std::string text(const Json& answer, const char* name) {
    return answer.get(name).asString();
}

std::mutex& renewalMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: detached senders may still renew at exit
    return *mutex;
}

bool isOneOf(const std::string& host, std::initializer_list<const char*> hosts) {
    for (const char* h : hosts) {
        if (host == h) return true;
    }
    return false;
}

}  // namespace

// offline_access is what gets a refresh token issued, and openid an ID token. Both mail
// permissions belong to one resource, so a single access token serves IMAP and SMTP. Spaces
// separate the scopes, which is why the first literal ends in one.
const std::string kMsScopes = std::string("offline_access openid email ") + kExchangeResource +
                              "/IMAP.AccessAsUser.All " + kExchangeResource + "/SMTP.Send";

MsSignInStart startMicrosoftSignIn(Store& store) {
    std::string client = microsoftClientId(store);
    if (client.empty()) throw Error("Microsoft sign-in isn't set up in this copy of Kivo (no app ID)");
    Json answer = postMicrosoftForm("/oauth2/v2.0/devicecode", {{"client_id", client}, {"scope", kMsScopes}});
    MsSignInStart start;
    start.deviceCode = text(answer, "device_code");
    // The device code alone decides success. Without it the most detailed reason present is
    // reported: the description, then the error code, then a fixed text.
    if (start.deviceCode.empty()) {
        std::string reason = text(answer, "error_description");
        if (reason.empty()) reason = text(answer, "error");
        if (reason.empty()) reason = "unknown error";
        throw Error("Microsoft refused to start a sign-in: " + reason);
    }
    start.userCode = text(answer, "user_code");
    start.verificationUri = text(answer, "verification_uri");
    if (start.verificationUri.empty()) start.verificationUri = kMsDeviceLoginPage;
    start.interval = std::max<int32_t>(1, clampToInt32(answer.get("interval").asInt(5)));
    // Not raised to a minimum: a lifetime of 0 or less makes awaitMicrosoftSignIn report expiry
    // before its first wait.
    start.expiresIn = clampToInt32(answer.get("expires_in").asInt(900));
    return start;
}

MsSignInPoll pollMicrosoftSignIn(Store& store, const std::string& deviceCode) {
    std::string client = microsoftClientId(store);
    Json answer = postMicrosoftForm("/oauth2/v2.0/token",
                                    {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                     {"client_id", client},
                                     {"device_code", deviceCode}});
    MsSignInPoll poll;
    if (!text(answer, "access_token").empty()) {
        // The access token has already decided success, so an unreadable ID token leaves the email
        // and name empty and does not fail the sign-in.
        Json claims = idTokenClaims(text(answer, "id_token"));
        poll.status = "ok";
        poll.email = text(claims, "email");
        if (poll.email.empty()) poll.email = text(claims, "preferred_username");
        poll.name = text(claims, "name");
        poll.blob = makeOAuthBlob(answer, client, poll.email, "");
        return poll;
    }
    std::string error = answer.get("error").asString("unknown");
    if (error == "authorization_pending") {
        poll.status = "pending";
    } else if (error == "slow_down") {
        poll.status = "slow_down";
    } else {
        poll.status = "error";
        if (error == "authorization_declined") {
            poll.error = "Sign-in was declined.";
        } else if (error == "expired_token") {
            poll.error = "The code expired. Sign in again.";
        } else {
            poll.error = text(answer, "error_description");
            if (poll.error.empty()) poll.error = error;
        }
    }
    return poll;
}

MsSignInPoll awaitMicrosoftSignIn(Store& store, const MsSignInStart& start, const SignInWait& wait) {
    // At least 1 here too, because start may have been filled in elsewhere: with 0, waited would
    // never grow and the loop could run without end. 64 bits leave room for the 5 seconds added
    // after each "slow_down".
    int64_t interval = std::max<int32_t>(1, start.interval);
    int64_t waited = 0;
    for (;;) {
        // waited sums the requested waits, not clock time. With an interval of 5 and a lifetime of
        // 900, up to 180 polls are made, and the next pass reports expiry.
        if (waited >= start.expiresIn) {
            MsSignInPoll expired;
            expired.status = "error";
            expired.error = "The code expired. Sign in again.";
            return expired;
        }
        // This call stands outside the try block, so an exception from the wait ends the whole
        // function instead of counting as a failed poll.
        if (!wait(static_cast<int>(std::min<int64_t>(interval, INT_MAX)))) {
            MsSignInPoll cancelled;
            cancelled.status = "cancelled";
            return cancelled;
        }
        // Added before the poll, so a failed one, which jumps back to the top, still uses up the
        // code's lifetime.
        waited += interval;
        MsSignInPoll poll;
        try {
            poll = pollMicrosoftSignIn(store, start.deviceCode);
        } catch (const std::exception&) {
            // A poll that could not be made (the network, an unreadable answer) is tried again at the
            // next interval, until the code expires.
            continue;
        }
        if (poll.status == "slow_down") {
            interval += 5;
        } else if (poll.status != "pending") {
            return poll;
        }
    }
}

std::string signInSecret(Store& store, Account& account) {
    return signInSecret(store, account, static_cast<int64_t>(std::time(nullptr)));
}

std::string signInSecret(Store& store, Account& account, int64_t now) {
    // A plain password leaves here without the lock, the store or the network.
    if (!isOAuthBlob(account.password)) return account.password;
    // Held to the end, across the network request, so renewals of different mailboxes also wait
    // for each other. The mutex is not recursive: nothing called below may enter this function
    // again.
    std::lock_guard lock(renewalMutex());

    // Another thread may have renewed and stored the blob since this copy of the account was taken.
    if (account.id != 0) {
        std::optional<Account> stored = store.account(account.id);
        if (stored && isOAuthBlob(stored->password)) account.password = stored->password;
    }
    Json blob = parseOAuthBlob(account.password);
    std::string refresh = text(blob, "refresh");
    // Tested before the access token, so a blob without a refresh token is refused even while its
    // access token would last.
    if (refresh.empty()) {
        throw Error("Sign in with Microsoft again for " + account.email + " (Settings → Mailboxes → Edit)");
    }
    std::string access = text(blob, "access");
    // With an end at 1000, the token is handed out at 879 (999 < 1000) and renewed from 880 on. A
    // missing end counts as 0 and forces a renewal.
    if (now + kRenewMarginSec < blob.get("exp").asInt(0) && !access.empty())
        return std::string(kXoauth2SecretPrefix) + access;

    std::string client = text(blob, "client");
    // A refresh token works just for the app it was issued to, so the blob's own ID goes before
    // the configured one.
    if (client.empty()) client = microsoftClientId(store);
    Json answer = postMicrosoftForm("/oauth2/v2.0/token", {{"grant_type", "refresh_token"},
                                                           {"client_id", client},
                                                           {"refresh_token", refresh},
                                                           {"scope", kMsScopes}});
    access = text(answer, "access_token");
    if (access.empty()) {
        std::string error = text(answer, "error");
        std::string description = text(answer, "error_description");
        if (description.empty()) description = error;
        logEvent("error", account.email, "Microsoft sign-in renewal failed: " + description);
        // Repeating the request cannot cure these two codes; the user has to sign in, so the
        // message says where.
        if (error == "invalid_grant" || error == "interaction_required") {
            throw Error("Microsoft sign-in for " + account.email +
                        " has expired or was revoked — sign in again (Settings → Mailboxes → Edit)");
        }
        throw Error("Microsoft wouldn't renew the sign-in: " +
                    (description.empty() ? "unknown error" : description));
    }
    // The refresh token in use is passed along because a renewal answer may leave it out. The
    // email comes from the old blob, since no ID token is read here.
    std::string renewed = makeOAuthBlob(answer, client, text(blob, "email"), refresh, now);
    account.password = renewed;
    // Stored while the mutex is held, so the next waiting thread reads this blob and does not send
    // the old refresh token. With id 0 the caller's copy is the one updated.
    if (account.id != 0) store.setPassword(account.id, renewed);
    logEvent("info", account.email, "Microsoft sign-in renewed");
    return std::string(kXoauth2SecretPrefix) + access;
}

bool isMicrosoftSignInPage(std::string_view uri) {
    if (!istartsWith(uri, "https://")) return false;
    for (char c : uri) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    std::string_view rest = uri.substr(8);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Text before an "@" is a user name, so a familiar host there would hide the real one.
    // Browsers read a backslash as a slash, which would end the host earlier than the split above
    // does.
    if (authority.find_first_of("@\\") != std::string_view::npos) return false;
    std::string host(authority);
    if (size_t colon = host.find(':'); colon != std::string::npos) {
        // "microsoft.com:443" passes, while an empty port after the colon is refused like any
        // other.
        if (host.substr(colon + 1) != "443") return false;
        host.resize(colon);
    }
    // The whole host is compared, so a listed name with anything before or after it does not
    // match.
    return isOneOf(lower(host), {"microsoft.com", "www.microsoft.com", "login.microsoft.com",
                                 "login.microsoftonline.com", "login.live.com"});
}

}  // namespace kivo
