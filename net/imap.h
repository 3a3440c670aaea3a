#pragma once
// The client end of one IMAP4rev1 connection. One command runs at a time: it is sent, then everything the
// server sends is read until that command's tagged line. A client belongs to one owner (a mailbox's
// session, its watcher, or the mailbox form's connection test) and is used by one thread at a time.
//
// After any failure the conversation may be out of step; owners discard the client and connect anew.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder.h"
#include "net/conn.h"
#include "net/imap_quote.h"
#include "net/imap_values.h"

namespace kivo {

// The result of one command.
struct ImapReply {
    std::string status;              // OK, NO or BAD (the tagged line's status word, upper-cased)
    std::string text;                // the rest of the tagged line, trimmed; response codes stay in it
    std::vector<std::string> lines;  // every untagged response, whole (literals inline), in arrival order
};

// What SELECT or EXAMINE reported; 0 where the server sent nothing.
struct SelectInfo {
    uint64_t exists = 0;
    uint64_t uidvalidity = 0;
    uint64_t uidnext = 0;
};

struct FolderCounts {
    uint64_t messages = 0;
    uint64_t unseen = 0;
};

// Where copied or moved messages went, as the server's COPYUID answer (UIDPLUS) tells: each source UID
// with the UID it has in the destination, whose UIDVALIDITY is given. Empty when the server did not say.
struct CopiedUids {
    uint64_t uidvalidity = 0;
    std::map<uint64_t, uint64_t> uids;
};

// One message's FETCH items by upper-cased item name ("UID", "FLAGS", "ENVELOPE", "BODY[]", ...).
using ImapItems = std::map<std::string, ImapValue>;

class Imap {
public:
    // Connects (TLS from the first byte for security 1, STARTTLS for 2), checks the greeting and reads
    // the capabilities; not yet signed in. `insecure` and `certPin` are the mailbox's certificate
    // setting, handed to the connection. Raises NetError or ImapError.
    Imap(const std::string& host, int port, SecurityMode security, int timeoutSec, bool insecure,
         const std::string& certPin = {});
    // Logs out without waiting for the server (ending IDLE first), then closes.
    ~Imap();
    Imap(const Imap&) = delete;
    Imap& operator=(const Imap&) = delete;

    // --- The engine.
    using LineSink = std::function<void(std::string&&)>;

    std::string nextTag();
    // Sends one command and reads to its tagged line. With `check`, a status other than OK raises
    // ImapError "IMAP <verb> failed: <text>", the verb being the first word of the first piece. The
    // untagged responses the reply keeps may hold kMaxResponse bytes in all; past that the command fails
    // with "Server sent an oversized response".
    ImapReply command(const std::vector<ImapArg>& pieces, bool check);
    ImapReply command(const std::string& text, bool check);
    // The same, handing each untagged response to `onLine` as it arrives and keeping none (the reply's
    // lines stay empty): for commands whose answer is looked at line by line or not at all (NOOP, a
    // silent STORE), so no amount of untagged data piles up.
    ImapReply command(const std::vector<ImapArg>& pieces, bool check, const LineSink& onLine);
    ImapReply command(const std::string& text, bool check, const LineSink& onLine);
    // One whole response, literals included, within the size caps below. Status responses (tagged and
    // continuation lines, untagged OK, NO, BAD, BYE and PREAUTH) end in text and never carry a literal.
    std::string readResponse();
    // readResponse, keeping `exists` current; the watcher reads what arrives during IDLE with it.
    std::string readLine();
    // Follows an untagged EXISTS or EXPUNGE while a folder is selected.
    void trackExists(std::string_view line);
    bool hasCap(std::string_view name) const;

    // --- Sign-in.
    void refreshCaps();
    // XOAUTH2 when the secret begins with "xoauth2-token:", AUTHENTICATE PLAIN when the server disables
    // LOGIN but offers it, LOGIN otherwise. Sends no credentials where the server refuses plain-text
    // sign-in and offers no usable mechanism.
    void login(const std::string& user, const std::string& secret);

    // --- Folders.
    std::vector<Folder> listFolders();
    void createFolder(const std::string& name);
    void deleteFolder(const std::string& name);
    void renameFolder(const std::string& oldName, const std::string& newName);

    // --- Selection, search and counts.
    SelectInfo select(const std::string& folder, bool readOnly, bool force);
    // Criteria pieces go out as given (callers write their own spaces and pass texts through
    // imapString). The UIDs come back ascending.
    std::vector<uint64_t> uidSearch(const std::vector<ImapArg>& criteria, bool utf8);
    FolderCounts status(const std::string& folder);

