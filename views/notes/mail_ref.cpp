// Reading and writing the mail reference of a note.

#include "views/notes/mail_ref.h"

#include <exception>

#include "core/json.h"

namespace kivo {

// Converts between a note's mail text and MailRef, and shapes the sender it stores. Parsing turns
// bad JSON into an empty result instead of an exception, so callers can treat such a note as one
// without mail.
std::optional<MailRef> parseMailRef(const std::string& text) {
    if (text.empty()) return std::nullopt;
    Json j;
    try {
        j = Json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (j.kind != Json::Kind::Object) return std::nullopt;
    MailRef ref;
    ref.acct = j.get("acct").asInt();
    ref.pc = j.get("pc").asInt();
    ref.folder = j.get("folder").asString();
    const int64_t uid = j.get("uid").asInt();
    // JSON carries the uid as a signed number; a negative one, such as -5, becomes 0 instead of
    // wrapping to a huge value.
    ref.uid = uid > 0 ? static_cast<uint64_t>(uid) : 0;
    ref.uv = j.get("uv").asInt();
    ref.msgid = j.get("msgid").asString();
    ref.subject = j.get("subject").asString();
    ref.from = j.get("from").asString();
    ref.date = j.get("date").asInt();
    return ref;
}

std::string mailRefJson(const MailRef& ref) {
    Json j = Json::object();
    j.set("acct", Json(ref.acct));
    j.set("date", Json(ref.date));
    j.set("folder", Json(ref.folder));
    j.set("from", Json(ref.from));
    j.set("msgid", Json(ref.msgid));
    // An absent pc reads back as 0, so the server form survives a round trip.
    if (ref.pc != 0) j.set("pc", Json(ref.pc));
    j.set("subject", Json(ref.subject));
    j.set("uid", Json(static_cast<int64_t>(ref.uid)));
    j.set("uv", Json(ref.uv));
    return j.dump();
}

std::string mailRefSender(const std::vector<Address>& from) {
    if (from.empty()) return {};
    const Address& a = from.front();
    if (a.name.empty()) return a.email;
    return a.name + " <" + a.email + ">";
}

}  // namespace kivo
