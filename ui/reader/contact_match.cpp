/*
 * Looks an address up in the book, ranks contacts by likeness to a name and address, and adds an
 * address to a contact. The pointers handed out point into `book`, so they hold only while that
 * vector is unchanged.
 */
#include "ui/reader/contact_match.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "format/contact_emails.h"

namespace kivo {

namespace {

std::string domainOf(const std::string& address) {
    size_t at = address.find('@');
    // Text without "@" counts as a domain as a whole.
    return lower(at == std::string::npos ? address : address.substr(at + 1));
}

}  // namespace

const Contact* contactWithAddress(const std::vector<Contact>& book, const std::string& address) {
    const Contact* found = nullptr;
    for (const Contact& c : book)
        for (const std::string& e : contactEmails(c))
            if (iequals(e, address)) {
                found = &c;
                // Leaves only the inner loop; later contacts are still tried and replace `found`.
                break;
            }
    return found;
}

std::vector<const Contact*> rankContacts(const std::vector<Contact>& book, const std::string& name,
                                         const std::string& address) {
    const std::string domain = domainOf(address);
    // Each word of the given name with how often it occurs, so a long name costs one look-up per word.
    std::map<std::string, int> given;
    for (std::string& g : splitWords(lower(name))) ++given[std::move(g)];
    std::vector<std::pair<int, const Contact*>> scored;
    scored.reserve(book.size());
    for (const Contact& c : book) {
        int score = 0;
        for (const std::string& e : contactEmails(c))
            if (domainOf(e) == domain) score += 2;
        // Repeats multiply: for the given name "Ann Ann Lee", a contact "Ann Lee" gets 3 * 2 + 3 =
        // 9, and one address at the same domain makes it 11.
        for (const std::string& w : splitWords(lower(c.name)))
            if (w.size() > 1)
                if (auto it = given.find(w); it != given.end()) score += 3 * it->second;
        scored.emplace_back(score, &c);
    }
    // The sort must be stable to keep contacts of equal score in the book's order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Contact*> out;
    out.reserve(scored.size());
    for (const auto& [score, c] : scored) out.push_back(c);
    return out;
}

void addAddressTo(Contact& contact, const std::string& address) {
    if (contact.email.empty()) {
        contact.email = address;
        return;
    }
    if (!contact.otherEmails.empty()) contact.otherEmails += ", ";
    contact.otherEmails += address;
}

}  // namespace kivo
