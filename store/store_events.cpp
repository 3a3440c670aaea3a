// Calendar events and tasks, the calendar sync's bookkeeping, and the log of reminders shown.

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string_view>

#include "core/error.h"
#include "core/random.h"
#include "store/event_columns.h"
#include "store/in_place_order.h"
#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

const std::string kEventColumns =
    "id,sid,uid,rid,seq,title,location,notes,start,end,all_day,tz,rrule,exdates,alarms,organizer,attendees,"
    "my_status,status,acct,pc,itip,color,created,updated,deleted,kind,done,mail";

// Every statement that writes a whole event names these 27 columns in this order, then sid as 28.
constexpr const char* kWrittenColumns =
    "uid,rid,seq,title,location,notes,start,end,all_day,tz,rrule,exdates,alarms,organizer,attendees,"
    "my_status,status,acct,pc,itip,color,created,updated,deleted,kind,done,mail";
constexpr const char* kAssignments =
    "uid=?,rid=?,seq=?,title=?,location=?,notes=?,start=?,end=?,all_day=?,tz=?,rrule=?,exdates=?,alarms=?,"
    "organizer=?,attendees=?,my_status=?,status=?,acct=?,pc=?,itip=?,color=?,created=?,updated=?,deleted=?,"
    "kind=?,done=?,mail=?";

std::string insertSql(bool local) {
    return std::string("INSERT INTO events (") + kWrittenColumns +
           ",sid,dirty) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?," +
           (local ? "1)" : "0)");
}

std::string updateSql(bool local) {
    return std::string("UPDATE events SET ") + kAssignments +
           (local ? ",dirty=1 WHERE sid=?" : " WHERE sid=?");
}

// The update of a clean row by its sid, parameters numbered as bindEvent binds them. The stored row's
// values before the update go to kivo_shown_change, which notes whether the views would show a difference
// and gives the 0 of the dirty mark.
std::string serverUpdateSql() {
    std::string sql = "UPDATE events SET ";
    std::string_view assignments = kAssignments;
    int n = 1;
    for (char c : assignments) {
        sql += c;
        if (c == '?') sql += std::to_string(n++);
    }
    return sql +
           ",dirty=kivo_shown_change(NOT (updated=?23 AND (deleted<>0)=?24 AND title=?4 AND start=?7 AND "
           "itip=?20 AND done=?26 AND kind=?25)) WHERE sid=?28 AND dirty=0";
}

CalEvent readEvent(const Stmt& row) {
    CalEvent e;
    e.id = row.int64(0);
    e.sid = row.text(1);
    e.uid = row.text(2);
    e.rid = row.int64(3);
    e.seq = static_cast<int32_t>(row.int64(4));
    e.title = row.text(5);
    e.location = row.text(6);
    e.notes = row.text(7);
    e.start = row.int64(8);
    e.end = row.int64(9);
    e.allDay = row.flag(10);
    e.tz = row.text(11);
    e.rrule = row.text(12);
    e.exdates = parseIds(row.view(13));
    for (int64_t minutes : parseIds(row.view(14), 32)) e.alarms.push_back(static_cast<int32_t>(minutes));
    // A damaged people column does not make the event unreadable: reading them stops at the first
    // text that is not JSON (a bad organizer leaves both empty).
    try {
        e.organizer = organizerFromJson(row.text(15));
        std::string_view attendees = row.view(16);
        // Most events invite nobody: their "[]" needs no parser.
        if (!attendees.empty() && attendees != "[]")
            e.attendees = attendeesFromJson(Json::parse(std::string(attendees)));
    } catch (const Error&) {
    }
    e.myStatus = row.text(17);
    e.status = row.text(18);
    e.acct = row.int64(19);
    e.pc = row.int64(20);
    e.itip = row.text(21);
    e.color = row.text(22);
    e.created = row.int64(23);
    e.updated = row.int64(24);
    e.deleted = row.flag(25);
    e.kind = row.text(26);
    e.done = row.int64(27);
    e.mail = row.text(28);
    return e;
}

// The column texts an event is stored with beyond its own strings, kept while a statement is bound to them.
struct EventTexts {
    std::string exdates, alarms, organizer, attendees;
    std::vector<int64_t> alarmMinutes;
};