    // --- Messages.
    // `set` is a sequence set, `items` the parenthesised item list; the result is keyed by UID, so ask
    // for UID among the items. Rows the set did not ask for (by UID, or by message number) and rows
    // without a UID above 0 are dropped as they arrive; the rows kept may hold kMaxResponse bytes in all,
    // and by message number one row stays per number. A UID or number past kImapMaxNumber is a bad
    // answer (ImapError).
    std::map<uint64_t, ImapItems> fetch(const std::string& set, const std::string& items, bool byUid);
    // The same exchange, handing each message's items to `onMessage` as its line arrives instead of
    // collecting them: a large folder's rows are read while the server still sends, and no message waits
    // in memory for the others. A UID the server sends twice comes twice; rows are dropped as by fetch().
    using FetchSink = std::function<void(uint64_t uid, ImapItems&& items)>;
    void fetchEach(const std::string& set, const std::string& items, bool byUid, const FetchSink& onMessage);
    // The raw message, without setting \Seen.
    std::string fetchBody(uint64_t uid);
    // `op` is "+FLAGS" or "-FLAGS".
    void storeFlags(const std::vector<uint64_t>& uids, const std::string& op,
                    const std::vector<std::string>& flags);
    // Removes these messages, marked \Deleted before: by UID EXPUNGE when the server offers UIDPLUS.
    // Otherwise a plain EXPUNGE, which would take every marked message of the folder, runs with the
    // others' marks lifted and then set again.
    void expunge(const std::vector<uint64_t>& uids);
    void deleteUids(const std::vector<uint64_t>& uids);
    // Returns the new message's UID, 0 when the server did not say.
    uint64_t append(const std::string& folder, const std::string& raw, const std::vector<std::string>& flags);
    CopiedUids copy(const std::vector<uint64_t>& uids, const std::string& dest);
    // UID MOVE, or without MOVE a copy, \Deleted and expunge().
    CopiedUids move(const std::vector<uint64_t>& uids, const std::string& dest);

    // --- IDLE.
    // Starts IDLE; returns the untagged lines that came before the server's go-ahead. With `onLine`, each
    // goes there instead and none is returned; kept lines fall under the budget of command().
    std::vector<std::string> idle(const LineSink& onLine = {});
    // Ends a running IDLE and returns the lines up to its tagged answer; nothing when none runs.
    // `onLine` as for idle().
    std::vector<std::string> endIdle(const LineSink& onLine = {});

    // Literals and whole responses the server may send at most; kMaxResponse also bounds the untagged
    // responses one command keeps, together.
    static constexpr uint64_t kMaxLiteral = 200ull * 1024 * 1024;
    static constexpr uint64_t kMaxResponse = 300ull * 1024 * 1024;

    std::unique_ptr<Conn> conn;  // the watcher waits on it directly
    int32_t tagNo = 0;
    std::vector<std::string> caps;  // upper-cased
    std::string selected;           // "<folder>:rw" (SELECT) or "<folder>:ro" (EXAMINE); empty when none
    uint64_t exists = 0;
    uint64_t uidvalidity = 0;
    uint64_t uidnext = 0;
    std::string idleTag;  // the running IDLE's tag; empty when none runs

private:
    // The engine of command(): sets the reply's status and text and hands each untagged response to the
    // sink as it arrives, so a long answer can be worked on while the server is still sending it.
    void exchange(const std::vector<ImapArg>& pieces, bool check, ImapReply& reply, const LineSink& sink);
    // A sink that keeps each response in `lines`, within the budget of kMaxResponse bytes in all.
    static LineSink keepIn(std::vector<std::string>& lines);
    // The response begins with the tag and one space.
    static bool isTagged(std::string_view response, std::string_view tag);
    void logout() noexcept;
    // The exchange of fetch() and fetchEach(): each asked-for row with its message number, UID, items and
    // the size of its line, as it arrives.
    using RowSink = std::function<void(uint64_t number, uint64_t uid, ImapItems&& items, size_t bytes)>;
    void fetchRows(const std::string& set, const std::string& items, bool byUid, const RowSink& onRow);
    // The selection string names exactly this folder.
    bool isSelected(const std::string& folder) const;
};

// The largest number an IMAP answer may hold: counts, UIDs and UIDVALIDITY are unsigned 32-bit.
inline constexpr uint64_t kImapMaxNumber = 4294967295ull;

// Reads an IMAP number: false (out unchanged) for text that is not all decimal digits; digits past
// kImapMaxNumber are a bad answer, ImapError "Server sent a number out of range".
bool readImapNumber(std::string_view text, uint64_t& out);

// Reads the number right after a response code such as "[UIDNEXT " (found ignoring case) into out;
// out keeps its value when the code or the digits are missing. Digits out of range raise as above.
void responseCodeNumber(std::string_view line, std::string_view code, uint64_t& out);

}  // namespace kivo
