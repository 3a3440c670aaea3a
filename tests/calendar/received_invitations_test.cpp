// Invitations, replies and cancellations that came by mail (fixtures in tests/fixtures/calendar/itip):
// stored by their sequence, answered, and applied only from the right sender to what is already there.

#include "calendar/received_invitations.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "calendar/cal_save.h"
#include "calendar/event_lookup.h"
#include "calendar/ics_reader.h"
#include "calendar/item_cleanup.h"
#include "calendar/itip_mail.h"
#include "calendar/occurrences.h"
#include "core/date_time.h"
#include "store/store.h"
#include "tests/calendar/cal_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

using test::CalTest;

std::string itipFixture(const std::string& name) {
    return test::readFile(KIVO_FIXTURES "/calendar/itip/" + name);
}

class ReceivedTest : public CalTest {
protected:
    Account home() { return *store->account(alice); }
    CalSaveResult take(const std::string& file, const std::string& answer = "", bool reply = false) {
        return takeInvitation(quiet(), home(), itipFixture(file), answer, "", reply);
    }
    std::optional<CalEvent> find(const std::string& uid, int64_t rid = 0) {
        return findEvent(*store, uid, rid, true);
    }
    std::string partstatOf(const CalEvent& e, const std::string& email) {
        for (const Attendee& a : e.attendees)
            if (a.email == email) return a.partstat;
        return "absent";
    }
};

TEST_F(ReceivedTest, InvitationsAreKeptByTheirSequence) {
    const std::string uid = "review-1@dave.example";
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string title;
        int seq;
        std::string myStatus;
        std::vector<int32_t> alarms;
    } steps[] = {
        {"first invitation", [&] { take("request_seq0.ics"); }, "Design review", 0, "needs-action", {15}},
        {"the user picks a reminder and a colour",
         [&] {
             CalEvent e = *find(uid);
             e.alarms = {30};
             e.color = "#112233";
             store->saveEvent(e);
         },
         "Design review",
         0,
         "needs-action",
         {30}},
        {"the same again", [&] { take("request_seq0.ics"); }, "Design review", 0, "needs-action", {30}},
        {"a newer version",
         [&] { take("request_seq2.ics"); },
         "Design review (moved)",
         2,
         "needs-action",
         {30}},
        {"an older one",
         [&] { EXPECT_EQ(take("request_seq0.ics").event.seq, 2); },
         "Design review (moved)",
         2,
         "needs-action",
         {30}},
        {"answered",
         [&] { answerInvitation(quiet(), find(uid)->sid, "accepted", "See you"); },
         "Design review (moved)",
         2,
         "accepted",
         {30}},
        {"deleted",
         [&] { deleteCalEvent(quiet(), find(uid)->sid, 0, false); },
         "Design review (moved)",
         2,
         "accepted",
         {30}},
        {"invited again, older", [&] { take("request_seq0.ics"); }, "Design review", 0, "accepted", {30}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(store->events(true).size(), 1u);
        const CalEvent e = *find(uid);
        EXPECT_EQ(e.title, step.title);
        EXPECT_EQ(e.seq, step.seq);
        EXPECT_EQ(e.myStatus, step.myStatus);
        EXPECT_EQ(e.alarms, step.alarms);
        EXPECT_EQ(e.color, step.alarms == std::vector<int32_t>{30} ? "#112233" : "");
        EXPECT_EQ(e.organizer.email, "dave@example.test");
        EXPECT_EQ(e.acct, alice);
        EXPECT_EQ(e.pc, kPc);
    }
    const CalEvent e = *find(uid);
    EXPECT_FALSE(e.deleted);
    EXPECT_EQ(e.location, "Room 1");
    EXPECT_EQ(e.start, toUnixTime(2024, 6, 3, 13, 0, 0));
    EXPECT_EQ(e.itip, "");  // what comes in owes nothing by itself
}

