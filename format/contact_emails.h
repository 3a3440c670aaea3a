#pragma once
// Which e-mail addresses a contact has: recipient completion, the person card, duplicate checks, the
// import merge and the vCard writer all ask here.

#include <string>
#include <vector>

#include "core/contact.h"

namespace kivo {

// The primary address first, then the further ones; each trimmed, holding "@", and once ignoring ASCII
// case (the first spelling kept).
std::vector<std::string> contactEmails(const Contact& contact);

}  // namespace kivo
