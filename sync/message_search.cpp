// Searching a whole folder on its server: the IMAP server's SEARCH, or the Kivo server's "list". The rows
// found are written to the store as rows of the folder, also those older than its synchronised window.

#include <algorithm>

#include "core/ascii.h"
#include "net/imap.h"
#include "net/imap_quote.h"
#include "store/store.h"
#include "sync/head_parsing.h"
#include "sync/session.h"

namespace kivo {

namespace {

constexpr int kSearchCallSec = 60;
constexpr uint64_t kServerPageLimit = 200;

// The words of a typed query: white space separates words, except between double quotes, which make a
// phrase of what they enclose (an unclosed one runs to the end); the quotes themselves are dropped.
std::vector<std::string> searchWords(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    bool phrase = false;
    for (char c : query) {
        if (c == '"') {
            phrase = !phrase;
        } else if (!phrase && isAsciiSpace(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

std::vector<MsgHead> Session::searchPage(const std::string& folder, const std::string& query,
                                         uint64_t pageSize, uint64_t* total) {
    if (account.kind == "server") {
        Json args = Json::object();
        args.set("folder", folder);
        args.set("q", query);
        args.set("page", 1);
        args.set("pageSize", std::min(pageSize, kServerPageLimit));
        const Json reply = serverCall("list", args, kSearchCallSec);
        if (total) *total = static_cast<uint64_t>(std::max<int64_t>(reply.get("total").asInt(0), 0));
        std::vector<MsgHead> heads;
        for (const Json& message : reply.get("messages").items()) heads.push_back(headFromJson(message));
        store.saveHeads(account.id, folder, heads);
        return heads;
    }

    Imap& client = imap();
    client.select(folder, false, false);
    const std::vector<std::string> words = searchWords(query);
    if (words.empty()) return {};
    std::vector<ImapArg> criteria;
    bool utf8 = false;
    for (const std::string& word : words) {
        criteria.push_back({criteria.empty() ? "TEXT " : " TEXT ", false});
        criteria.push_back(imapString(word));
        utf8 = utf8 || std::any_of(word.begin(), word.end(), [](char c) { return (c & 0x80) != 0; });
    }
    std::vector<uint64_t> uids = client.uidSearch(criteria, utf8);
    std::sort(uids.begin(), uids.end(), std::greater<>());
    if (total) *total = uids.size();
    if (uids.size() > pageSize) uids.resize(pageSize);

    std::vector<MsgHead> found;
    fetchAndSaveHeads(folder, uids, &found);
    std::sort(found.begin(), found.end(), [](const MsgHead& a, const MsgHead& b) { return a.uid > b.uid; });
    return found;
}

}  // namespace kivo
