// Fetching message items and whole messages.
#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"

namespace kivo {

std::map<uint64_t, ImapItems> Imap::fetch(const std::string& set, const std::string& items, bool byUid) {
    std::map<uint64_t, ImapItems> messages;
    // A later line for the same UID replaces the earlier one whole.
    fetchEach(set, items, byUid,
              [&messages](uint64_t uid, ImapItems&& message) { messages[uid] = std::move(message); });
    return messages;
}

void Imap::fetchEach(const std::string& set, const std::string& items, bool byUid,
                     const FetchSink& onMessage) {
    // Each line is read as it comes, while the server is still sending the rest.
    auto readLine = [&onMessage](std::string&& line) {
        // "*", the sequence number (not read), FETCH, then the item names and values in pairs.
        ImapValue value = parseImapValue(line);
        const ImapValue& word = value.at(2);
        if (!word.isText() || !iequals(word.text, "FETCH") || value.items.size() < 4) return;
        std::vector<ImapValue>& pairs = value.items[3].items;
        ImapItems message;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            message[upper(pairs[i].text)] = std::move(pairs[i + 1]);
        // Without its UID a line can't be placed, also in a FETCH by sequence number.
        auto uid = message.find("UID");
        if (uid == message.end()) return;
        onMessage(toUint(uid->second.text, 0), std::move(message));
    };
    ImapReply reply;
    exchange({{(byUid ? "UID FETCH " : "FETCH ") + set + " " + items, false}}, true, reply, readLine);
}

std::string Imap::fetchBody(uint64_t uid) {
    std::map<uint64_t, ImapItems> messages = fetch(std::to_string(uid), "(UID FLAGS BODY.PEEK[])", true);
    auto message = messages.find(uid);
    constexpr const char* kNotFound = "Message not found (it may have been moved or deleted)";
    if (message == messages.end()) throw ImapError(kNotFound);
    for (auto& [name, value] : message->second) {
        if (name.starts_with("BODY[") && value.isText()) return std::move(value.text);
    }
    // A message another client expunged stays in this session's view, answered with its flags alone,
    // until the server may say it is gone: a NOOP lets it, and the UID is then no longer found.
    command("NOOP", false, [](std::string&&) {});
    if (uidSearch({{"UID " + std::to_string(uid), false}}, false).empty()) throw ImapError(kNotFound);
    throw ImapError("Server returned no message body");
}

}  // namespace kivo
