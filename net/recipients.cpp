#include "net/recipients.h"

#include "core/ascii.h"
#include "core/error.h"
#include "core/text.h"
#include "format/address_list.h"

namespace kivo {

void checkAddress(std::string_view email) {
    for (char c : email)
        if (c == '\0' || c == '<' || c == '>' || isAsciiSpace(c))
            throw Error("Invalid address: " + std::string(email));
}

std::vector<Address> parseRecipients(const std::string& text) {
    std::vector<Address> list = parseAddressList(text);
    for (const auto& address : list) {
        const std::string& email = address.email;
        size_t at = email.find('@');
        if (at == std::string::npos || at == 0 || at + 1 == email.size())
            throw Error("Invalid address: " + email);
        checkAddress(email);
    }
    // The reader drops entries it cannot read at all; counting what was typed finds them. A quoted display
    // name may itself hold a comma, so quoted text is exempt.
    size_t typed = 0;
    for (const auto& piece : split(replaceAll(text, ";", ","), ','))
        if (!trim(piece, kWhitespace).empty()) ++typed;
    if (list.size() < typed && text.find('"') == std::string::npos)
        throw Error("Invalid address in: " + text);
    return list;
}

}  // namespace kivo
