// Notes, their trash, and the bookkeeping of the notes sync.

#include <sqlite3.h>

#include <algorithm>
#include <ctime>

#include "core/random.h"
#include "core/utf8.h"
#include "store/in_place_order.h"
#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

const std::string kNoteColumns = "id,uid,title,body,mail,created,updated,trashed,purged";

Note readNote(const Stmt& row) {
    // A damaged row, or one an older program or another device wrote, may hold ill-formed UTF-8 or a NUL:
    // they are read as U+FFFD, so that the notes view shows and edits what it stores, and nothing of them
    // reaches the screen or the server.
    return Note{row.int64(0),
                row.text(1),
                validPlainText(row.text(2)),
                validPlainText(row.text(3)),
                validPlainText(row.text(4)),
                row.int64(5),
                row.int64(6),
                row.int64(7),
                row.flag(8)};
}

std::vector<Note> readNotes(Stmt& select) {
    std::vector<Note> out;
    while (select.step()) out.push_back(readNote(select));
    return out;
}

int64_t now() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

bool Store::linked() {
    // The raw setting is enough to tell: an empty value means no link; it is not unsealed here.
    Stmt select(stmts_, "SELECT v FROM meta WHERE k='link.key'");
    return select.step() && !select.text(0).empty();
}

std::optional<Note> Store::note(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kNoteColumns + " FROM notes WHERE id=? AND purged=0");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return readNote(select);
}

std::vector<Note> Store::notes(uint64_t* version) {
    std::vector<Note> out;
    {
        std::lock_guard lock(mutex_);
        // Every write moves the version while holding the mutex, so it names exactly the rows read here.
        if (version) *version = notesVersion();
        // Counted first, so that the list is claimed once rather than grown (and copied) step by step. The
        // purged tombstones are counted too: without a condition SQLite counts the table's pages, not
        // reading a single row.
        Stmt count(stmts_, "SELECT count(*) FROM notes");
        if (count.step()) out.reserve(static_cast<size_t>(count.int64(0)));
        Stmt select(stmts_, "SELECT " + kNoteColumns + " FROM notes WHERE purged=0");
        while (select.step()) out.push_back(readNote(select));
    }
    // Sorted here rather than by SQLite, whose sorter would carry every body along and, past its cache,
    // spill them to a temporary file: opening the notes view on 10,000 notes took a tenth of a second.
    // The order is found on the keys alone; the notes then move into their places within the list.
    struct Key {
        int64_t updated, id;
        size_t from;
    };
    std::vector<Key> keys;
    keys.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) keys.push_back({out[i].updated, out[i].id, i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.updated != b.updated ? a.updated > b.updated : a.id > b.id;
    });
    std::vector<size_t> from(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) from[k] = keys[k].from;
    putInOrder(out, from);
    return out;
}

std::vector<Note> Store::dirtyNotes() {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kNoteColumns + " FROM notes WHERE dirty=1");
    return readNotes(select);
}

int64_t Store::saveNote(const Note& note) {
    std::lock_guard lock(mutex_);
    int64_t t = now();
    if (note.id != 0) {
        Stmt update(stmts_,
                    "UPDATE notes SET title=?,body=?,mail=?,updated=max(updated+1,?),dirty=1 WHERE id=?");
        update.bindText(1, note.title);
        update.bindText(2, note.body);
        update.bindText(3, note.mail);
        update.bind(4, t);
        update.bind(5, note.id);
        update.step();
        notesVersion_.fetch_add(1, std::memory_order_release);
        return note.id;
    }
    Stmt insert(stmts_,
                "INSERT INTO notes (uid,title,body,mail,created,updated,dirty) VALUES (?,?,?,?,?,?,1)");
    insert.bindText(1, note.uid.empty() ? randomHex(12) : note.uid);
    insert.bindText(2, note.title);
    insert.bindText(3, note.body);
    insert.bindText(4, note.mail);
    insert.bind(5, note.created ? note.created : t);
    insert.bind(6, t);
    insert.step();
    notesVersion_.fetch_add(1, std::memory_order_release);
    return lastInsertId();
}

