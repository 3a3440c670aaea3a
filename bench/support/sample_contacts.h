#pragma once
// An address book of made-up people for the contact benchmarks: names from a few languages, every
// third with a second address, every fifth with a company and every fourth with a note of two lines.

#include <string>
#include <vector>

#include "core/contact.h"

namespace kivo::bench {

inline std::vector<Contact> sampleContacts(int count, const std::string& domain = "example.org") {
    static const char* const first[] = {"Anna",  "Bo",  "Chlo\xC3\xA9", "Dmitri", "Eva", "Fran\xC3\xA7ois",
                                        "Grace", "Hiro"};
    static const char* const last[] = {"Berg",    "Lind",  "M\xC3\xBCller",       "Nowak",
                                       "O'Brien", "Sousa", "\xC3\x85str\xC3\xB6m"};
    std::vector<Contact> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Contact c;
        std::string n = std::to_string(i);
        c.name = std::string(first[i % 8]) + " " + last[i % 7] + " " + n;
        c.email = "person" + n + "@" + domain;
        if (i % 3 == 0) c.otherEmails = "alt" + n + "@example.com";
        c.phone = "+1 555 " + n;
        if (i % 5 == 0) c.company = "Company " + std::to_string(i % 97) + ", Inc.";
        if (i % 4 == 0) c.notes = "Met at the conference \"" + n + "\".\nFollow up in spring.";
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace kivo::bench