TEST_F(ReceivedTest, AnAnswerIsMailedWithTheSeriesAndNeverWithoutAnOrganizer) {
    CalSaveResult r = take("request_series.ics", "accepted", true);
    EXPECT_EQ(r.event.rid, 0);
    EXPECT_EQ(r.event.itip, "reply-accepted|");
    EXPECT_EQ(r.event.myStatus, "accepted");
    EXPECT_EQ(partstatOf(r.event, "alice@example.test"), "accepted");
    EXPECT_EQ(r.event.exdates, std::vector<int64_t>{toUnixTime(2024, 6, 5, 8, 0, 0)});
    const auto all = store->eventsByUid("standup@dave.example");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].title, "Stand-up (late)");
    EXPECT_EQ(all[1].itip, "");
    EXPECT_EQ(all[2].start, toUnixTime(2024, 6, 6, 8, 30, 0));

    // Mailed by a context with a mailer, to the organizer alone.
    const std::string sid = r.event.sid;
    EXPECT_EQ(answerInvitation(mailing(), sid, "declined", "Away").notice, "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, std::vector<std::string>{"dave@example.test"});
    EXPECT_EQ(sent[0].subject(), "Declined: Stand-up");
    EXPECT_EQ(stored(sid).itip, "");
    EXPECT_EQ(stored(sid).myStatus, "declined");
    EXPECT_EQ(test::errorText([&] { answerInvitation(quiet(), sid, "maybe", ""); }), "Bad response");

    // Without an organizer there is nobody to answer.
    r = take("publish_no_organizer.ics", "accepted", true);
    EXPECT_EQ(r.event.myStatus, "");
    EXPECT_TRUE(r.event.allDay);
    EXPECT_EQ(r.event.end - r.event.start, 2 * 86400);
    EXPECT_EQ(test::errorText([&] { answerInvitation(quiet(), r.event.sid, "accepted", ""); }),
              "That event is gone (deleted on another device?)");

    // A cancelled event in an invitation is stored cancelled; a reply is only for a REQUEST.
    r = take("request_cancelled.ics", "accepted", false);
    EXPECT_EQ(r.event.status, "cancelled");
    EXPECT_EQ(r.event.itip, "");
    EXPECT_EQ(test::errorText([&] {
                  takeInvitation(quiet(), home(), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "", "", false);
              }),
              "There is no event in this invitation");

    // An answer to an item of no mailbox is stored and owes nothing.
    CalEvent lone = *find("lunch@dave.example");
    lone.acct = 0;
    store->saveEvent(lone);
    EXPECT_EQ(answerInvitation(quiet(), lone.sid, "tentative", "").event.itip, "");
}

TEST_F(ReceivedTest, NothingThatComesInReplacesTheUsersOwnEvent) {
    // One the user organizes, and one made here without anybody invited, under the invitation's UID.
    CalEvent mine = saveCalEvent(quiet(), meeting(), false).event;
    mine.uid = "review-1@dave.example";
    store->saveEvent(mine);
    CalEvent plain;
    plain.title = "My own standup";
    plain.start = kStart;
    plain.end = kStart + 900;
    plain.uid = "standup@dave.example";
    store->saveEvent(plain);
    CalEvent fair = plain;
    fair.sid.clear();
    fair.title = "Our stand at the fair";
    fair.uid = "fair@events.example";
    store->saveEvent(fair);

    EXPECT_EQ(take("request_seq2.ics", "accepted", true).event.sid, mine.sid);
    take("request_series.ics");
    EXPECT_EQ(stored(mine.sid).title, "Planning");
    EXPECT_EQ(stored(mine.sid).organizer.email, "alice@example.test");
    EXPECT_EQ(stored(mine.sid).itip, "");
    EXPECT_EQ(stored(plain.sid).title, "My own standup");
    EXPECT_EQ(stored(plain.sid).organizer.email, "");
    // An event without an organizer is the user's own, also for an invitation that names none either.
    EXPECT_EQ(take("publish_no_organizer.ics").event.sid, fair.sid);
    EXPECT_EQ(stored(fair.sid).title, "Our stand at the fair");
    EXPECT_EQ(stored(fair.sid).start, kStart);
    // Nor are occurrences of someone else's series put over it.
    EXPECT_EQ(store->eventsByUid("standup@dave.example").size(), 1u);
    EXPECT_EQ(quiet().applyCancel(itipFixture("cancel_all.ics"), "alice@example.test"), 0);
    EXPECT_EQ(stored(plain.sid).status, "confirmed");
}

