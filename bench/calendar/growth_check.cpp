// Growth checks for the calendar's readers of outside input: hostile calendar objects, content lines and
// recurrence rules at n and 2n bytes (see bench/support/growth_check.h).

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "bench/support/growth_check.h"
#include "calendar/cal_env.h"
#include "calendar/cal_sync_answer.h"
#include "calendar/civil_time.h"
#include "calendar/ics_reader.h"
#include "calendar/ics_text.h"
#include "calendar/occurrences.h"
#include "calendar/received_invitations.h"
#include "calendar/recurrence.h"
#include "store/store.h"

using kivo::bench::keep;
using kivo::bench::repeatTo;

namespace {

// A zone only the object defines, with the most observances the reader keeps, and one event whose
// EXDATE list in that zone fills the input.
std::string exdatesInOwnZone(size_t bytes) {
    std::string s = "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Evil\r\n";
    for (int i = 0; i < 200; ++i)
        s += "BEGIN:DAYLIGHT\r\nTZOFFSETTO:+0200\r\nDTSTART:19700329T020000\r\nRDATE:20240331T020000,"
             "20250330T020000\r\n"
             "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n";
    s += "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nDTSTART;TZID=Evil:20240105T090000\r\nRRULE:FREQ=DAILY\r\nEXDATE;"
         "TZID=Evil:";
    s += repeatTo("20240106T090000,", bytes);
    s += "20240107T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    return s;
}

std::string wrapped(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20240105T090000Z\r\n" + body +
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Reads a "cal_sync" answer as the synchronisation pass does.
void readSyncAnswer(const std::string& s) {
    try {
        keep(kivo::readCalSyncAnswer(s));
    } catch (const std::exception&) {
    }
}

std::string syncAnswer(const std::string& changes) {
    return "{\"changes\":[" + changes + "],\"now\":5}";
}

// A store of its own in a fresh folder, with the user's mailbox (alice@example.test), for `work`.
void withCalendar(const std::function<void(kivo::Store&, const kivo::CalEnv&, const kivo::Account&)>& work) {
    static int round = 0;
    const std::string dir = "/tmp/kivo-growth-" + std::to_string(getpid()) + "-" + std::to_string(round++);
    std::system(("mkdir -p " + dir).c_str());
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    {
        kivo::Store store(dir + "/kivo.sqlite");
        kivo::Account home;
        home.email = "alice@example.test";
        home.id = store.saveAccount(home);
        kivo::CalEnv env;
        env.store = &store;
        env.accounts = store.accounts();
        work(store, env, home);
    }
    std::system(("rm -rf " + dir).c_str());
}

// Takes an invitation into an empty calendar and lists the 40 days from June 3, 2024, as the invitation card
// and then the calendar view do.
void takeAndList(const std::string& s) {
    withCalendar([&s](kivo::Store& store, const kivo::CalEnv& env, const kivo::Account& home) {
        kivo::takeInvitation(env, home, s, "", "", false);
        keep(kivo::listOccurrences(store, 1717405200, 1717405200 + 40 * 86400));
    });
}

// Takes a reply into a calendar holding the user's own daily meeting with Bob, as the reader does when the
// reply arrives: each occurrence answered is kept on an override of its own.
void applyOneReply(const std::string& s) {
    withCalendar([&s](kivo::Store& store, const kivo::CalEnv& env, const kivo::Account& home) {
        kivo::CalEvent daily;
        daily.uid = "plan-7@kivo";
        daily.title = "Planning";
        daily.start = 1717405200;  // 2024-06-03 09:00 UTC
        daily.end = daily.start + 3600;
        daily.rrule = "FREQ=DAILY";
        daily.organizer.email = home.email;
        daily.attendees = {{"bob@example.test", "Bob"}};
        daily.acct = home.id;
        store.saveEvent(daily);
        keep(kivo::applyReply(env, s, "bob@example.test"));
    });
}

// Bob's reply declining one occurrence after another of the daily meeting, until it holds `bytes` bytes.
std::string manyOccurrenceAnswers(size_t bytes) {
    std::string s = "BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\n";
    for (int64_t day = 0; s.size() < bytes; ++day) {
        const kivo::CivilTime when = kivo::utcDateTime(1717405200 + day * 86400);  // from 2024-06-03
        char rid[32];
        std::snprintf(rid, sizeof rid, "%04d%02d%02dT090000Z", int(when.year), int(when.month),
                      int(when.day));
        s += std::string("BEGIN:VEVENT\r\nUID:plan-7@kivo\r\nRECURRENCE-ID:") + rid + "\r\nDTSTART:" + rid +
             "\r\nORGANIZER:mailto:alice@example.test\r\n"
             "ATTENDEE;PARTSTAT=DECLINED:mailto:bob@example.test\r\nEND:VEVENT\r\n";
    }
    return s + "END:VCALENDAR\r\n";
}

std::string invitation(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\n" + events + "END:VCALENDAR\r\n";
}

// Daily series of someone else's, each under a UID of its own, until the text holds `bytes` bytes.
std::string manySeries(size_t bytes) {
    std::string events;
    events.reserve(bytes + 200);
    for (size_t i = 0; events.size() < bytes; ++i)
        events += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
                  "@spam.example\r\nDTSTART:20240603T090000Z\r\nRRULE:FREQ=DAILY\r\n"
                  "ORGANIZER:mailto:sales@spam.example\r\nEND:VEVENT\r\n";
    return invitation(events);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Berlin", 1);
    // The reader makes many small blocks; with the default trim threshold the allocator hands the top of
    // the heap back after each parse and the next, larger parse pays the page faults again, which reads as
    // a growth of about 2.3x in the parse itself (each size alone is linear). Keeping the heap measures
    // the reader.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    auto read = [](const std::string& s) { keep(kivo::parseIcs(s)); };
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            {"parseIcs: EXDATEs in a zone the object defines", exdatesInOwnZone, read},
            {"parseIcs: one folded line",
             [](size_t n) { return wrapped("DESCRIPTION:" + repeatTo("abcdefghij\r\n ", n) + "\r\n"); },
             read},
            {"parseIcs: unclosed components", [](size_t n) { return wrapped(repeatTo("BEGIN:X\r\n", n)); },
             read},
            {"parseIcs: many events",
             [](size_t n) {
                 return wrapped(
                     "END:VEVENT\r\n" +
                     repeatTo("BEGIN:VEVENT\r\nDTSTART;TZID=Europe/"
                              "Paris:20240105T090000\r\nATTENDEE;CN=\"a:b\";X=1:mailto:a@b\r\nEND:VEVENT\r\n",
                              n) +
                     "BEGIN:VEVENT\r\n");
             },
             read},
            {"parseIcs: parameters and quotes",
             [](size_t n) { return wrapped('X' + repeatTo(";A=\"x:y;z\"", n) + ":v\r\n"); }, read},
            {"parseIcs: attendees",
             [](size_t n) { return wrapped(repeatTo("ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@b\r\n", n)); },
             read},
            {"tokenizeIcs: line ends only", [](size_t n) { return repeatTo("\r\n\r\r\n", n); },
             [](const std::string& s) { keep(kivo::tokenizeIcs(s)); }},
            {"parseIcsDuration: digits", [](size_t n) { return 'P' + repeatTo("1", n) + 'D'; },
             [](const std::string& s) { keep(kivo::parseIcsDuration(s)); }},
            {"cal_sync answer: many events",
             [](size_t n) {
                 std::string events = repeatTo(
                     "{\"sid\":\"s\",\"uid\":\"u\",\"title\":\"T\\u00e9\",\"start\":1,\"exdates\":[1,2],"
                     "\"organizer\":{\"email\":\"A@B\"},\"attendees\":[{\"email\":\"c@d\"}],\"x\":[{}]},",
                     n);
                 events.pop_back();
                 return syncAnswer(events);
             },
             readSyncAnswer},
            {"cal_sync answer: one event's attendee list",
             [](size_t n) {
                 std::string people = repeatTo("{\"email\":\"C@D\",\"name\":\"\xff\",\"rsvp\":1},", n);
                 people.pop_back();
                 return syncAnswer("{\"sid\":\"s\",\"attendees\":[" + people + "]}");
             },
             readSyncAnswer},
            {"cal_sync answer: one title of bytes that are no UTF-8",
             [](size_t n) { return syncAnswer("{\"title\":\"" + repeatTo("\xc3\xff\xe2\x82", n) + "\"}"); },
             readSyncAnswer},
            {"cal_sync answer: one member repeated",
             [](size_t n) {
                 return syncAnswer('{' + repeatTo("\"exdates\":[1,2,3],", n) + "\"sid\":\"s\"}");
             },
             readSyncAnswer},
            {"takeInvitation and a listing: many daily series", manySeries, takeAndList},
            {"applyReply: one reply answering many occurrences", manyOccurrenceAnswers, applyOneReply},
            {"takeInvitation and a listing: one series' EXDATEs",
             [](size_t n) {
                 return invitation(
                     "BEGIN:VEVENT\r\nUID:1@spam.example\r\nDTSTART:20240603T090000Z\r\nRRULE:FREQ=DAILY\r\n"
                     "ORGANIZER:mailto:sales@spam.example\r\nEXDATE:" +
                     repeatTo("20240605T090000Z,20240901T090000Z,", n) +
                     "20240606T090000Z\r\nEND:VEVENT\r\n");
             },
             takeAndList},
            {"expandRrule: long BYDAY list",
             [](size_t n) { return "FREQ=MONTHLY;BYDAY=" + repeatTo("1MO,-1FR,", n); },
             [](const std::string& s) {
                 keep(kivo::expandRrule(1700000000, 1700003600, false, s, {}, 1700000000, 1800000000));
             }},
            {"expandRrule: long BYMONTHDAY list",
             [](size_t n) { return "FREQ=YEARLY;BYMONTHDAY=" + repeatTo("1,-1,", n); },
             [](const std::string& s) {
                 keep(kivo::expandRrule(1700000000, 1700003600, false, s, {}, 1700000000, 1800000000));
             }},
        });
}
