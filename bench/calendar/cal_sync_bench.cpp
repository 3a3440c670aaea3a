// A calendar synchronisation pass that brings 5,000 events from the Kivo server double (https on loopback,
// the test CA; the answer is prepared beforehand, so the server's own work is not timed) into an empty
// calendar, and again as changes of those 5,000 stored rows, side by side with the floor: raw SQLite
// writing the same rows (one transaction, one prepared statement, the column texts made beforehand).
// Also the part of the pass that reads the answer's events and stores them, without the exchange, and the
// store's step alone: applying the 5,000 events already read, into an empty calendar and over the 5,000
// stored rows, each beside raw SQLite writing the same rows as new rows or over the stored ones.
// The median of the runs counts, in wall-clock time and in the CPU time of the thread that runs the pass
// (the server double's thread is not counted; on a machine loaded by other programs, the CPU time is the
// fairer comparison).
//
//   build/release/bench/calendar/cal_sync_bench [runs [events]]
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "calendar/cal_env.h"
#include "calendar/cal_sync_answer.h"
#include "calendar/event_json.h"
#include "net/server_link.h"
#include "store/event_columns.h"
#include "store/store.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace {

// Writes over the stored rows timed one after another on one connection (each pass counts as a run).
constexpr int kPassesInARow = 6;

using kivo::CalEvent;
using kivo::Json;
using kivo::bench::Clock;
using kivo::bench::median;
using kivo::bench::msSince;
using kivo::bench::threadCpuMs;

// Wall-clock and this thread's CPU milliseconds of one piece of work.
struct Timed {
    std::vector<double> wall, cpu;
    template <class Work>
    void time(Work&& work) {
        const Clock::time_point start = Clock::now();
        const double cpuStart = threadCpuMs();
        work();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(msSince(start));
    }
};

// A working calendar as another device pushed it: a fifth repeat (some with exceptions), a third are
// meetings with three people, most have a reminder.
std::vector<CalEvent> serverEvents(int count, const std::string& titleWord) {
    std::vector<CalEvent> events(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CalEvent& e = events[static_cast<size_t>(i)];
        e.sid = "sid" + std::to_string(100000 + i);
        e.uid = "uid" + std::to_string(100000 + i) + "@elsewhere.example";
        e.title = titleWord + " session " + std::to_string(i);
        e.location = i % 2 ? "Room 4.12" : "";
        e.notes = i % 4 ? "" : "Agenda: numbers, staffing, the road map for the next quarter.";
        e.start = 1704067200 + int64_t(i) * 5400;
        e.end = e.start + 3600;
        e.tz = "Europe/Berlin";
        if (i % 5 == 0) {
            e.rrule = "FREQ=WEEKLY;BYDAY=MO,WE";
            if (i % 10 == 0) e.exdates = {e.start + 7 * 86400, e.start + 14 * 86400};
        }
        if (i % 4 != 3) e.alarms = {15};
        if (i % 3 == 0) {
            e.organizer = {"boss@example.com", "The Boss", "needs-action", "req-participant", true};
            e.attendees = {{"ann@example.com", "Ann Lee", "accepted", "req-participant", true},
                           {"bob@example.com", "Bob Stone", "needs-action", "req-participant", true},
                           {"cy@example.org", "", "tentative", "opt-participant", true}};
            e.myStatus = "accepted";
            e.acct = 3;
        }
        e.created = 1700000000 + i;
        e.updated = 1700000100 + i;
    }
    return events;
}

std::string answer(const std::vector<CalEvent>& events) {
    Json changes = Json::array();
    for (const CalEvent& e : events) changes.push(kivo::eventToJson(e));
    Json body = Json::object();
    body.set("ok", true).set("changes", changes).set("now", 5000);
    return body.dump();
}

// The column texts of each event, made before the floor's clock starts.
std::vector<std::vector<std::string>> rowTexts(const std::vector<CalEvent>& events) {
    std::vector<std::vector<std::string>> rows;
    for (const CalEvent& e : events) {
        std::vector<int64_t> alarms(e.alarms.begin(), e.alarms.end());
        rows.push_back({e.sid, e.uid, e.title, e.location, e.notes, e.tz, e.rrule, kivo::joinIds(e.exdates),
                        kivo::joinIds(alarms), kivo::organizerToJson(e.organizer),
                        kivo::attendeesToJson(e.attendees), e.myStatus, e.status, e.itip, e.color, e.kind,
                        e.mail});
    }
    return rows;
}

// The floor: the same rows written by raw SQLite into a store-made file, as new rows or over the stored rows
// of the same sids (one transaction, one prepared statement, the column texts made beforehand). Each of
// `lists` is written in turn on one connection, the time of each added to `timed` as one run.
void rawWrite(const std::string& path, const std::vector<const std::vector<CalEvent>*>& lists, bool over,
              Timed& timed) {
    std::vector<std::vector<std::vector<std::string>>> texts;
    for (const auto* events : lists) texts.push_back(rowTexts(*events));
    const char* sql =
        over ? "UPDATE events SET uid=?2,title=?3,location=?4,notes=?5,tz=?6,rrule=?7,exdates=?8,alarms=?9,"
               "organizer=?10,attendees=?11,my_status=?12,status=?13,itip=?14,color=?15,kind=?16,mail=?17,"
               "rid=?18,seq=?19,start=?20,end=?21,all_day=?22,acct=?23,pc=?24,created=?25,updated=?26,"
               "deleted=?27,done=?28 WHERE sid=?1"
             : "INSERT INTO events (sid,uid,title,location,notes,tz,rrule,exdates,alarms,organizer,attendees,"
               "my_status,status,itip,color,kind,mail,rid,seq,start,end,all_day,acct,pc,created,updated,"
               "deleted,done,dirty) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", nullptr,
                 nullptr, nullptr);
    for (size_t list = 0; list < lists.size(); ++list) {
        const std::vector<CalEvent>& events = *lists[list];
        const auto& rows = texts[list];
        timed.time([&] {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            for (size_t i = 0; i < events.size(); ++i) {
                const CalEvent& e = events[i];
                int n = 1;
                for (const std::string& t : rows[i])
                    sqlite3_bind_text(s, n++, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
                for (int64_t v : {e.rid, int64_t(e.seq), e.start, e.end, int64_t(e.allDay), e.acct, e.pc,
                                  e.created, e.updated, int64_t(e.deleted), e.done})
                    sqlite3_bind_int64(s, n++, v);
                sqlite3_step(s);
                sqlite3_reset(s);
            }
            sqlite3_finalize(s);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        });
    }
    sqlite3_close(db);
}