// Mail changes a stored event only when it names the event's own organizer: someone else who reuses the UID
// neither replaces the event nor one of its occurrences, cannot cancel it, and never gets the user's answer.
TEST_F(ReceivedTest, OnlyItsOrganizerChangesAnEventByMail) {
    take("request_seq0.ics");
    take("request_series.ics");
    const CalEvent review = *find("review-1@dave.example");
    const std::vector<CalEvent> series = store->eventsByUid("standup@dave.example");

    EXPECT_EQ(take("request_takeover.ics", "accepted", true).event.sid, review.sid);
    take("request_takeover_occurrence.ics");
    const CalEvent after = stored(review.sid);
    EXPECT_EQ(after.title, "Design review");
    EXPECT_EQ(after.start, review.start);
    EXPECT_EQ(after.notes, "First look at the drafts.");
    EXPECT_EQ(after.seq, 0);
    EXPECT_EQ(after.organizer.email, "dave@example.test");
    EXPECT_EQ(after.myStatus, "needs-action");
    EXPECT_EQ(after.itip, "");  // no answer owed to anyone
    const std::vector<CalEvent> seriesAfter = store->eventsByUid("standup@dave.example");
    ASSERT_EQ(seriesAfter.size(), series.size());
    for (size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(seriesAfter[i].title, series[i].title);
        EXPECT_EQ(seriesAfter[i].start, series[i].start);
        EXPECT_EQ(seriesAfter[i].organizer.email, "dave@example.test");
    }

    // The user's answer goes to the organizer alone.
    answerInvitation(mailing(), review.sid, "accepted", "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, std::vector<std::string>{"dave@example.test"});

    // Nobody else cancels it: not someone naming themselves, not someone naming the organizer, and not the
    // organizer's address naming someone else.
    const std::string cancel = itipFixture("cancel_review.ics");
    const std::string strangers = replaceAll(cancel, "mailto:dave@", "mailto:mallory@");
    EXPECT_EQ(quiet().applyCancel(strangers, "mallory@example.test"), 0);
    EXPECT_EQ(quiet().applyCancel(cancel, "mallory@example.test"), 0);
    EXPECT_EQ(quiet().applyCancel(strangers, "dave@example.test"), 0);
    EXPECT_EQ(stored(review.sid).status, "confirmed");
    EXPECT_EQ(quiet().applyCancel(cancel, "dave@example.test"), 1);
    EXPECT_EQ(stored(review.sid).status, "cancelled");
}

// A SEQUENCE beyond 32 bits is no invitation: held at the top of the range it would keep every real update
// of the organizer's from being taken.
TEST_F(ReceivedTest, ASequenceBeyondItsRangeIsNoInvitation) {
    take("request_seq0.ics");
    for (const char* seq : {"SEQUENCE:99999999999", "SEQUENCE:2147483648", "SEQUENCE:-2147483649"}) {
        SCOPED_TRACE(seq);
        const std::string hostile = replaceAll(itipFixture("request_seq2.ics"), "SEQUENCE:2", seq);
        EXPECT_EQ(test::errorText([&] { takeInvitation(quiet(), home(), hostile, "", "", false); }),
                  "There is no event in this invitation");
        EXPECT_EQ(find("review-1@dave.example")->seq, 0);
    }
    EXPECT_EQ(take("request_seq2.ics").event.title, "Design review (moved)");
}

// Cancelling one occurrence takes it away whether it was changed (moved) or not; a RECURRENCE-ID that is no
// occurrence of the stored event changes nothing.
TEST_F(ReceivedTest, ACancelledOccurrenceGoesWithItsOverride) {
    take("request_series.ics");
    take("request_seq0.ics");
    const CalEvent series = *find("standup@dave.example");
    auto shownRids = [&] {
        std::vector<int64_t> rids;
        for (const Occurrence& o :
             listOccurrences(*store, toUnixTime(2024, 6, 1, 0, 0, 0), toUnixTime(2024, 7, 1, 0, 0, 0)))
            if (o.uid == "standup@dave.example") rids.push_back(o.rid);
        return rids;
    };
    const int64_t moved = toUnixTime(2024, 6, 6, 8, 0, 0);
    const std::vector<int64_t> first = shownRids();
    ASSERT_EQ(std::count(first.begin(), first.end(), moved), 1);

    const std::string cancelFirst = itipFixture("cancel_first.ics");
    struct Row {
        std::string what, text;
    } none[] = {
        {"not a start of the series",
         replaceAll(cancelFirst, "RECURRENCE-ID:20240603T080000Z", "RECURRENCE-ID:20240603T081500Z")},
        {"after its last occurrence",
         replaceAll(cancelFirst, "RECURRENCE-ID:20240603T080000Z", "RECURRENCE-ID:20240613T080000Z")},
        {"an event that does not repeat", replaceAll(itipFixture("cancel_review.ics"),
                                                     "DTSTAMP:", "RECURRENCE-ID:20240603T130000Z\nDTSTAMP:")},
    };
    const size_t before = first.size();
    for (const Row& row : none) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(quiet().applyCancel(row.text, "dave@example.test"), 0);
        EXPECT_EQ(stored(series.sid).exdates, series.exdates);
        EXPECT_EQ(find("review-1@dave.example")->status, "confirmed");
        EXPECT_EQ(shownRids().size(), before);
    }

    EXPECT_EQ(quiet().applyCancel(itipFixture("cancel_moved.ics"), "dave@example.test"), 1);
    const std::vector<int64_t> shown = shownRids();
    EXPECT_EQ(shown.size(), before - 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), moved), 0);
    EXPECT_EQ(find("standup@dave.example", moved)->status, "cancelled");
    EXPECT_EQ(stored(series.sid).status, "confirmed");
}

