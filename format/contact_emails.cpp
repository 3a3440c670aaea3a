/*
 * Lists the primary address and the pieces of the other-addresses field as candidates, then trims,
 * filters and de-duplicates them in one pass that keeps their order.
 */
#include "format/contact_emails.h"

#include <unordered_set>

#include "core/text.h"

namespace kivo {

std::vector<std::string> contactEmails(const Contact& contact) {
    std::vector<std::string> candidates{contact.email};
    for (std::string& field : split(replaceAll(contact.otherEmails, ";", ","), ','))
        candidates.push_back(std::move(field));

    std::vector<std::string> emails;
    std::unordered_set<std::string> seen;
    for (const std::string& candidate : candidates) {
        std::string email = trim(candidate, " \t\r\n<>;,\"");
        if (email.find('@') == std::string::npos) continue;
        if (seen.insert(lower(email)).second) emails.push_back(std::move(email));
    }
    return emails;
}

}  // namespace kivo
