#pragma once
// vCard: how the address book exchanges contacts with other programs. The writer makes vCard 3.0; the
// reader takes 3.0 and 2.1 (folded lines, quoted-printable values with their charset, group prefixes) and
// reads the name, addresses, first telephone, organisation and note of each card.
//
//   std::string file = writeVcards(store.contacts());
//   std::vector<Contact> back = readVcards(file);   // id 0, no uid: ready for Store::importContacts

#include <string>
#include <string_view>
#include <vector>

#include "core/contact.h"
#include "format/contact_read_report.h"

namespace kivo {

// A text value with "\", "," and ";" escaped and line breaks as "\n" (CR dropped). The colon stays.
std::string vcardEscape(std::string_view text);
// Escapes undone: "\n" and "\N" give a line break, a backslash before any other byte gives that byte; a
// backslash at the very end stays.
std::string vcardUnescape(std::string_view text);

// One card per contact, in order, with CR LF line ends and lines never folded: FN (the name, else the
// primary address), N (family name = the last word), the addresses of contactEmails (the first marked
// PREF), TEL, ORG and NOTE when they are not empty.
std::string writeVcards(const std::vector<Contact>& contacts);

// The contacts of the complete cards, in the order the cards end. Cards with neither a name nor an address
// and cards without an END line are left out (and counted in `report` when given). Never fails.
std::vector<Contact> readVcards(std::string_view text, ContactReadReport* report = nullptr);

}  // namespace kivo