// Excluded dates are stored in order and each once, as every listing looks them up, and at most 10,000 of
// them (the latest).
TEST_F(ReceivedTest, ExcludedDatesAreStoredInOrder) {
    const std::string text =
        replaceAll(itipFixture("request_series.ics"), "EXDATE:20240605T080000Z",
                   "EXDATE:20240609T080000Z,20240605T080000Z\nEXDATE:20240607T080000Z,20240605T080000Z");
    takeInvitation(quiet(), home(), text, "", "", false);
    EXPECT_EQ(find("standup@dave.example")->exdates,
              (std::vector<int64_t>{toUnixTime(2024, 6, 5, 8, 0, 0), toUnixTime(2024, 6, 7, 8, 0, 0),
                                    toUnixTime(2024, 6, 9, 8, 0, 0)}));

    std::vector<int64_t> many;
    for (size_t i = kMostExdates + 5; i > 0; --i) many.push_back(int64_t(i) * 86400);
    const std::vector<int64_t> kept = cleanExdates(many);
    ASSERT_EQ(kept.size(), kMostExdates);
    EXPECT_EQ(kept.front(), 6 * 86400);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

TEST_F(ReceivedTest, RepliesCountOnlyFromTheAttendeeThemselvesAndOnlyForPeopleInvited) {
    CalEvent plan = meeting();
    plan.attendees = {person("bob@example.test", "Bob"), person("carol@example.test", "Carol")};
    plan = saveCalEvent(quiet(), plan, false).event;
    plan.uid = "plan-7@kivo";
    store->saveEvent(plan);
    const std::string reply = itipFixture("reply_bob_declined.ics");
    struct Row {
        std::string sender;
        bool applied;
        std::string bob, carol;
    } rows[] = {
        {"dave@example.test", false, "needs-action", "needs-action"},     // not an attendee at all
        {"mallory@example.test", false, "needs-action", "needs-action"},  // answers, but was never invited
        {"", false, "needs-action", "needs-action"},
        {"BOB@example.test", true, "declined", "needs-action"},
        {"carol@example.test", true, "declined", "accepted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sender);
        const ReplyOutcome out = applyReply(quiet(), reply, row.sender);
        EXPECT_EQ(out.applied, row.applied);
        const CalEvent now = stored(plan.sid);
        EXPECT_EQ(partstatOf(now, "bob@example.test"), row.bob);
        EXPECT_EQ(partstatOf(now, "carol@example.test"), row.carol);
        EXPECT_EQ(partstatOf(now, "mallory@example.test"), "absent");
        EXPECT_EQ(now.seq, plan.seq);
        EXPECT_EQ(now.itip, "");
        if (row.applied) {
            EXPECT_EQ(out.sid, plan.sid);
            EXPECT_EQ(out.title, "Planning");
        }
    }
    const ReplyOutcome bob = applyReply(quiet(), reply, "bob@example.test");
    EXPECT_EQ(bob.name, "Bob B.");
    EXPECT_EQ(bob.partstat, "declined");
    EXPECT_FALSE(
        applyReply(quiet(), itipFixture("request_seq0.ics"), "bob@example.test").applied);  // not stored
}

// What the user answered and what the user's own entry says are one. An update of the organizer keeps the
// answer, unless it moves the event and asks the user again (RSVP): then it waits for a new answer.
TEST_F(ReceivedTest, TheUsersAnswerAndOwnEntryAgree) {
    const std::string uid = "review-1@dave.example";
    auto version = [](int seq, const std::string& start, bool rsvp, const std::string& title) {
        std::string text =
            replaceAll(itipFixture("request_seq0.ics"), "SEQUENCE:0", "SEQUENCE:" + std::to_string(seq));
        text = replaceAll(text, "DTSTART:20240603T130000Z", "DTSTART:20240603T" + start + "00Z");
        text = replaceAll(text, "DTEND:20240603T140000Z", "DTEND:20240603T" + start.substr(0, 2) + "3000Z");
        text = replaceAll(text, "SUMMARY:Design review", "SUMMARY:" + title);
        return rsvp ? text : replaceAll(text, ";RSVP=TRUE", "");
    };
    struct Step {
        const char* what;
        std::string text, answer, myStatus;
    } steps[] = {
        {"accepted", version(1, "1300", true, "Design review"), "accepted", "accepted"},
        {"a new title, asking", version(2, "1300", true, "Design review (agenda)"), "", "accepted"},
        {"moved, not asking", version(3, "1500", false, "Design review"), "", "accepted"},
        {"moved and asking", version(4, "0900", true, "Design review"), "", "needs-action"},
        {"the same again", version(4, "0900", true, "Design review"), "", "needs-action"},
        {"answered", version(4, "0900", true, "Design review"), "tentative", "tentative"},
        {"an older one, moved", version(3, "1500", true, "Design review"), "", "tentative"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        takeInvitation(quiet(), home(), step.text, step.answer, "", false);
        const CalEvent e = *find(uid);
        EXPECT_EQ(e.myStatus, step.myStatus);
        EXPECT_EQ(partstatOf(e, "alice@example.test"), step.myStatus);
    }

    // Occurrences first seen in an update take the series' answer unless they are moved and ask again.
    const std::string series =
        replaceAll(itipFixture("request_series.ics"), "PARTSTAT=NEEDS-ACTION:mailto:alice",
                   "PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:alice");
    takeInvitation(quiet(), home(), series, "accepted", "", false);
    auto occurrence = [](const std::string& day, const std::string& start) {
        return "BEGIN:VEVENT\nUID:standup@dave.example\nRECURRENCE-ID:202406" + day +
               "T080000Z\nSEQUENCE:2\nDTSTART:202406" + day + "T" + start + "00Z\nDTEND:202406" + day + "T" +
               start.substr(0, 2) +
               "1500Z\nSUMMARY:Stand-up\nORGANIZER:mailto:dave@example.test\nATTENDEE;PARTSTAT=NEEDS-ACTION;"
               "RSVP=TRUE:mailto:alice@example.test\nEND:VEVENT\n";
    };
    const std::string update =
        replaceAll(replaceAll(series, "SEQUENCE:1", "SEQUENCE:2"), "END:VCALENDAR",
                   occurrence("08", "0800") + occurrence("09", "1000") + "END:VCALENDAR");
    takeInvitation(quiet(), home(), update, "", "", false);
    const int64_t eighth = toUnixTime(2024, 6, 8, 8, 0, 0), ninth = toUnixTime(2024, 6, 9, 8, 0, 0);
    for (const auto& [rid, status] :
         std::vector<std::pair<int64_t, std::string>>{{0, "accepted"},
                                                      {toUnixTime(2024, 6, 4, 8, 0, 0), "accepted"},
                                                      {eighth, "accepted"},
                                                      {ninth, "needs-action"}}) {
        SCOPED_TRACE(rid);
        const CalEvent e = *find("standup@dave.example", rid);
        EXPECT_EQ(e.myStatus, status);
        EXPECT_EQ(partstatOf(e, "alice@example.test"), status);
    }
}

// An invitation to another of the user's mailboxes that reached this one is answered as the address invited
// (the organizer knows no other), from that address's own mailbox when this PC sends its mail.
TEST_F(ReceivedTest, AnAnswerNamesTheAddressInvitedAndGoesFromItsMailbox) {
    Account work;
    work.label = "Work";
    work.name = "Alice at work";
    work.email = "alice@work.test";
    work.smtpHost = "127.0.0.1";
    const int64_t workId = store->saveAccount(work);
    const std::string forwarded =
        replaceAll(itipFixture("request_seq0.ics"), "mailto:alice@example.test", "mailto:Alice@Work.test");
    const CalEvent e = takeInvitation(quiet(), home(), forwarded, "accepted", "", true).event;
    EXPECT_EQ(partstatOf(e, "alice@work.test"), "accepted");
    EXPECT_EQ(e.acct, alice);  // it stays where it arrived
    EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
    // A mailbox of that address that lives on the server sends nothing from here: the mailbox the
    // invitation arrived in answers, still as the address invited.
    work = *store->account(workId);
    work.kind = "server";
    work.remoteId = 12;
    store->saveAccount(work);
    answerInvitation(mailing(), e.sid, "declined", "");

    struct Expected {
        int64_t from;
        std::string partstat, text;
    } expected[] = {{workId, "accepted", "Alice at work accepted this invitation."},
                    {alice, "declined", "Alice Example declined this invitation."}};
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].from, expected[i].from);
        EXPECT_EQ(sent[i].to, std::vector<std::string>{"dave@example.test"});
        EXPECT_TRUE(sent[i].text().starts_with(expected[i].text)) << sent[i].text();
        const IcsCalendar reply = parseIcs(sent[i].ics());
        ASSERT_EQ(reply.events.size(), 1u);
        ASSERT_EQ(reply.events[0].attendees.size(), 1u);
        EXPECT_EQ(reply.events[0].attendees[0].email, "alice@work.test");
        EXPECT_EQ(reply.events[0].attendees[0].partstat, expected[i].partstat);
    }
}