void Store::trashNote(int64_t id, bool trash) {
    std::lock_guard lock(mutex_);
    int64_t t = now();
    Stmt update(stmts_, "UPDATE notes SET trashed=?,updated=max(updated+1,?),dirty=1 WHERE id=?");
    update.bind(1, trash ? t : 0);
    update.bind(2, t);
    update.bind(3, id);
    update.step();
    notesVersion_.fetch_add(1, std::memory_order_release);
}

int32_t Store::purgeNotes(const std::string& where, std::optional<int64_t> bound) {
    // The clock as a number: max() ranks strftime's text above every number, and the tombstone must
    // be stamped later than any copy already on its way to the server.
    Stmt purge(stmts_, linked()
                           ? "UPDATE notes SET purged=1,title='',body='',mail='',"
                             "updated=max(updated+1,CAST(strftime('%s','now') AS INTEGER)),dirty=1 WHERE " +
                                 where
                           : "DELETE FROM notes WHERE " + where);
    if (bound) purge.bind(1, *bound);
    purge.step();
    const int32_t purged = sqlite3_changes(db_);
    if (purged > 0) notesVersion_.fetch_add(1, std::memory_order_release);
    return purged;
}

void Store::deleteNote(int64_t id) {
    std::lock_guard lock(mutex_);
    purgeNotes("id=?", id);
}

int32_t Store::emptyNoteTrash() {
    std::lock_guard lock(mutex_);
    return purgeNotes("trashed>0 AND purged=0", std::nullopt);
}

void Store::purgeTrashedNotes(int32_t days) {
    std::lock_guard lock(mutex_);
    purgeNotes("trashed>0 AND purged=0 AND trashed<?", now() - int64_t{days} * 86400);
}

void Store::markNotesSynced(const std::vector<Note>& sent) {
    std::lock_guard lock(mutex_);
    Stmt clean(stmts_, "UPDATE notes SET dirty=0 WHERE id=? AND updated=?");
    Stmt drop(stmts_, "DELETE FROM notes WHERE id=? AND purged=1 AND dirty=0");
    for (const auto& n : sent) {
        clean.bind(1, n.id);
        clean.bind(2, n.updated);
        clean.step();
        clean.reset();
        if (n.purged) {
            drop.bind(1, n.id);
            drop.step();
            drop.reset();
        }
    }
}

void Store::markNotesDirty() {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE notes SET dirty=1");
    update.step();
}

bool Store::applyServerNote(const Note& note) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT id,dirty,title,body,mail,trashed,updated FROM notes WHERE uid=?");
    select.bindText(1, note.uid);
    if (!select.step()) {
        if (note.purged) return false;
        Stmt insert(stmts_,
                    "INSERT INTO notes (uid,title,body,mail,created,updated,trashed,dirty) "
                    "VALUES (?,?,?,?,?,?,?,0)");
        insert.bindText(1, note.uid);
        insert.bindText(2, note.title);
        insert.bindText(3, note.body);
        insert.bindText(4, note.mail);
        insert.bind(5, note.created);
        insert.bind(6, note.updated);
        insert.bind(7, note.trashed);
        insert.step();
        notesVersion_.fetch_add(1, std::memory_order_release);
        return true;
    }
    // A local change the server has not accepted yet wins; the next sync sends it.
    if (select.int64(1) != 0) return false;
    int64_t id = select.int64(0);
    if (note.purged) {
        Stmt del(stmts_, "DELETE FROM notes WHERE id=?");
        del.bind(1, id);
        del.step();
        notesVersion_.fetch_add(1, std::memory_order_release);
        return true;
    }
    bool same = select.text(2) == note.title && select.text(3) == note.body && select.text(4) == note.mail &&
                select.int64(5) == note.trashed;
    Stmt update(stmts_, "UPDATE notes SET title=?,body=?,mail=?,trashed=?,updated=? WHERE id=?");
    update.bindText(1, note.title);
    update.bindText(2, note.body);
    update.bindText(3, note.mail);
    update.bind(4, note.trashed);
    update.bind(5, note.updated);
    update.bind(6, id);
    update.step();
    // The stamp moves even when nothing else does, and the list's order follows it.
    notesVersion_.fetch_add(1, std::memory_order_release);
    return !same;
}

}  // namespace kivo
