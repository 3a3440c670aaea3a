/*
 * Turns one message's data into a list row along two separate paths: IMAP FETCH items, picked by
 * name and then by position inside the envelope, and JSON objects read member by member. The IMAP
 * path decodes the subject and works out the date and attachment mark itself, while the JSON path
 * takes these values as they come. Nothing is shared or kept between calls.
 */
#include "sync/head_parsing.h"

#include "core/text.h"
#include "format/encoded_words.h"
#include "format/mail_date.h"
#include "net/imap_envelope.h"

namespace kivo {

namespace {

std::string valueText(const ImapValue& value) {
    return value.isText() ? value.text : std::string();
}

std::vector<Address> addressesOf(const Json& list) {
    std::vector<Address> out;
    for (const Json& entry : list.items())
        out.push_back(Address{entry.get("name").asString(), entry.get("email").asString()});
    return out;
}

}  // namespace

// The result refers into `items` or to the shared empty value, so it must not outlive `items`.
const ImapValue& fetchItem(const ImapItems& items, const std::string& name) {
    auto it = items.find(name);
    return it == items.end() ? ImapValue::none : it->second;
}

MsgHead parseFetchHead(uint64_t uid, const ImapItems& items) {
    MsgHead head;
    head.uid = uid;
    const ImapValue& envelope = fetchItem(items, "ENVELOPE");
    // Envelope fields go by position: 0 date, 1 subject, 2 from, 5 to.
    head.subject = decodeHeader(valueText(envelope.at(1)));
    head.from = envelopeAddresses(envelope.at(2));
    head.to = envelopeAddresses(envelope.at(5));
    head.date = parseMailDate(valueText(envelope.at(0)));
    // A date of 0 stands for one that is missing or unreadable.
    if (head.date == 0) head.date = parseMailDate(fetchItem(items, "INTERNALDATE").text);
    head.size = int64_t(toUint(fetchItem(items, "RFC822.SIZE").text, 0));
    for (const ImapValue& flag : fetchItem(items, "FLAGS").items) {
        // Flag names are compared without regard to case, and unknown flags are ignored.
        if (iequals(flag.text, "\\Seen")) head.seen = true;
        if (iequals(flag.text, "\\Flagged")) head.flagged = true;
        if (iequals(flag.text, "\\Answered")) head.answered = true;
        if (iequals(flag.text, "\\Draft")) head.draft = true;
    }
    head.attach = fetchItem(items, "BODYSTRUCTURE").hasAttachment();
    return head;
}

MsgHead headFromJson(const Json& message) {
    MsgHead head;
    head.uid = uint64_t(message.get("uid").asInt(0));
    head.subject = message.get("subject").asString();
    head.from = addressesOf(message.get("from"));
    head.to = addressesOf(message.get("to"));
    head.date = message.get("date").asInt(0);
    head.size = message.get("size").asInt(0);
    head.seen = message.get("seen").asBool(false);
    head.flagged = message.get("flagged").asBool(false);
    head.answered = message.get("answered").asBool(false);
    head.draft = message.get("draft").asBool(false);
    head.attach = message.get("attach").asBool(false);
    // Only this path fills the preview; parseFetchHead leaves it at its default.
    head.preview = message.get("preview").asString();
    return head;
}

}  // namespace kivo
