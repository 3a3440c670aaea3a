#pragma once
// The link to the user's Kivo server: its base address and this PC's device key, and the one call that
// sends an API action. Every call is an HTTP POST of a JSON object to <url>/api.php?a=<action> with the
// key in the "X-Kivo-Key" header, and ends in the reply's JSON or a LinkError that tells the caller what
// to do: retry later (transient), re-link (unlinked) or show the refusal.
//
// Immutable: share it or copy it between threads freely. The key is a secret: it is only ever sent in its
// header and stored sealed; no log record or message holds it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kivo {

class LinkError;
class Store;

struct ServerLink {
    std::string url;  // scheme, host, optional port and path; no trailing "/", no query
    std::string key;  // the device key the server issued (20 to 200 bytes)

    // Sends one action (a name from the API's table, put into the query as it is) with args as the body
    // ("{}" for Null) and returns the whole parsed reply of a 2xx answer. Raises LinkError only. The call
    // is recorded in the activity log as the action and the folder it names, never the key or the body.
    Json call(const std::string& action, const Json& args, int timeoutSec) const;
    // The same call for an answer too large to keep as one Json: `read` gets the body of a 2xx answer and
    // reads it piece by piece (core/json_reader.h). A body that is no JSON fails as with call; anything
    // else `read` raises passes to the caller.
    void call(const std::string& action, const Json& args, int timeoutSec,
              const std::function<void(std::string_view body)>& read) const;
};

// The largest answer a call takes. An answer read whole is parsed into a tree that costs far more than
// its text, so it is bounded to a few MiB. Larger are the answers that carry what the user keeps: "raw"
// (whole messages, attachments and all) may be as large as the HTTP client takes, and the contacts and
// notes of "book_sync" and "notes_sync" (a first run brings them all, a note may hold megabytes) up to
// kServerDataAnswerLimit, where the parser's bound on values still caps their tree. An answer read piece
// by piece (the second `call`) never becomes a tree and takes what the HTTP client takes. A larger answer
// fails as "Can't reach the server (Response too large)", transient.
inline constexpr size_t kServerAnswerLimit = size_t(8) << 20;
inline constexpr size_t kServerDataAnswerLimit = size_t(64) << 20;
size_t serverAnswerLimit(const std::string& action);

// The frequent background actions, recorded only when a successful call was slow.
inline constexpr const char* kQuietActions[] = {"events",    "devlog",     "counts",   "sync",
                                                "book_sync", "notes_sync", "cal_sync", "raw",
                                                "folders",   "rules",      "bootstrap"};

// The activity-log level of a finished call ("info", "warn", "error"), or the empty text when it is not
// recorded. `failure` is the call's error, null on success.
std::string serverCallLevel(const std::string& action, int ms, const LinkError* failure);

// The stored link ("link.url" and the sealed "link.key"), or nothing when this PC is not linked or the key
// cannot be unsealed here.
std::optional<ServerLink> loadServerLink(Store& store);
// Stores the link: the address as it is, the key sealed (an empty key stores the empty text).
void saveServerLink(Store& store, const ServerLink& link);
// Forgets the link here: the address stays (the link form offers it again), the key goes, and the
// synchronisation cursors of the contacts, notes and calendar go back to the start, so that a later link
// reads everything of its server again.
void forgetServerLink(Store& store);

// What a caller that needs the link is told when this PC has none (or cannot unseal its key).
inline constexpr const char* kNotLinkedText = "This PC isn't linked to a Kivo server";

// Loads the stored link into the caller's pointer (replacing what it held) and returns it; raises Error
// kNotLinkedText when there is none. For callers that keep the link for one piece of work.
ServerLink& requireServerLink(Store& store, std::unique_ptr<ServerLink>& link);

// Days of a server mailbox's mail kept on this PC: "link.days" (90 when missing or not a number),
// clamped to 7 ... 3650.
int linkDays(Store& store);

}  // namespace kivo
