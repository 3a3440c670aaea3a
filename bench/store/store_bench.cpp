// The store against the floor of its engine: each case runs the store's operation and, beside it, the
// same statements on raw sqlite3 prepared statements (same file layout, same pragmas, same values).
// Cases: saveHeads of 10,000 rows, the newest 200 heads of a 100,000-row folder, a 25 MiB body put and
// got back, and every row of a 5,000-event calendar read back (the reading a month view starts with). Run a
// Release build: build/release/bench/store/store_bench.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "store/event_columns.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace {

using kivo::MsgHead;
using kivo::Store;

// A temporary folder for the run, with its own sealing key folder.
struct Workspace {
    // The member `dir` is declared below but is built before this body runs, so the folder already
    // exists here. The variable has to be set before the first Store opens.
    Workspace() { setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1); }
    std::string file(const std::string& name) const { return dir.file(name); }
    kivo::test::TempDir dir{"kivo-bench"};
};

// The one workspace is built on the first call. Each case gets its path through here, and that
// path is worked out before the Store or RawConnection taking it is constructed, so the
// environment is set in time.
Workspace& workspace() {
    static Workspace w;
    return w;
}

// Heads with consecutive uids from `firstUid`, the same on each call, so the store and the raw
// case write equal rows. For makeHeads(10000, 1) the uids run from 1 to 10,000; row 0 is both seen
// and with attachment, and so is row 21.
std::vector<MsgHead> makeHeads(size_t count, uint64_t firstUid) {
    std::vector<MsgHead> heads(count);
    for (size_t i = 0; i < count; ++i) {
        MsgHead& h = heads[i];
        h.uid = firstUid + i;
        h.subject = "Re: quarterly numbers, round " + std::to_string(i);
        // The name holds two-byte UTF-8 letters. A hex escape runs on through any hex digit after
        // it, so a letter from a to f must not directly follow one.
        h.from = {{"Zo\xc3\xab M\xc3\xbcller", "zoe" + std::to_string(i % 97) + "@example.org"}};
        h.to = {{"", "me@example.com"}, {"Team", "team@example.com"}};
        // Dates rise with the uid, 37 seconds a row, so newest by uid is also newest by date.
        h.date = 1700000000 + static_cast<int64_t>(i) * 37;
        h.size = 4000 + static_cast<int64_t>(i % 5000);
        h.seen = i % 3 == 0;
        h.attach = i % 7 == 0;
        h.preview =
            "Hello, the report is attached; see the summary below. Regards, the team " + std::to_string(i);
    }
    return heads;
}

// A store-made file (so the schema is the store's), opened by a plain connection with the same pragmas.
class RawConnection {
public:
    // The inner braces close the Store before the plain connection opens the file, leaving the
    // schema behind and no second connection during the timing.
    explicit RawConnection(const std::string& path) {
        { Store make(path); }
        sqlite3_open(path.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
        // The raw statements bind account 1, so a row with that id has to exist while foreign keys
        // are enforced.
        exec(
            "INSERT INTO accounts (id,label,email,imap_host,imap_port,imap_sec,smtp_host,smtp_port,smtp_sec,"
            "username,password_enc,color) VALUES (1,'','','',993,'ssl','',465,'ssl','',x'','')");
    }
    // SQLite refuses to close a connection that still has open statements, so each statement from
    // prepare() must be finalized before this runs.
    ~RawConnection() { sqlite3_close(db_); }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // The caller owns the statement and must finalize it. Only the first statement in `sql` is
    // compiled, unlike exec(), which runs them all.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        return stmt;
    }
    sqlite3* db_ = nullptr;
};

int64_t storeAccount(Store& store) {
    kivo::Account a;
    a.label = "bench";
    return store.saveAccount(a);
}