// Bob's answer for one day of a daily meeting is that day's: it goes on the occurrence's override (made for
// it), and the series and its other days keep theirs. The override follows the series' later changes of
// title; a move of the series takes it away with everyone's answers.
TEST_F(ReceivedTest, AnAnswerForOneOccurrenceStaysWithIt) {
    CalEvent daily = meeting();
    daily.attendees = {person("bob@example.test", "Bob"), person("carol@example.test", "Carol")};
    daily.rrule = "FREQ=DAILY;COUNT=10";
    daily = saveCalEvent(quiet(), daily, false).event;
    daily.uid = "plan-7@kivo";
    store->saveEvent(daily);
    const int64_t eighth = kStart + 7 * 86400, ninth = kStart + 8 * 86400;
    deleteCalEvent(quiet(), daily.sid, ninth, false);
    auto replyFor = [](const std::string& rid, const std::string& partstat = "DECLINED") {
        const std::string text =
            replaceAll(itipFixture("reply_bob_declined.ics"), "PARTSTAT=DECLINED", "PARTSTAT=" + partstat);
        return rid.empty() ? text : replaceAll(text, "DTSTAMP:", "RECURRENCE-ID:" + rid + "\nDTSTAMP:");
    };
    for (const char* rid : {"20240608T093000Z", "20240611T090000Z", "20240609T090000Z"}) {
        SCOPED_TRACE(rid);  // no occurrence, after the last, taken out
        EXPECT_FALSE(applyReply(quiet(), replyFor(rid), "bob@example.test").applied);
        EXPECT_EQ(store->eventsByUid(daily.uid).size(), 1u);
    }

    const ReplyOutcome out = applyReply(quiet(), replyFor("20240608T090000Z"), "bob@example.test");
    EXPECT_TRUE(out.applied);
    const std::optional<CalEvent> over = find(daily.uid, eighth);
    ASSERT_TRUE(over);
    EXPECT_EQ(out.sid, over->sid);
    EXPECT_EQ(partstatOf(*over, "bob@example.test"), "declined");
    EXPECT_EQ(partstatOf(*over, "carol@example.test"), "needs-action");
    EXPECT_EQ(over->title, "Planning");
    EXPECT_EQ(over->start, eighth);
    EXPECT_EQ(over->end, eighth + 3600);
    EXPECT_EQ(over->organizer.email, "alice@example.test");
    EXPECT_EQ(partstatOf(stored(daily.sid), "bob@example.test"), "needs-action");
    int shown = 0;
    for (const Occurrence& o : listOccurrences(*store, kStart, kStart + 10 * 86400)) {
        if (o.uid != daily.uid) continue;
        ++shown;
        EXPECT_EQ(o.sid, o.rid == eighth ? over->sid : daily.sid);
        EXPECT_EQ(o.start, o.rid);
    }
    EXPECT_EQ(shown, 9);

    // Answered again: the same override. Answered for the whole meeting: the series.
    applyReply(quiet(), replyFor("20240608T090000Z", "TENTATIVE"), "bob@example.test");
    EXPECT_EQ(store->eventsByUid(daily.uid).size(), 2u);
    EXPECT_EQ(partstatOf(*find(daily.uid, eighth), "bob@example.test"), "tentative");
    applyReply(quiet(), replyFor("", "ACCEPTED"), "bob@example.test");
    EXPECT_EQ(partstatOf(stored(daily.sid), "bob@example.test"), "accepted");
    EXPECT_EQ(partstatOf(*find(daily.uid, eighth), "bob@example.test"), "tentative");

    // The organizer renames the meeting: that day follows, with its answers.
    CalEvent renamed = stored(daily.sid);
    renamed.title = "Planning (weekly numbers)";
    saveCalEvent(quiet(), renamed, false);
    EXPECT_EQ(find(daily.uid, eighth)->title, "Planning (weekly numbers)");
    EXPECT_EQ(partstatOf(*find(daily.uid, eighth), "bob@example.test"), "tentative");
    // and moves it: everyone is asked again, and that day's answers go with the old time.
    CalEvent moved = stored(daily.sid);
    moved.start += 3600;
    moved.end += 3600;
    saveCalEvent(quiet(), moved, false);
    EXPECT_EQ(store->eventsByUid(daily.uid).size(), 1u);
    EXPECT_TRUE(find(daily.uid, eighth)->deleted);

    // A reply about someone else's meeting changes nothing here.
    take("request_seq0.ics");
    const std::string aboutDaves = replaceAll(replyFor(""), "UID:plan-7@kivo", "UID:review-1@dave.example");
    EXPECT_FALSE(applyReply(quiet(), aboutDaves, "bob@example.test").applied);
    EXPECT_EQ(partstatOf(*find("review-1@dave.example"), "bob@example.test"), "accepted");
}

