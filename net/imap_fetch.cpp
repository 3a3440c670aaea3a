// Fetching message items and whole messages. Only what the command asked for is kept: a row for a UID
// (or, by sequence number, a message number) outside the set is dropped as it arrives, so a server
// cannot fill memory, or the store, with rows nobody wanted.
#include <limits>

#include "core/error.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"

namespace kivo {

std::map<uint64_t, ImapItems> Imap::fetch(const std::string& set, const std::string& items, bool byUid) {
    std::map<uint64_t, ImapItems> messages;
    // By sequence number one message number keeps one row: a later line for it replaces the earlier
    // one, whatever UID it names, so no more rows stay than the set has numbers.
    std::map<uint64_t, uint64_t> uidAt;
    uint64_t kept = 0;
    fetchRows(set, items, byUid, [&](uint64_t number, uint64_t uid, ImapItems&& message, size_t bytes) {
        kept += bytes;
        if (kept > kMaxResponse) throw ImapError("Server sent an oversized response");
        if (!byUid) {
            auto [at, added] = uidAt.try_emplace(number, uid);
            if (!added && at->second != uid) {
                messages.erase(at->second);
                at->second = uid;
            }
        }
        // A later line for the same UID replaces the earlier one whole.
        messages[uid] = std::move(message);
    });
    return messages;
}

void Imap::fetchEach(const std::string& set, const std::string& items, bool byUid,
                     const FetchSink& onMessage) {
    fetchRows(set, items, byUid, [&onMessage](uint64_t, uint64_t uid, ImapItems&& message, size_t) {
        onMessage(uid, std::move(message));
    });
}

void Imap::fetchRows(const std::string& set, const std::string& items, bool byUid, const RowSink& onRow) {
    // "*" is the highest number when the command goes out: the last UID is not known here, the number
    // of messages is.
    const SequenceSet asked(set, byUid || exists == 0 ? std::numeric_limits<uint64_t>::max() : exists);
    // Each line is read as it comes, while the server is still sending the rest.
    auto readLine = [&](std::string&& line) {
        // "*", the message number, FETCH, then the item names and values in pairs. A message number
        // outside the set is dropped before the line is parsed.
        const size_t space = line.find(' ', 2);
        uint64_t number = 0;
        if (!line.starts_with("* ") || space == std::string::npos ||
            !readImapNumber(std::string_view(line).substr(2, space - 2), number) || number == 0)
            return;
        if (!byUid && !asked.contains(number)) return;
        const size_t bytes = line.size();
        ImapValue value = parseImapValue(line);
        const ImapValue& word = value.at(2);
        if (!word.isText() || !iequals(word.text, "FETCH") || value.items.size() < 4) return;
        std::vector<ImapValue>& pairs = value.items[3].items;
        ImapItems message;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            message[upper(pairs[i].text)] = std::move(pairs[i + 1]);
        // Without its UID a line can't be placed, also in a FETCH by sequence number; UID 0 is none.
        auto uidItem = message.find("UID");
        uint64_t uid = 0;
        if (uidItem == message.end() || !uidItem->second.isText() ||
            !readImapNumber(uidItem->second.text, uid) || uid == 0)
            return;
        if (byUid && !asked.contains(uid)) return;
        onRow(number, uid, std::move(message), bytes);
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
