#include "net/imap_envelope.h"

#include "format/encoded_words.h"

namespace kivo {

std::vector<Address> envelopeAddresses(const ImapValue& field) {
    std::vector<Address> addresses;
    if (!field.isList()) return addresses;
    for (const ImapValue& address : field.items) {
        // (name route mailbox host); the route is not used.
        if (!address.isList()) continue;
        const ImapValue& mailbox = address.at(2);
        if (mailbox.isNil()) continue;  // also the end of a group
        Address out;
        out.email = mailbox.text;
        const ImapValue& host = address.at(3);
        if (!host.isNil()) {
            out.email += '@';
            out.email += host.text;
        }
        const ImapValue& name = address.at(0);
        out.name = decodeHeader(name.isText() ? name.text : std::string());
        addresses.push_back(std::move(out));
    }
    return addresses;
}

}  // namespace kivo
