#pragma once
// Contacts as one line of text each, so that a table of expected contacts reads at a glance and a
// mismatch shows the whole record: "name | email | other emails | phone | company | notes".

#include <string>
#include <vector>

#include "core/contact.h"

namespace kivo::test {

inline std::string contactLine(const Contact& c) {
    return c.name + " | " + c.email + " | " + c.otherEmails + " | " + c.phone + " | " + c.company + " | " +
           c.notes;
}

inline std::vector<std::string> contactLines(const std::vector<Contact>& contacts) {
    std::vector<std::string> out;
    for (const Contact& c : contacts) out.push_back(contactLine(c));
    return out;
}

inline Contact makeContact(std::string name, std::string email, std::string other = {},
                           std::string phone = {}, std::string company = {}, std::string notes = {}) {
    Contact c;
    c.name = std::move(name);
    c.email = std::move(email);
    c.otherEmails = std::move(other);
    c.phone = std::move(phone);
    c.company = std::move(company);
    c.notes = std::move(notes);
    return c;
}

}  // namespace kivo::test
