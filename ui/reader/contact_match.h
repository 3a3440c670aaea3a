#pragma once
// Finding a mail address in the address book: the contact that has it, and the contacts most likely to be
// the same person when none has it.

#include <string>
#include <vector>

#include "core/contact.h"

namespace kivo {

// The contact holding the address (ASCII case ignored); the last such contact in the book's order, or
// none.
const Contact* contactWithAddress(const std::vector<Contact>& book, const std::string& address);

// The book ordered by likeness, most alike first, equals in the book's order: 2 for each of a contact's
// addresses at the address's domain, 3 for each pair of equal name words longer than one byte.
std::vector<const Contact*> rankContacts(const std::vector<Contact>& book, const std::string& name,
                                         const std::string& address);

// The address added to the contact: as its address when it has none, else after its further addresses.
void addAddressTo(Contact& contact, const std::string& address);

}  // namespace kivo
