#pragma once
// Moving this PC's mailboxes to a Kivo server that has none ("migrate_push"): the request that carries them
// up (with their passwords or Microsoft sign-ins: it is sent only over https and never logged), the
// server's answer read as a map from local to server mailbox ids, and the store turned over to the server
// once it has taken them: the mailboxes become server mailboxes, the calendar entries, tasks and notes
// that name them name the server's ids, and everything is marked for upload.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/json.h"
#include "core/rule.h"

namespace kivo {

class Store;

// The body of "migrate_push" for these mailboxes (in this order) and this PC's settings.
Json migrateBody(Store& store, const std::vector<Account>& mailboxes);

// The answer's "map": each sent "key" (a local id) to the server's new id; a key that is not a number,
// or a value that is not a positive number, is left out.
std::map<int64_t, int64_t> moveIdMap(const Json& answer);

// A mail reference made on this PC (its "pc" is `pcId`) for a moved mailbox (its "acct" is in `ids`)
// names the server mailbox instead: "acct" becomes the server's id and "pc" goes; every other member
// stays. True when the reference changed; an empty, unreadable or other reference is left as it is.
bool rewriteMailRef(const std::map<int64_t, int64_t>& ids, int64_t pcId, std::string& ref);

// Turns the moved mailboxes that still exist into server mailboxes (no password, switched on), rewrites the
// ownership and mail references of events, tasks and notes, and marks every contact, note and event for
// upload. Returns each moved mailbox's rules, which stay stored until the server has taken them.
std::map<int64_t, std::vector<Rule>> applyMoveToServer(Store& store, const std::map<int64_t, int64_t>& ids,
                                                       int64_t pcId);

}  // namespace kivo
