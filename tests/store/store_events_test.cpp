// Events and tasks: the stored forms of their columns, local saves against server changes, reminders.

#include "core/error.h"
#include "store/event_columns.h"
#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using StoreEventsTest = StoreTest;

TEST_F(StoreEventsTest, AnEventReadsBackAsSaved) {
    CalEvent e;
    e.title = "Review";
    e.start = 1700000000;
    e.end = 1700003600;
    e.exdates = {-5, 10};
    e.alarms = {15, 0};
    e.organizer.email = "Boss@Example.org";
    e.organizer.name = "Boss";
    e.organizer.partstat = "accepted";  // not stored for the organizer
    Attendee ann;
    ann.email = "ANN@example.org";
    ann.partstat = "accepted";
    ann.rsvp = false;
    e.attendees = {ann};
    e.kind = "task";
    e.done = 5;
    e.mail = "ref";
    // Saving also fills in the caller's object: the checks below read the new id, sid, uid and
    // times from e itself.
    store->saveEvent(e);
    EXPECT_EQ(e.sid.size(), 24u);
    // 32 characters plus the five of "@kivo".
    EXPECT_EQ(e.uid.size(), 37u);
    EXPECT_EQ(e.uid.substr(32), "@kivo");
    EXPECT_EQ(e.created, e.updated);
    EXPECT_GT(e.id, 0);
    // Addresses are stored in the case they were given and only put in lower case on reading, as
    // the checks on the object read back show. The organizer's column holds just email and name,
    // which is why "accepted" comes back as "needs-action".
    EXPECT_EQ(
        raw().value("SELECT exdates||' '||alarms||' '||organizer||' '||attendees||' '||dirty FROM events"),
        "-5,10 15,0 {\"email\":\"Boss@Example.org\",\"name\":\"Boss\"} "
        "[{\"email\":\"ANN@example.org\",\"name\":\"\",\"partstat\":\"accepted\",\"role\":\"req-"
        "participant\","
        "\"rsvp\":false}] 1");
    auto back = store->event(e.sid);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->exdates, e.exdates);
    EXPECT_EQ(back->alarms, e.alarms);
    EXPECT_EQ(back->organizer.email, "boss@example.org");
    EXPECT_EQ(back->organizer.partstat, "needs-action");
    ASSERT_EQ(back->attendees.size(), 1u);
    EXPECT_EQ(back->attendees[0].email, "ann@example.org");
    EXPECT_FALSE(back->attendees[0].rsvp);
    EXPECT_EQ(back->kind, "task");
    EXPECT_EQ(back->done, 5);
    EXPECT_EQ(back->mail, "ref");
    EXPECT_EQ(back->status, "confirmed");
}

TEST_F(StoreEventsTest, StoredColumnsReadLeniently) {
    CalEvent e;
    store->saveEvent(e);
    EXPECT_EQ(raw().value("SELECT organizer||'|'||attendees FROM events"), "|[]");
    // An attendee without an email is skipped, so three entries give 2, and an object in place of
    // the list gives none. Unreadable attendees leave the organizer intact, but an unreadable
    // organizer leaves the attendees empty as well, as the last case shows.
    struct Case {
        const char* set;
        size_t attendees;
        const char* organizer;
    } cases[] = {
        {"attendees='', organizer=''", 0, ""},
        {"attendees='[{\"name\":\"no mail\"},{\"email\":\"B@x\",\"rsvp\":\"yes\"},{\"email\":\"c@x\"}]'", 2,
         ""},
        {"attendees='{\"email\":\"a@x\"}'", 0, ""},
        {"organizer='{\"email\":\"O@x\"}', attendees='not json'", 0, "o@x"},
        {"organizer='not json', attendees='[{\"email\":\"a@x\"}]'", 0, ""},
    };
    for (const auto& c : cases) {
        // Columns a case doesn't name keep their value from the case before: the second and third
        // rely on the empty organizer the first one set. Mind this when reordering them.
        raw().exec(std::string("UPDATE events SET ") + c.set);
        auto got = store->event(e.sid);
        ASSERT_TRUE(got) << c.set;
        EXPECT_EQ(got->attendees.size(), c.attendees) << c.set;
        EXPECT_EQ(got->organizer.email, c.organizer) << c.set;
    }
    raw().exec(
        "UPDATE events SET organizer='', "
        "attendees='[{\"email\":\"B@x\",\"rsvp\":\"yes\"},{\"email\":\"c@x\"}]'");
    auto people = store->event(e.sid)->attendees;
    ASSERT_EQ(people.size(), 2u);
    // Text in place of a boolean reads as false, while a missing rsvp reads as true.
    EXPECT_FALSE(people[0].rsvp);
    EXPECT_TRUE(people[1].rsvp);
    EXPECT_EQ(people[1].partstat, "needs-action");

    // The columns are written straight out, exactly as the JSON writer writes the same values.
    Attendee odd;
    // A quote, a backslash, a control character and a two-byte UTF-8 letter: the characters where
    // a hand-written JSON writer is likeliest to differ from the library's escaping.
    odd.email = "q\"uote@x";
    odd.name = "back\\slash \x01 \xc3\xa9";
    odd.rsvp = false;
    const std::vector<Attendee> list = {odd, Attendee{}};
    EXPECT_EQ(attendeesToJson(list), attendeesJson(list).dump());
    EXPECT_EQ(attendeesToJson({}), "[]");
    Json organizer = Json::object();
    // The keys must be set in the order the column has them, since the two texts are compared
    // character by character.
    organizer.set("email", odd.email).set("name", odd.name);
    EXPECT_EQ(organizerToJson(odd), organizer.dump());

    // Blank items are skipped and spaces before a number are allowed.
    EXPECT_EQ(parseIds(" 7 , ,8"), (std::vector<int64_t>{7, 8}));
    // A number is read up to the first character that doesn't belong to it, so "+3x" gives 3. An
    // item with no number at all, such as "x1", raises an error.
    EXPECT_EQ(parseIds("+3x,-4"), (std::vector<int64_t>{3, -4}));
    EXPECT_EQ(joinIds({}), "");
    EXPECT_THROW(parseIds("x1"), Error);
    // The second argument is the width in bits: 3000000000 is above 2147483647, the largest signed
    // 32-bit value.
    EXPECT_THROW(parseIds("3000000000", 32), Error);
    // Unlike the JSON columns, a damaged date list is not read as empty: it raises, and one such
    // row makes the whole listing fail.
    raw().exec("UPDATE events SET exdates='oops'");
    EXPECT_THROW(store->events(true), Error);
    // The server's copy still replaces the damaged row.
    raw().exec("UPDATE events SET dirty=0");
    CalEvent server;
    server.sid = e.sid;
    // Works only because the row was marked clean just above; a dirty row would be left as it is,
    // damage included.
    EXPECT_TRUE(store->applyServerEvent(server));
    EXPECT_TRUE(store->event(e.sid)->exdates.empty());
}

