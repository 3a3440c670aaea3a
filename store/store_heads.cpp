// Cached message headers, and the stored form of their address lists.

#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

// Names and addresses come from mail: an encoded word can carry the separator bytes, which would split
// one sender into several on reading (a forged second sender in the list). They stand as blanks.
void appendField(std::string& out, std::string_view field) {
    // Working byte by byte does not damage UTF-8, since bytes below 0x80 never occur inside a
    // multi-byte character.
    for (char c : field) out += (c == '\x1e' || c == '\x1f') ? ' ' : c;
}

}  // namespace

// Each address becomes name, 0x1F, email, 0x1E, with the closing byte after the last one too, so
// an empty list is stored as an empty string and an address with both fields empty still leaves
// two bytes.
std::string encodeAddresses(const std::vector<Address>& addresses) {
    std::string out;
    for (const auto& a : addresses) {
        appendField(out, a.name);
        out += '\x1f';
        appendField(out, a.email);
        out += '\x1e';
    }
    return out;
}

// The callback gets views, so each name and email is copied into its own string and the result
// does not depend on the text passed in. Separators that encodeAddresses turned into blanks stay
// blanks.
std::vector<Address> decodeAddresses(std::string_view text) {
    std::vector<Address> out;
    forEachAddress(text, [&](std::string_view name, std::string_view email) {
        out.push_back(Address{std::string(name), std::string(email)});
    });
    return out;
}

// Inserts new headers and refreshes known ones, matched by account, folder and uid. Uids that
// deleteGoneHeads recorded for this folder are passed over.
void Store::saveHeads(int64_t accountId, const std::string& folder, const std::vector<MsgHead>& heads,
                      bool arrived) {
    std::lock_guard lock(mutex_);
    // One lookup serves the whole list: gone_ is changed under mutex_, which is held until the
    // end.
    const auto goneHere = gone_.find({accountId, folder});
    transaction([&] {
        // The arrival mark is the first storing's: a row stored again keeps it.
        Stmt insert(stmts_,
                    "INSERT INTO msgs (account_id,folder,uid,subject,from_a,to_a,date,size,seen,flagged,"
                    "answered,draft,attach,preview,arrived) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                    "ON CONFLICT(account_id,folder,uid) DO UPDATE SET subject=excluded.subject,"
                    "from_a=excluded.from_a,to_a=excluded.to_a,date=excluded.date,size=excluded.size,"
                    "seen=excluded.seen,flagged=excluded.flagged,answered=excluded.answered,"
                    "draft=excluded.draft,attach=excluded.attach,preview=excluded.preview");
        for (const auto& h : heads) {
            // A header fetched before its message went away may reach this point after the row was
            // deleted; storing it would bring the message back into the list.
            if (goneHere != gone_.end() && goneHere->second.count(h.uid)) continue;
            insert.bind(1, accountId);
            insert.bindText(2, folder);
            insert.bind(3, static_cast<int64_t>(h.uid));
            insert.bindText(4, h.subject);
            insert.bindText(5, encodeAddresses(h.from));
            insert.bindText(6, encodeAddresses(h.to));
            insert.bind(7, h.date);
            insert.bind(8, h.size);
            insert.bind(9, h.seen);
            insert.bind(10, h.flagged);
            insert.bind(11, h.answered);
            insert.bind(12, h.draft);
            insert.bind(13, h.attach);
            insert.bindText(14, h.preview);
            insert.bind(15, arrived);
            insert.step();
            insert.reset();
        }
    });
}

// Pages run from the highest uid down: limit 50 and offset 100 skip the 100 highest and give the
// next 50. A message stored between two calls shifts the later pages by one. SQLite takes a
// negative limit as no limit.
std::vector<MsgHead> Store::heads(int64_t accountId, const std::string& folder, int32_t limit,
                                  int32_t offset) {
    std::lock_guard lock(mutex_);
    Stmt select(
        stmts_,
        "SELECT uid,subject,from_a,to_a,date,size,seen,flagged,answered,draft,attach,preview FROM msgs "
        "WHERE account_id=? AND folder=? ORDER BY uid DESC LIMIT ? OFFSET ?");
    select.bind(1, accountId);
    select.bindText(2, folder);
    select.bind(3, limit);
    select.bind(4, offset);
    std::vector<MsgHead> out;
    while (select.step()) {
        // The column numbers follow the order of the SELECT list, so a column added in the middle
        // shifts every read after it.
        MsgHead h;
        h.uid = static_cast<uint64_t>(select.int64(0));
        h.subject = select.text(1);
        h.from = decodeAddresses(select.text(2));
        h.to = decodeAddresses(select.text(3));
        h.date = select.int64(4);
        h.size = select.int64(5);
        h.seen = select.flag(6);
        h.flagged = select.flag(7);
        h.answered = select.flag(8);
        h.draft = select.flag(9);
        h.attach = select.flag(10);
        h.preview = select.text(11);
        out.push_back(std::move(h));
    }
    return out;
}

// The bound is inclusive: for stored uids 3, 7 and 9, asking from 7 gives 7 and 9.
std::vector<uint64_t> Store::uidsFrom(int64_t accountId, const std::string& folder, uint64_t fromUid) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT uid FROM msgs WHERE account_id=? AND folder=? AND uid>=? ORDER BY uid");
    select.bind(1, accountId);
    select.bindText(2, folder);
    select.bind(3, static_cast<int64_t>(fromUid));
    std::vector<uint64_t> out;
    while (select.step()) out.push_back(static_cast<uint64_t>(select.int64(0)));
    return out;
}