void remove(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
    kivo::test::TestCa::get().trust();
    kivo::test::TempDir dir("kivo-cal-sync-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    kivo::test::KivoServer server;
    const kivo::ServerLink link{server.url(), server.issueKey("bench")};

    const std::vector<CalEvent> fresh = serverEvents(count, "Planning"),
                                changed = serverEvents(count, "Review");
    const std::string first = answer(fresh), second = answer(changed);
    // The events as the pass hands them to the store, read before any clock starts.
    const std::vector<CalEvent> readFresh = kivo::readCalSyncAnswer(first).changes,
                                readChanged = kivo::readCalSyncAnswer(second).changes;
    Timed insertPass, updatePass, applyOnly, floor, floorOver, floorRepeated, storeInsert, storeUpdate,
        storeRepeated, exchangeOnly;
    for (int run = 0; run < runs; ++run) {
        const std::string path = dir.file("pass.sqlite");
        remove(path);
        {
            kivo::Store store(path);
            kivo::saveServerLink(store, link);
            kivo::CalEnv env;
            env.store = &store;
            server.script("cal_sync", kivo::test::TestReply::json(200, first));
            int applied = 0, updated = 0;
            insertPass.time([&] { applied = env.syncCalendar(nullptr); });
            server.script("cal_sync", kivo::test::TestReply::json(200, second));
            updatePass.time([&] { updated = env.syncCalendar(nullptr); });
            if (applied != count || updated != count) {
                std::fprintf(stderr, "the pass applied %d and %d of %d\n", applied, updated, count);
                return 1;
            }
        }
        remove(path);
        {
            kivo::Store store(path);
            applyOnly.time([&] { store.applyServerEvents(kivo::readCalSyncAnswer(first).changes); });
        }
        remove(path);
        int inserted = 0, updated = 0;
        {
            kivo::Store store(path);
            storeInsert.time([&] { inserted = store.applyServerEvents(readFresh); });
        }
        // Opened again, as the floor opens its file again for its writes over the stored rows.
        {
            kivo::Store store(path);
            storeUpdate.time([&] { updated = store.applyServerEvents(readChanged); });
            // Passes in a row on one connection: checkpoints fall in them as the frames they write add up.
            for (int pass = 0; pass < kPassesInARow; ++pass)
                storeRepeated.time([&] { store.applyServerEvents(pass % 2 ? readChanged : readFresh); });
        }
        if (inserted != count || updated != count) {
            std::fprintf(stderr, "the store applied %d and %d of %d\n", inserted, updated, count);
            return 1;
        }
        {
            server.script("cal_sync", kivo::test::TestReply::json(200, first));
            size_t bytes = 0;
            exchangeOnly.time([&] {
                link.call("cal_sync", Json::object(), 90,
                          [&](std::string_view body) { bytes = body.size(); });
            });
            if (bytes != first.size()) return 1;
        }
        const std::string raw = dir.file("raw.sqlite");
        remove(raw);
        { kivo::Store made(raw); }
        rawWrite(raw, {&readFresh}, false, floor);
        rawWrite(raw, {&readChanged}, true, floorOver);
        std::vector<const std::vector<CalEvent>*> inARow;
        for (int pass = 0; pass < kPassesInARow; ++pass)
            inARow.push_back(pass % 2 ? &readChanged : &readFresh);
        rawWrite(raw, inARow, true, floorRepeated);
    }
    const double f = median(floor.wall), fc = median(floor.cpu);
    const double fo = median(floorOver.wall), foc = median(floorOver.cpu);
    std::printf(
        "%d server events (%zu bytes of answer), median of %d runs: wall ms, CPU ms of the pass's thread\n",
        count, first.size(), runs);
    // Each against the floor of its own kind: new rows, or the same rows written over stored ones.
    auto line = [&](const char* what, const Timed& t, bool over = false, const Timed* own = nullptr) {
        const double w = own    ? median(own->wall)
                         : over ? fo
                                : f,
                     c = own    ? median(own->cpu)
                         : over ? foc
                                : fc;
        std::printf("%-44s %8.1f %5.2fx %8.1f %5.2fx\n", what, median(t.wall), median(t.wall) / w,
                    median(t.cpu), median(t.cpu) / c);
    };
    line("raw SQLite writing the rows (floor)", floor);
    line("raw SQLite over the stored rows (floor)", floorOver, true);
    line("store applying the read events, new", storeInsert);
    line("store applying them over stored rows", storeUpdate, true);
    line("raw SQLite over the rows, passes in a row", floorRepeated, true, &floorRepeated);
    line("store over the rows, passes in a row", storeRepeated, true, &floorRepeated);
    line("pass into an empty calendar", insertPass);
    line("pass changing the stored rows", updatePass, true);
    line("reading and storing the answer only", applyOnly);
    line("the exchange alone (https, no reading)", exchangeOnly);
}