TEST_F(StoreEventsTest, LocalSavesStayDirtyUntilTheServerHasThatVersion) {
    CalEvent e;
    e.sid = "given";
    store->saveEvent(e);
    int64_t first = e.updated;
    store->saveEvent(e);
    store->saveEvent(e);
    // Each save moves the time on by at least one, even within the same second: three quick saves
    // at time T give T, T+1 and T+2. Without this, two versions could share a time and a push
    // could not tell them apart.
    EXPECT_EQ(e.updated, first + 2);
    EXPECT_EQ(store->events(false).size(), 1u);
    EXPECT_EQ(store->event("given")->id, e.id);

    auto sent = store->dirtyEvents();
    store->saveEvent(e);  // saved again while the push is on its way
    // The list holds the time from before the last save, which no longer matches the row, so the
    // row stays dirty and the newer version is still to be pushed.
    store->markEventsSynced(sent);
    EXPECT_EQ(store->dirtyEvents().size(), 1u);
    store->markEventsSynced(store->dirtyEvents());
    EXPECT_TRUE(store->dirtyEvents().empty());
    store->markEventsDirty();
    EXPECT_EQ(store->dirtyEvents().size(), 1u);
}

TEST_F(StoreEventsTest, ServerChangesApplyOnlyToCleanRows) {
    CalEvent server;
    server.sid = "s1";
    server.uid = "series@x";
    server.title = "From server";
    server.created = 5;
    server.updated = 6;
    EXPECT_TRUE(store->applyServerEvent(server));
    auto stored = *store->event("s1");
    // The server's times are kept as they came and not replaced by the local clock, and the row
    // starts clean.
    EXPECT_EQ(stored.created, 5);
    EXPECT_EQ(stored.updated, 6);
    EXPECT_TRUE(store->dirtyEvents().empty());

    server.location = "Room 2";  // not one of the compared fields
    // The result says whether a compared field changed, not whether the row was written: here it
    // is false, yet the new location is stored.
    EXPECT_FALSE(store->applyServerEvent(server));
    EXPECT_EQ(store->event("s1")->location, "Room 2");
    server.title = "Renamed";
    EXPECT_TRUE(store->applyServerEvent(server));

    CalEvent local = *store->event("s1");
    local.title = "Local";
    store->saveEvent(local);
    server.title = "Server";
    EXPECT_FALSE(store->applyServerEvent(server));
    EXPECT_EQ(store->event("s1")->title, "Local");

    CalEvent gone;
    gone.sid = "unknown";
    gone.deleted = true;
    // A deletion of an item that was never stored leaves no tombstone behind.
    EXPECT_FALSE(store->applyServerEvent(gone));
    EXPECT_FALSE(store->event("unknown"));
}

