#pragma once
// Microsoft mailboxes: the OAuth 2.0 device-code sign-in (RFC 8628) and the renewal of the access token
// before each IMAP or SMTP sign-in.
//
// A sign-in, as the mailbox form runs it on a worker thread: startMicrosoftSignIn; show userCode and
// verificationUri; awaitMicrosoftSignIn (which polls at the given interval); on "ok" the blob becomes the
// mailbox's password, and email and name fill the form.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kivo {

class Store;
struct Account;

struct MsSignInStart {
    std::string deviceCode;  // what the program polls with (a secret)
    std::string userCode;    // what the user types on the verification page
    std::string verificationUri;
    int32_t interval = 5;  // seconds between polls, at least 1
    int32_t expiresIn = 900;
};

struct MsSignInPoll {
    std::string status;  // "ok", "pending", "slow_down", "error" (or "cancelled" from awaitMicrosoftSignIn)
    std::string error;   // the reason for the user when "error"
    std::string blob;    // the new token blob when "ok"
    std::string email;
    std::string name;
};

// The scopes asked for at sign-in and at every renewal: offline access, identity, and Exchange Online's
// IMAP and SMTP.
extern const std::string kMsScopes;
// Microsoft's device-login page, for a start answer that names none.
inline constexpr const char* kMsDeviceLoginPage = "https://microsoft.com/devicelogin";

// Raises Error "Microsoft sign-in isn't set up in this copy of Kivo (no app ID)", "Microsoft refused to
// start a sign-in: <reason>" and the errors of postMicrosoftForm.
MsSignInStart startMicrosoftSignIn(Store& store);

// Asks once whether the user has finished. Raises only the errors of postMicrosoftForm.
MsSignInPoll pollMicrosoftSignIn(Store& store, const std::string& deviceCode);

// What a sign-in secret for XOAUTH2 starts with: the IMAP and SMTP clients sign in with the access token
// that follows it.
inline constexpr std::string_view kXoauth2SecretPrefix = "xoauth2-token:";

// The form's wait between polls: waits `seconds` and returns false when the user gave up (the form was
// closed), true otherwise.
using SignInWait = std::function<bool(int seconds)>;

// Polls until the sign-in ends: waits `interval` seconds before each poll, 5 seconds more after each
// "slow_down", and gives up once the waits add up to expiresIn ("error", "The code expired. Sign in
// again."). A poll that fails (no answer, an unreadable one) is tried again after the next wait. Returns
// the final poll: "ok", "error", or "cancelled" when the wait said the user gave up.
MsSignInPoll awaitMicrosoftSignIn(Store& store, const MsSignInStart& start, const SignInWait& wait);

// The secret to sign in with: a plain password unchanged, or "xoauth2-token:" + an access token for a
// Microsoft mailbox, renewed (and stored, sealed, for a saved mailbox) when it ends within 120 seconds.
// The account's password becomes the blob in use. One renewal at a time in the whole process; a thread
// that waited finds the token the other one stored. Raises Error "Sign in with Microsoft again for …",
// "Microsoft sign-in for … has expired or was revoked — sign in again (…)", "Microsoft wouldn't renew the
// sign-in: …" and the errors of postMicrosoftForm; the stored blob is then left as it was.
std::string signInSecret(Store& store, Account& account);
// The same at a given Unix time (seconds).
std::string signInSecret(Store& store, Account& account, int64_t now);

// Whether a verification address may be opened in the browser: https on one of Microsoft's sign-in
// hosts, with no user part and no other port. Any other address is only shown as text.
bool isMicrosoftSignInPage(std::string_view uri);

}  // namespace kivo