TEST_F(ReceivedTest, OnlyTheOrganizerCancels) {
    take("request_series.ics");
    const CalEvent series = *find("standup@dave.example");
    struct Row {
        const char* file;
        std::string sender;
        int matched;
    } rows[] = {
        {"cancel_one.ics", "mallory@example.test", 0},  // forged: someone else
        {"cancel_all.ics", "mallory@example.test", 0},
        {"cancel_all.ics", "", 0},
        {"cancel_one.ics", "Dave@Example.test", 1},
        {"cancel_one.ics", "dave@example.test", 1},    // once is enough
        {"cancel_first.ics", "dave@example.test", 1},  // before the dates excluded already: kept in order
        {"cancel_first.ics", "dave@example.test", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " from " + row.sender);
        EXPECT_EQ(quiet().applyCancel(itipFixture(row.file), row.sender), row.matched);
        for (const CalEvent& e : store->eventsByUid("standup@dave.example")) EXPECT_EQ(e.status, "confirmed");
    }
    EXPECT_EQ(stored(series.sid).exdates,
              (std::vector<int64_t>{toUnixTime(2024, 6, 3, 8, 0, 0), toUnixTime(2024, 6, 5, 8, 0, 0),
                                    toUnixTime(2024, 6, 7, 8, 0, 0)}));

    EXPECT_EQ(quiet().applyCancel(itipFixture("cancel_all.ics"), "dave@example.test"), 1);
    const auto all = store->eventsByUid("standup@dave.example");
    ASSERT_EQ(all.size(), 3u);
    for (const CalEvent& e : all) {
        EXPECT_EQ(e.status, "cancelled");
        EXPECT_FALSE(e.deleted);
    }
}

}  // namespace
}  // namespace kivo