// Copies the column, since SQLite's pointer dies with the next step or finalize. The text is
// fetched before its length because fetching may convert the value: the number 15 becomes "15",
// two bytes. NULL gives an empty string.
std::string text(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// --- saveHeads of 10,000 rows --------------------------------------------------------------------------

void storeSaveHeads(benchmark::State& state) {
    Store store(workspace().file("save-store.sqlite"));
    int64_t id = storeAccount(store);
    auto heads = makeHeads(10000, 1);
    // Only this loop is timed. Every iteration passes the same uids, so from the second one on the
    // rows are already there.
    for (auto _ : state) store.saveHeads(id, "INBOX", heads);
}
BENCHMARK(storeSaveHeads)->Unit(benchmark::kMillisecond);

void rawSaveHeads(benchmark::State& state) {
    RawConnection raw(workspace().file("save-raw.sqlite"));
    auto heads = makeHeads(10000, 1);
    for (auto _ : state) {
        // One transaction spans all 10,000 rows; without it each insert would commit on its own
        // and the floor would measure commits.
        raw.exec("BEGIN");
        sqlite3_stmt* s = raw.prepare(
            "INSERT OR REPLACE INTO msgs "
            "(account_id,folder,uid,subject,from_a,to_a,date,size,seen,flagged,answered,"
            "draft,attach,preview) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (const auto& h : heads) {
            // Encoding is inside the timed loop, so its cost is part of the floor.
            std::string from = kivo::encodeAddresses(h.from), to = kivo::encodeAddresses(h.to);
            sqlite3_bind_int64(s, 1, 1);
            sqlite3_bind_text(s, 2, "INBOX", 5, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 3, static_cast<int64_t>(h.uid));
            sqlite3_bind_text(s, 4, h.subject.data(), static_cast<int>(h.subject.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 5, from.data(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 6, to.data(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 7, h.date);
            sqlite3_bind_int64(s, 8, h.size);
            sqlite3_bind_int64(s, 9, h.seen);
            sqlite3_bind_int64(s, 10, h.flagged);
            sqlite3_bind_int64(s, 11, h.answered);
            sqlite3_bind_int64(s, 12, h.draft);
            sqlite3_bind_int64(s, 13, h.attach);
            sqlite3_bind_text(s, 14, h.preview.data(), static_cast<int>(h.preview.size()), SQLITE_TRANSIENT);
            sqlite3_step(s);
            // A statement that has been stepped must be reset before it takes new values. Old
            // values survive a reset, but all 14 are bound again for the next row.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        raw.exec("COMMIT");
    }
}
BENCHMARK(rawSaveHeads)->Unit(benchmark::kMillisecond);

// --- the newest 200 heads of a 100,000-row folder --------------------------------------------------------

void storeNewestHeads(benchmark::State& state) {
    Store store(workspace().file("read-store.sqlite"));
    int64_t id = storeAccount(store);
    // Filling the folder is set-up and stays outside the timed loop.
    store.saveHeads(id, "INBOX", makeHeads(100000, 1));
    for (auto _ : state) benchmark::DoNotOptimize(store.heads(id, "INBOX", 200, 0));
}
BENCHMARK(storeNewestHeads)->Unit(benchmark::kMicrosecond);

void rawNewestHeads(benchmark::State& state) {
    std::string path = workspace().file("read-raw.sqlite");
    {
        Store store(path);
        // The query below binds account 1, so this first account of the file has to get that id.
        store.saveHeads(storeAccount(store), "INBOX", makeHeads(100000, 1));
    }
    RawConnection raw(path);
    for (auto _ : state) {
        // With uids 1 to 100,000 this yields 100,000 down to 99,801. Parameters count from 1,
        // result columns from 0, and the reads below follow the order of this list.
        sqlite3_stmt* s = raw.prepare(
            "SELECT uid,subject,from_a,to_a,date,size,seen,flagged,answered,draft,attach,preview FROM msgs "
            "WHERE account_id=? AND folder=? ORDER BY uid DESC LIMIT ? OFFSET ?");
        sqlite3_bind_int64(s, 1, 1);
        sqlite3_bind_text(s, 2, "INBOX", 5, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, 200);
        sqlite3_bind_int64(s, 4, 0);
        std::vector<MsgHead> out;
        while (sqlite3_step(s) == SQLITE_ROW) {
            MsgHead h;
            h.uid = static_cast<uint64_t>(sqlite3_column_int64(s, 0));
            h.subject = text(s, 1);
            h.from = kivo::decodeAddresses(text(s, 2));
            h.to = kivo::decodeAddresses(text(s, 3));
            h.date = sqlite3_column_int64(s, 4);
            h.size = sqlite3_column_int64(s, 5);
            h.seen = sqlite3_column_int64(s, 6) != 0;
            h.flagged = sqlite3_column_int64(s, 7) != 0;
            h.answered = sqlite3_column_int64(s, 8) != 0;
            h.draft = sqlite3_column_int64(s, 9) != 0;
            h.attach = sqlite3_column_int64(s, 10) != 0;
            h.preview = text(s, 11);
            out.push_back(std::move(h));
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(rawNewestHeads)->Unit(benchmark::kMicrosecond);

// --- a 25 MiB body put and got back -------------------------------------------------------------------

const std::string& bigBody() {
    // Built once on the first call and shared by both body cases, which ask for it before their
    // timed loops.
    static const std::string body = [] {
        std::string b(25u << 20, '\0');
        // Gives 58 byte values, 'A' to 'z', with a shift of one every 4096 bytes: byte 0 is 'A',
        // byte 1 is 'H', and byte 4096 is 'V' where it would be 'U' without the shift.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('A' + (i * 7 + i / 4096) % 58);
        return b;
    }();
    return body;
}

void storePutGetBody(benchmark::State& state) {
    Store store(workspace().file("body-store.sqlite"));
    int64_t id = storeAccount(store);
    const std::string& body = bigBody();
    for (auto _ : state) {
        store.saveBody(id, "INBOX", 1, 1, body);
        benchmark::DoNotOptimize(store.body(id, "INBOX", 1, 1));
    }
    // Counted twice because each iteration writes the body and reads it back: 50 MiB for a body of
    // 25 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(body.size()));
}
// One iteration is slow, so three seconds at least are asked for to average over more of them.
BENCHMARK(storePutGetBody)->Unit(benchmark::kMillisecond)->MinTime(3);

void rawPutGetBody(benchmark::State& state) {
    RawConnection raw(workspace().file("body-raw.sqlite"));
    const std::string& body = bigBody();
    for (auto _ : state) {
        sqlite3_stmt* put = raw.prepare(
            "INSERT OR REPLACE INTO bodies (account_id,folder,uidvalidity,uid,raw,fetched) "
            "VALUES (?,?,?,?,?,strftime('%s','now'))");
        sqlite3_bind_int64(put, 1, 1);
        sqlite3_bind_text(put, 2, "INBOX", 5, SQLITE_TRANSIENT);
        sqlite3_bind_int64(put, 3, 1);
        sqlite3_bind_int64(put, 4, 1);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the floor includes one copy of the
        // whole body. No transaction is open, so the step below commits by itself.
        sqlite3_bind_blob64(put, 5, body.data(), body.size(), SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_finalize(put);
        sqlite3_stmt* get =
            raw.prepare("SELECT raw FROM bodies WHERE account_id=? AND folder=? AND uidvalidity=? AND uid=?");
        sqlite3_bind_int64(get, 1, 1);
        sqlite3_bind_text(get, 2, "INBOX", 5, SQLITE_TRANSIENT);
        sqlite3_bind_int64(get, 3, 1);
        sqlite3_bind_int64(get, 4, 1);
        std::string out;
        // The blob belongs to the statement and must be copied out before the finalize.
        if (sqlite3_step(get) == SQLITE_ROW)
            out.assign(static_cast<const char*>(sqlite3_column_blob(get, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(get, 0)));
        sqlite3_finalize(get);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(body.size()));
}
BENCHMARK(rawPutGetBody)->Unit(benchmark::kMillisecond)->MinTime(3);

// --- every row of a 5,000-event calendar --------------------------------------------------------------

// A working calendar: a fifth repeat (some with exceptions), a third are meetings with three people, most
// have a reminder.
std::vector<kivo::CalEvent> makeEvents(size_t count) {
    std::vector<kivo::CalEvent> events(count);
    for (size_t i = 0; i < count; ++i) {
        kivo::CalEvent& e = events[i];
        e.title = "Planning session " + std::to_string(i);
        e.location = i % 2 ? "Room 4.12" : "";
        e.notes = i % 4 ? "" : "Agenda: numbers, staffing, the road map for the next quarter.";
        // Starts lie 90 minutes apart and events last an hour, so first occurrences never overlap;
        // 5,000 of them span about 312 days.
        e.start = 1704067200 + static_cast<int64_t>(i) * 5400;
        e.end = e.start + 3600;
        e.tz = "Europe/Berlin";
        if (i % 5 == 0) {
            e.rrule = "FREQ=WEEKLY;BYDAY=MO,WE";
            // Every second repeating event (0, 10, 20) skips the times one and two weeks after its
            // start; 5 and 15 repeat without exceptions.
            if (i % 10 == 0) e.exdates = {e.start + 7 * 86400, e.start + 14 * 86400};
        }
        if (i % 4 != 3) e.alarms = {15};
        // The cycles of 3, 4 and 5 overlap, so features mix: event 30 repeats with exceptions, has
        // a reminder and is a meeting, while event 15 is a repeating meeting without a reminder.
        if (i % 3 == 0) {
            e.organizer = {"me@example.com", "Me", "needs-action", "req-participant", true};
            e.attendees = {{"ann@example.com", "Ann Lee", "accepted", "req-participant", true},
                           {"bob@example.com", "Bob Stone", "needs-action", "req-participant", true},
                           {"cy@example.org", "", "tentative", "opt-participant", true}};
            e.acct = 1;
            e.pc = 77;
        }
    }
    return events;
}

// A fresh file holding the calendar (repetitions run the set-up again).
std::string calendarFile(const std::string& name) {
    std::string path = workspace().file(name);
    // The side files go with the database, so nothing of an earlier run is left for the new one.
    // Otherwise a second set-up would add another 5,000 events. A missing file does no harm.
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
    Store store(path);
    for (kivo::CalEvent e : makeEvents(5000)) store.saveEvent(e);
    // The Store closes on return, before the caller opens the path.
    return path;
}

void storeEventsRead(benchmark::State& state) {
    Store store(calendarFile("events-store.sqlite"));
    for (auto _ : state) benchmark::DoNotOptimize(store.events(false));
}
BENCHMARK(storeEventsRead)->Unit(benchmark::kMillisecond);

// The floor: the same statement, every column copied out, the people columns and number lists kept as
// their stored text (no decoding at all).
void rawEventsRead(benchmark::State& state) {
    RawConnection raw(calendarFile("events-raw.sqlite"));
    for (auto _ : state) {
        sqlite3_stmt* s = raw.prepare(
            "SELECT "
            "id,sid,uid,rid,seq,title,location,notes,start,end,all_day,tz,rrule,exdates,alarms,organizer,"
            "attendees,my_status,status,acct,pc,itip,color,created,updated,deleted,kind,done,mail FROM "
            "events "
            "WHERE deleted=0 ORDER BY start");
        std::vector<std::vector<std::string>> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // 29 is the number of columns selected above; both uses here must change with that
            // list. Numbers are stored as text too, through text().
            std::vector<std::string> row(29);
            for (int c = 0; c < 29; ++c) row[static_cast<size_t>(c)] = text(s, c);
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(rawEventsRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