// Lists the rows first stored with the arrival mark set. Reading does not clear it, so the same
// uids come back until clearArrived is called for them.
std::vector<uint64_t> Store::arrivedUids(int64_t accountId, const std::string& folder) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT uid FROM msgs WHERE account_id=? AND folder=? AND arrived<>0 ORDER BY uid");
    select.bind(1, accountId);
    select.bindText(2, folder);
    std::vector<uint64_t> out;
    while (select.step()) out.push_back(static_cast<uint64_t>(select.int64(0)));
    return out;
}

// Clears the mark only for the uids named, so a message that arrived after the caller read its
// list keeps its own.
void Store::clearArrived(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    std::lock_guard lock(mutex_);
    // One transaction for the list spares a commit for each uid.
    transaction([&] {
        Stmt update(stmts_, "UPDATE msgs SET arrived=0 WHERE account_id=? AND folder=? AND uid=?");
        for (uint64_t uid : uids) {
            update.bind(1, accountId);
            update.bindText(2, folder);
            update.bind(3, static_cast<int64_t>(uid));
            update.step();
            update.reset();
        }
    });
}

// Reads only uid and flags, in ascending uid order, without the subject, address and preview texts
// that heads() loads.
std::vector<StoredFlags> Store::storedFlags(int64_t accountId, const std::string& folder) {
    std::lock_guard lock(mutex_);
    Stmt select(
        stmts_,
        "SELECT uid,seen,flagged,answered,draft FROM msgs WHERE account_id=? AND folder=? ORDER BY uid");
    select.bind(1, accountId);
    select.bindText(2, folder);
    std::vector<StoredFlags> out;
    while (select.step()) {
        // The fields are filled by position, and four of them are flags: changing the order in the
        // SELECT or in StoredFlags would swap them without a compile error.
        out.push_back(StoredFlags{static_cast<uint64_t>(select.int64(0)), select.flag(1), select.flag(2),
                                  select.flag(3), select.flag(4)});
    }
    return out;
}

// Writes all four flags, so a caller changing one must pass the present values of the others. A
// uid that is not stored changes nothing, and the unseen counter in folder_state is not adjusted.
void Store::setFlags(int64_t accountId, const std::string& folder, uint64_t uid, bool seen, bool flagged,
                     bool answered, bool draft) {
    std::lock_guard lock(mutex_);
    Stmt update(
        stmts_,
        "UPDATE msgs SET seen=?,flagged=?,answered=?,draft=? WHERE account_id=? AND folder=? AND uid=?");
    update.bind(1, seen);
    update.bind(2, flagged);
    update.bind(3, answered);
    update.bind(4, draft);
    update.bind(5, accountId);
    update.bindText(6, folder);
    update.bind(7, static_cast<int64_t>(uid));
    update.step();
}

// Rows and counter are set together so that they agree; the counter goes to zero even if it also
// counted messages that have no cached row.
void Store::markFolderSeen(int64_t accountId, const std::string& folder) {
    std::lock_guard lock(mutex_);
    for (const char* sql : {"UPDATE msgs SET seen=1 WHERE account_id=? AND folder=?",
                            "UPDATE folder_state SET unseen=0 WHERE account_id=? AND folder=?"}) {
        Stmt update(stmts_, sql);
        update.bind(1, accountId);
        update.bindText(2, folder);
        update.step();
    }
}

// Removes header rows only; bodies stay. It leaves no trace in gone_, so a later saveHeads can
// store the same uids again.
void Store::deleteHeads(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    std::lock_guard lock(mutex_);
    transaction([&] {
        Stmt del(stmts_, "DELETE FROM msgs WHERE account_id=? AND folder=? AND uid=?");
        for (uint64_t uid : uids) {
            del.bind(1, accountId);
            del.bindText(2, folder);
            del.bind(3, static_cast<int64_t>(uid));
            del.step();
            del.reset();
        }
    });
}

void Store::deleteGoneHeads(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids) {
    if (uids.empty()) return;
    {
        // The uids are recorded before the rows go. The lock is released between the two steps,
        // and a saveHeads that slips in there already skips them; in the reverse order it could
        // store them again. The block ends so that deleteHeads can take the lock itself.
        std::lock_guard lock(mutex_);
        gone_[{accountId, folder}].insert(uids.begin(), uids.end());
    }
    deleteHeads(accountId, folder, uids);
}

// Takes no lock, so the caller must hold mutex_. An empty folder name stands for the whole
// account.
void Store::forgetGone(int64_t accountId, const std::string& folder) {
    if (!folder.empty()) {
        gone_.erase({accountId, folder});
        return;
    }
    // Keys sort by account, then folder, and the empty string sorts first. For account 7 the range
    // runs from {7, ""} up to but not including {8, ""}, which covers every folder of 7 and no
    // other account.
    gone_.erase(gone_.lower_bound({accountId, std::string()}),
                gone_.lower_bound({accountId + 1, std::string()}));
}

// Walks all accounts in batches: the caller passes the last row id it got as afterRow. With rows
// 1, 2 and 5 and a limit of 2, the first call gives 1 and 2, the next, after 2, gives 5. Deleted
// rows cause no skips, as an offset would. The address lists come in stored form, for
// decodeAddresses to read.
std::vector<AddressRow> Store::addressRows(int64_t afterRow, int32_t limit) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_,
                "SELECT rowid,account_id,folder,from_a,to_a FROM msgs WHERE rowid>? ORDER BY rowid LIMIT ?");
    select.bind(1, afterRow);
    select.bind(2, limit);
    std::vector<AddressRow> out;
    while (select.step())
        out.push_back(
            AddressRow{select.int64(0), select.int64(1), select.text(2), select.text(3), select.text(4)});
    return out;
}

}  // namespace kivo
