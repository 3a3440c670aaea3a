#pragma once
// The mail rules of a mailbox: an ordered list, tried from the top, that files, marks read or flags new
// inbox mail whose sender, recipients, subject or body holds a text. A mailbox this PC serves itself keeps
// its rules in the Store and runs them over IMAP (Session::runRules); a server mailbox keeps them on the
// Kivo server, which runs them itself.
//
// The list operations take the Store and the Account rather than a Session, so the rules window and the
// server-link pages can call them directly; for a server mailbox they block the caller for the server
// call (up to 20 seconds).
//
//   std::vector<Rule> rules = accountRules(store, account);
//   RulesRun run = session.runRules(rules, newUids);   // on the thread that owns the Session

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/error.h"
#include "core/rule.h"

namespace kivo {

class Store;

// What one run of the rules did.
struct RulesRun {
    int matched = 0;                     // messages the rules acted on; each counts once
    std::map<std::string, int> folders;  // messages moved into each target folder, by folder name
};

// Rule fields and the IMAP search keys that look at them. A rule on any other field never matches.
inline const std::map<std::string, std::string> kRuleSearchKeys = {
    {"from", "FROM"},
    {"to", "TO"},
    {"subject", "SUBJECT"},
    {"body", "BODY"},
};

// The mailbox's rules, top first (by sort, then as stored or as the server lists them).
std::vector<Rule> accountRules(Store& store, const Account& account);
// Stores a new rule (id 0; it goes to the bottom) or changes a stored one; returns its id.
int64_t saveAccountRule(Store& store, const Account& account, const Rule& rule);
void deleteAccountRule(Store& store, const Account& account, int64_t id);
// A new order, top first; rules not named keep their place value.
void saveRuleOrder(Store& store, const Account& account, const std::vector<int64_t>& ids);

// A run of the rules that ended in a rule's search or actions: the error's own message, the rule, and
// what the rules before it did (which stays done).
class RuleError : public Error {
public:
    RuleError(const std::string& message, Rule rule, RulesRun done)
        : Error(message), rule(std::move(rule)), done(std::move(done)) {}

    Rule rule;
    RulesRun done;
};

// How a rule is named to the user: `subject contains "Invoice"`.
std::string describeRule(const Rule& rule);

}  // namespace kivo