// Binds the event's values without copying them: the event and the texts must stay as they are until the
// statement has been stepped.
void bindEvent(Stmt& stmt, const CalEvent& e, EventTexts& texts) {
    texts.exdates = joinIds(e.exdates);
    texts.alarmMinutes.assign(e.alarms.begin(), e.alarms.end());
    texts.alarms = joinIds(texts.alarmMinutes);
    texts.organizer = organizerToJson(e.organizer);
    texts.attendees = attendeesToJson(e.attendees);
    stmt.bindTextView(1, e.uid);
    stmt.bind(2, e.rid);
    stmt.bind(3, e.seq);
    stmt.bindTextView(4, e.title);
    stmt.bindTextView(5, e.location);
    stmt.bindTextView(6, e.notes);
    stmt.bind(7, e.start);
    stmt.bind(8, e.end);
    stmt.bind(9, e.allDay);
    stmt.bindTextView(10, e.tz);
    stmt.bindTextView(11, e.rrule);
    stmt.bindTextView(12, texts.exdates);
    stmt.bindTextView(13, texts.alarms);
    stmt.bindTextView(14, texts.organizer);
    stmt.bindTextView(15, texts.attendees);
    stmt.bindTextView(16, e.myStatus);
    stmt.bindTextView(17, e.status);
    stmt.bind(18, e.acct);
    stmt.bind(19, e.pc);
    stmt.bindTextView(20, e.itip);
    stmt.bindTextView(21, e.color);
    stmt.bind(22, e.created);
    stmt.bind(23, e.updated);
    stmt.bind(24, e.deleted);
    stmt.bindTextView(25, e.kind);
    stmt.bind(26, e.done);
    stmt.bindTextView(27, e.mail);
    stmt.bindTextView(28, e.sid);
}

// `expected` rows are made room for at once (a guess: more are still read), so that a calendar of thousands
// of events is not moved to a bigger buffer again and again as it is read.
std::vector<CalEvent> readEvents(Stmt& select, size_t expected = 0) {
    std::vector<CalEvent> out;
    out.reserve(expected);
    while (select.step()) out.push_back(readEvent(select));
    return out;
}

// Sorted by start, rows of one start in the order read. Sorting here rather than in the statement spares
// SQLite copying every whole row through its sorter.
std::vector<CalEvent> sortedByStart(std::vector<CalEvent> events) {
    std::vector<std::pair<int64_t, size_t>> order(events.size());
    for (size_t i = 0; i < events.size(); ++i) order[i] = {events[i].start, i};
    std::sort(order.begin(), order.end());
    std::vector<size_t> from(order.size());
    for (size_t k = 0; k < order.size(); ++k) from[k] = order[k].second;
    putInOrder(events, from);
    return events;
}

// Writes the server's copies of items: a new item unless it is deleted, a clean stored row in full, never a
// row changed here and not pushed yet (the next sync sends it). One statement a row, as a rule: a list of
// new items (a first sync) is mostly inserts and a list of changes mostly updates, so each row first tries
// what the row before it turned out to be, and only a row that differs binds the other statement too.
class ServerEventWriter {
public:
    explicit ServerEventWriter(sqlite3* db)
        : db_(db),
          probe_(db, this),
          update_(db, serverUpdateSql()),
          insert_(db, insertSql(false) + " ON CONFLICT(sid) DO NOTHING") {}

    // True when the stored calendar changed in a way the views show.
    bool apply(const CalEvent& event) {
        if (expectNew_ && !event.deleted) {
            if (insert(event)) return true;
            expectNew_ = false;  // the sid is stored
            return update(event) && shown_;
        }
        if (update(event)) return shown_;
        // No clean row of that sid: either none at all, or one changed here (the insert leaves it be).
        if (event.deleted) return false;
        expectNew_ = insert(event);
        return expectNew_;
    }

private:
    // Registers kivo_shown_change for the writer's lifetime (only this connection, only its own SQL).
    class Probe {
    public:
        Probe(sqlite3* db, ServerEventWriter* writer) : db_(db) {
            define(writer, [](sqlite3_context* context, int, sqlite3_value** values) {
                static_cast<ServerEventWriter*>(sqlite3_user_data(context))->shown_ =
                    sqlite3_value_int(values[0]) != 0;
                sqlite3_result_int(context, 0);
            });
        }
        ~Probe() { define(nullptr, nullptr); }

    private:
        void define(ServerEventWriter* writer, void (*function)(sqlite3_context*, int, sqlite3_value**)) {
            if (sqlite3_create_function_v2(db_, "kivo_shown_change", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                           writer, function, nullptr, nullptr, nullptr) != SQLITE_OK &&
                function)
                throw Error(std::string("DB error: ") + sqlite3_errmsg(db_));
        }
        sqlite3* db_;
    };

    // Each true when it wrote the row.
    bool update(const CalEvent& event) {
        shown_ = false;
        write(update_, event);
        return sqlite3_changes(db_) > 0;
    }
    bool insert(const CalEvent& event) {
        write(insert_, event);
        return sqlite3_changes(db_) > 0;
    }
    void write(Stmt& stmt, const CalEvent& event) {
        stmt.reset();
        bindEvent(stmt, event, texts_);
        stmt.step();
    }

    sqlite3* db_;
    Probe probe_;
    Stmt update_, insert_;
    EventTexts texts_;
    bool shown_ = false, expectNew_ = false;
};

}  // namespace

std::optional<CalEvent> Store::event(const std::string& sid) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kEventColumns + " FROM events WHERE sid=?");
    select.bindText(1, sid);
    if (!select.step()) return std::nullopt;
    return readEvent(select);
}