// A list in any mix: new items after new items, stored rows after new items and the other way round, a row
// changed here amid them, a tombstone of an unknown item.
TEST_F(StoreEventsTest, AListOfServerChangesKeepsTheRulesInAnyOrder) {
    auto item = [](const std::string& sid, const std::string& title) {
        CalEvent e;
        e.sid = sid;
        e.uid = sid + "@x";
        e.title = title;
        return e;
    };
    ASSERT_EQ(store->applyServerEvents({item("clean", "Old"), item("same", "Same"), item("local", "Old")}),
              3);
    CalEvent local = *store->event("local");
    local.title = "Mine";
    store->saveEvent(local);

    CalEvent gone = item("gone", "Gone");
    gone.deleted = true;
    CalEvent same = item("same", "Same");
    same.notes = "not shown in the views";
    const std::vector<CalEvent> list = {item("new1", "A"),
                                        item("new2", "B"),
                                        item("clean", "New"),
                                        item("local", "Server"),
                                        gone,
                                        item("new3", "C"),
                                        same,
                                        item("new4", "D"),
                                        item("local", "Server")};
    // Counts new1, new2, clean, new3 and new4. "local" is dirty and refused both times, "gone" was
    // never stored, and "same" differs only in its notes, which are written but not counted.
    EXPECT_EQ(store->applyServerEvents(list), 5);
    for (const auto& [sid, title] : std::vector<std::pair<std::string, std::string>>{
             {"new1", "A"}, {"new2", "B"}, {"new3", "C"}, {"new4", "D"}, {"clean", "New"}, {"local", "Mine"}})
        EXPECT_EQ(store->event(sid)->title, title) << sid;
    EXPECT_EQ(store->event("same")->notes, "not shown in the views");
    EXPECT_FALSE(store->event("gone"));
    EXPECT_EQ(store->dirtyEvents().size(), 1u);
}

// The three share one uid and differ in rid, and their starts run against the rid order. By uid
// they come sorted by rid, 0 then 100; in the full list by start, 100 (start 1), 50 (start 2), 0
// (start 3). A lookup by sid returns a tombstone too, so the caller has to check its deleted flag.
TEST_F(StoreEventsTest, TombstonesShowOnlyWhereAsked) {
    CalEvent series, over, dead;
    series.uid = over.uid = dead.uid = "u@x";
    over.rid = 100;
    dead.rid = 50;
    dead.deleted = true;
    series.start = 3;
    over.start = 1;
    dead.start = 2;
    for (auto* e : {&series, &over, &dead}) store->saveEvent(*e);
    auto rids = [](const std::vector<CalEvent>& list) {
        std::vector<int64_t> out;
        for (const auto& e : list) out.push_back(e.rid);
        return out;
    };
    EXPECT_EQ(rids(store->eventsByUid("u@x")), (std::vector<int64_t>{0, 100}));
    EXPECT_EQ(rids(store->events(false)), (std::vector<int64_t>{100, 0}));
    EXPECT_EQ(rids(store->events(true)), (std::vector<int64_t>{100, 50, 0}));
    EXPECT_TRUE(store->event(dead.sid)->deleted);
}

TEST_F(StoreEventsTest, EventsComeByStartAndInSavingOrderWithinOneStart) {
    for (int i = 0; i < 60; ++i) {
        CalEvent e;
        // Scatters the starts over 0 to 10, beginning 0, 4, 8, 1, 5, so saving order differs from
        // start order and 60 events are sure to share starts.
        e.start = (i * 37) % 11;
        e.title = std::to_string(i);
        e.deleted = i % 7 == 0;
        store->saveEvent(e);
    }
    for (bool withDeleted : {false, true}) {
        auto events = store->events(withDeleted);
        // Every seventh event from 0 to 56 is deleted, 9 in all, which leaves 51.
        EXPECT_EQ(events.size(), withDeleted ? 60u : 51u);
        for (size_t i = 1; i < events.size(); ++i) {
            const CalEvent &a = events[i - 1], &b = events[i];
            // The comparison is strict, so a row listed twice would fail as well; ids grow in
            // saving order and settle equal starts.
            EXPECT_TRUE(a.start < b.start || (a.start == b.start && a.id < b.id))
                << a.title << " " << b.title;
        }
    }
}

TEST_F(StoreEventsTest, RemindersAreLoggedOnceAndForgottenAfterNinetyDays) {
    // The result is whether the key was already logged, so false means the reminder is new and is
    // now recorded.
    EXPECT_FALSE(store->logReminder("e1@100"));
    EXPECT_TRUE(store->logReminder("e1@100"));
    // Makes the entry 91 days old. Logging clears out entries past ninety days, so "e1@100" counts
    // as new again below.
    raw().exec("UPDATE reminder_log SET at=" + std::to_string(now() - 91 * kDay));
    EXPECT_FALSE(store->logReminder("other"));
    EXPECT_FALSE(store->logReminder("e1@100"));
}

}  // namespace
}  // namespace kivo::test