std::vector<CalEvent> Store::events(bool includeDeleted) {
    std::lock_guard lock(mutex_);
    const std::string where = includeDeleted ? "" : " WHERE deleted=0";
    Stmt count(stmts_, "SELECT count(*) FROM events" + where);
    const size_t expected = count.step() ? static_cast<size_t>(std::max<int64_t>(count.int64(0), 0)) : 0;
    Stmt select(stmts_, "SELECT " + kEventColumns + " FROM events" + where + " ORDER BY id");
    return sortedByStart(readEvents(select, expected));
}

std::vector<CalEvent> Store::dirtyEvents() {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kEventColumns + " FROM events WHERE dirty=1");
    return readEvents(select);
}

std::vector<CalEvent> Store::eventsOwingMail() {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kEventColumns + " FROM events WHERE itip<>'' ORDER BY start, id");
    return readEvents(select);
}

std::vector<CalEvent> Store::eventsByUid(const std::string& uid) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kEventColumns + " FROM events WHERE uid=? AND deleted=0 ORDER BY rid");
    select.bindText(1, uid);
    return readEvents(select);
}

std::optional<CalEvent> Store::eventByUid(const std::string& uid, int64_t rid, bool includeDeleted) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kEventColumns + " FROM events WHERE uid=? AND rid=?" +
                            (includeDeleted ? "" : " AND deleted=0") + " ORDER BY start, id LIMIT 1");
    select.bindText(1, uid);
    select.bind(2, rid);
    if (!select.step()) return std::nullopt;
    return readEvent(select);
}

bool Store::replaceEventItip(const std::string& sid, const std::string& expected,
                             const std::string& replacement) {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_,
                "UPDATE events SET itip=?, dirty=1, updated=max(updated+1, ?) WHERE sid=? AND itip=?");
    update.bindText(1, replacement);
    update.bind(2, static_cast<int64_t>(std::time(nullptr)));
    update.bindText(3, sid);
    update.bindText(4, expected);
    update.step();
    if (sqlite3_changes(db_) == 0) return false;
    eventsVersion_.fetch_add(1, std::memory_order_release);
    return true;
}

void Store::saveEvent(CalEvent& event) {
    std::lock_guard lock(mutex_);
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    int64_t stored = 0;
    int64_t id = 0;
    if (!event.sid.empty()) {
        Stmt select(stmts_, "SELECT id,updated FROM events WHERE sid=?");
        select.bindText(1, event.sid);
        if (select.step()) {
            id = select.int64(0);
            stored = select.int64(1);
        }
    } else {
        event.sid = randomHex(12);
    }
    if (event.uid.empty()) event.uid = randomHex(16) + "@kivo";
    if (event.created == 0) event.created = now;
    // Strictly later than the stored stamp, so a copy taken for a push before this save stays dirty.
    event.updated = std::max(stored + 1, now);
    Stmt write(stmts_, id ? updateSql(true) : insertSql(true));
    EventTexts texts;
    bindEvent(write, event, texts);
    write.step();
    event.id = id ? id : lastInsertId();
    eventsVersion_.fetch_add(1, std::memory_order_release);
}

bool Store::applyServerEvent(const CalEvent& event) {
    std::lock_guard lock(mutex_);
    ServerEventWriter writer(db_);
    const int64_t before = sqlite3_total_changes64(db_);
    const bool shown = writer.apply(event);
    if (sqlite3_total_changes64(db_) != before) eventsVersion_.fetch_add(1, std::memory_order_release);
    return shown;
}

int Store::applyServerEvents(const std::vector<CalEvent>& events) {
    // The lock is let go between transactions, so other threads are not held up by a long list.
    constexpr size_t kPerTransaction = 500;
    int changed = 0;
    for (size_t first = 0; first < events.size(); first += kPerTransaction) {
        std::lock_guard lock(mutex_);
        ServerEventWriter writer(db_);
        const int64_t before = sqlite3_total_changes64(db_);
        transaction([&] {
            const size_t last = std::min(events.size(), first + kPerTransaction);
            for (size_t i = first; i < last; ++i) changed += writer.apply(events[i]) ? 1 : 0;
        });
        if (sqlite3_total_changes64(db_) != before) eventsVersion_.fetch_add(1, std::memory_order_release);
    }
    return changed;
}

void Store::markEventsSynced(const std::vector<CalEvent>& sent) {
    std::lock_guard lock(mutex_);
    Stmt clean(stmts_, "UPDATE events SET dirty=0 WHERE sid=? AND updated=?");
    for (const auto& e : sent) {
        clean.bindText(1, e.sid);
        clean.bind(2, e.updated);
        clean.step();
        clean.reset();
    }
}

void Store::markEventsDirty() {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE events SET dirty=1");
    update.step();
}

bool Store::logReminder(const std::string& key) {
    std::lock_guard lock(mutex_);
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    Stmt insert(stmts_, "INSERT OR IGNORE INTO reminder_log (k, at) VALUES (?, ?)");
    insert.bindText(1, key);
    insert.bind(2, now);
    insert.step();
    bool added = sqlite3_changes(db_) > 0;
    Stmt forget(stmts_, "DELETE FROM reminder_log WHERE at<?");
    forget.bind(1, now - 7776000);
    forget.step();
    return !added;
}

}  // namespace kivo
