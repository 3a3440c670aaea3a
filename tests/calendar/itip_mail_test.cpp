// Invitation mail from the mail instruction: the calendar objects and texts of invitations, cancellations
// and replies, sending step by step (a step that went out is never sent again; a refusal for good is
// dropped and shown), who sends, and the mails of one pass.

#include "calendar/itip_mail.h"

#include <gtest/gtest.h>

#include "calendar/cal_save.h"
#include "calendar/date_text.h"
#include "calendar/ics_reader.h"
#include "calendar/mail_instruction.h"
#include "calendar/recurrence.h"
#include "core/error.h"
#include "store/event_columns.h"
#include "tests/calendar/cal_fixture.h"

namespace kivo {
namespace {

using test::CalTest;

// Runs sendItipMail over events in the fixture's store and checks both what went out, recorded in
// `sent`, and what the event still owes afterwards. The itip field carries that state from one
// pass to the next: steps joined by "+", with a step's argument after "|", removed as they are
// settled. A test usually stores an event with its instruction through quiet(), which holds mail
// back, then sends through mailing() and reads the row again with stored(). The refuse hook is
// called with the recipients during sending, so a test can throw from it to fail a mail or change
// the store halfway.
class ItipMailTest : public CalTest {
protected:
    // The meeting stored as saved with notify, owing its invitation.
    CalEvent owing(CalEvent e, const std::string& itip = "request") {
        // The save gives the event its identity and sequence; the instruction is then overwritten
        // and stored directly, so a test can owe any steps it likes, even ones no save would
        // write.
        e = saveCalEvent(quiet(), e, true).event;
        e.itip = itip;
        store->saveEvent(e);
        return e;
    }
    // Expected times come from the same formatter for a timed event in UTC, so the tests pin where
    // the time stands in a text and not how a date is spelled.
    std::string when(int64_t start, int64_t end) { return eventTimeText(start, end, false, "UTC"); }
};

TEST_F(ItipMailTest, AnInvitationSaysWhatWhenWhereAndWho) {
    CalEvent e = meeting();
    e.rrule = "FREQ=WEEKLY;COUNT=3";
    e.location = "Room 2";
    e.notes = "Bring numbers.";
    e = owing(e);
    EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject(), "Invitation: Planning");
    EXPECT_EQ(sent[0].text(),
              "When: " + when(kStart, kStart + 3600) + "\nRepeats: " + describeRrule(e.rrule) +
                  "\nWhere: Room 2\n"
                  "Organizer: Alice Example\nInvited: Bob, Carol\n\nBring numbers.\n\nSent from Kivo.");
    // The organizer is named in the text but gets no copy; only the two people invited do.
    EXPECT_EQ(sent[0].to, (std::vector<std::string>{"bob@example.test", "carol@example.test"}));
    EXPECT_EQ(sent[0].from, alice);
    EXPECT_TRUE(sent[0].has("Content-Type: text/calendar; charset=UTF-8; method=REQUEST"));
    EXPECT_TRUE(sent[0].has("filename=\"invite.ics\""));
    const IcsCalendar cal = parseIcs(sent[0].ics());
    EXPECT_EQ(cal.method, "REQUEST");
    ASSERT_EQ(cal.events.size(), 1u);
    EXPECT_EQ(cal.events[0].uid, e.uid);
    EXPECT_EQ(cal.events[0].organizer.email, "alice@example.test");
    // An empty instruction is what marks the invitation as done. Were it still "request", the next
    // pass would mail everyone again.
    EXPECT_EQ(stored(e.sid).itip, "");
    EXPECT_TRUE(store->dirtyEvents().size() >= 1);

    // Any change that raised the sequence makes it an update; an untitled item has a title of its own.
    e = stored(e.sid);
    // The edit starts from the stored row, because the local copy dates from before the send.
    // Saving it again raises the sequence from 0 to 1, and that number, not the changed title,
    // turns "Invitation" into "Updated invitation".
    e.title = "";
    e = owing(e);
    sendItipMail(mailing(), e.sid);
    EXPECT_EQ(sent.back().subject(), "Updated invitation: (no title)");
    EXPECT_NE(sent.back().ics().find("SEQUENCE:1\r\n"), std::string::npos);
}

TEST_F(ItipMailTest, ASeriesGoesWithItsOverridesAndAnOccurrenceIsCancelledAlone) {
    CalEvent series = meeting();
    series.rrule = "FREQ=DAILY;COUNT=5";
    // COUNT=5 covers days 0 to 4, so this excludes the last one and leaves days 1 to 3 free for
    // the changes and the cancellation below.
    series.exdates = {kStart + 4 * 86400};
    series = saveCalEvent(quiet(), series, false).event;
    for (int day : {1, 2}) {
        CalEvent change;
        change.title = "Moved " + std::to_string(day);
        change.start = kStart + day * 86400 + 1800;
        saveOccurrence(quiet(), series.sid, kStart + day * 86400, change, true);
    }
    // Both changed occurrences are owed through the series' own row, so one send gives one mail
    // with three events: the series first, then the overrides for day 1 and day 2.
    EXPECT_EQ(sendItipMail(mailing(), series.sid), "");
    ASSERT_EQ(sent.size(), 1u);
    IcsCalendar cal = parseIcs(sent[0].ics());
    ASSERT_EQ(cal.events.size(), 3u);
    EXPECT_EQ(cal.events[0].rrule, "FREQ=DAILY;COUNT=5");
    EXPECT_EQ(cal.events[0].exdates, series.exdates);
    for (int day : {1, 2}) {
        const IcsEvent& over = cal.events[static_cast<size_t>(day)];
        EXPECT_EQ(over.uid, series.uid);
        EXPECT_EQ(over.rid, kStart + day * 86400);
        // The rid stays at the original start, since it tells the receiver which instance is
        // replaced; only the start moves, here by half an hour.
        EXPECT_EQ(over.start, over.rid + 1800);
        EXPECT_EQ(over.summary, "Moved " + std::to_string(day));
        EXPECT_EQ(over.seq, 2);  // the series' own, raised by each change of an occurrence
        // The change set no attendees of its own, so these two come from the series.
        EXPECT_EQ(over.attendees.size(), 2u);
        EXPECT_EQ(over.rrule, "");
    }

    // Day 3 was never changed and has no override to take its times from. The cancellation works
    // them out from the series: its start plus three days, and an end one hour later.
    deleteCalEvent(quiet(), series.sid, kStart + 3 * 86400, true);
    EXPECT_EQ(sendItipMail(mailing(), series.sid), "");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].subject(), "Cancelled: Planning");
    EXPECT_EQ(sent[1].text(), "This event has been cancelled.\n\nWhen: " +
                                  when(kStart + 3 * 86400, kStart + 3 * 86400 + 3600) + "\n");
    cal = parseIcs(sent[1].ics());
    EXPECT_EQ(cal.method, "CANCEL");
    ASSERT_EQ(cal.events.size(), 1u);
    EXPECT_EQ(cal.events[0].rid, kStart + 3 * 86400);
    EXPECT_EQ(cal.events[0].start, kStart + 3 * 86400);
    EXPECT_EQ(cal.events[0].end, kStart + 3 * 86400 + 3600);
    // Neither the rule nor the other days may appear here, as only this one instance is called off
    // and the series goes on.
    EXPECT_EQ(cal.events[0].rrule, "");
    EXPECT_EQ(cal.events[0].status, "cancelled");
}

TEST_F(ItipMailTest, ARepliesToTheOrganizerWithTheUsersOwnAnswer) {
    CalEvent e = meeting();
    // With someone else as organizer the user is a guest, and the entry added next for the
    // mailbox's own address is the one that answers.
    e.organizer = person("dave@example.test", "Dave");
    e.attendees.push_back(person("alice@example.test", "Alice at home"));
    store->saveEvent(e);
    // The step's name holds the answer and the part after the bar is the user's remark, which
    // comes back both in the mail text and as the description of the calendar object.
    e.itip = "reply-tentative|Running late";
    store->saveEvent(e);
    EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, std::vector<std::string>{"dave@example.test"});
    EXPECT_EQ(sent[0].subject(), "Tentative: Planning");
    EXPECT_EQ(sent[0].text(),
              "Alice Example tentatively accepted this invitation.\n\nRunning late\n\nWhen: " +
                  when(kStart, kStart + 3600) + "\n");
    const IcsCalendar cal = parseIcs(sent[0].ics());
    EXPECT_EQ(cal.method, "REPLY");
    ASSERT_EQ(cal.events.size(), 1u);
    // The stored event lists three people, but a reply speaks only for the one who answers.
    ASSERT_EQ(cal.events[0].attendees.size(), 1u);
    EXPECT_EQ(cal.events[0].attendees[0].email, "alice@example.test");
    // The calendar object keeps the name on the attendee entry, while the mail text above says
    // Alice Example.
    EXPECT_EQ(cal.events[0].attendees[0].name, "Alice at home");
    EXPECT_EQ(cal.events[0].attendees[0].partstat, "tentative");
    EXPECT_FALSE(cal.events[0].attendees[0].rsvp);
    EXPECT_EQ(cal.events[0].description, "Running late");

    // Without an organizer to answer nothing is sent, and nothing stays owed.
    e.organizer = Attendee{};
    e.itip = "reply-accepted|";
    store->saveEvent(e);
    EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(stored(e.sid).itip, "");
}

TEST_F(ItipMailTest, StepsThatWentOutAreNeverSentAgain) {
    const std::string carol = attendeesToJson({person("carol@example.test", "Carol")});
    // The first step mails Bob and Carol together, the second Carol alone. The failure functions
    // below tell the steps apart by that: two recipients mean the request, one means the
    // cancellation.
    const std::string owed = "request+cancel-removed|" + carol;
    struct Row {
        const char* name;
        std::string itip;
        std::function<void(const std::vector<std::string>&)> fail;  // for the mail to these
        std::string notice;
        std::string left;  // the instruction afterwards
        size_t mails;      // that went out
    } rows[] = {
        {"a passing failure of the second step", owed,
         [](const auto& to) {
             // The request has gone out by now, so only the cancellation may stay owed; keeping
             // both would invite Bob and Carol a second time.
             if (to == std::vector<std::string>{"carol@example.test"}) throw NetError("Connection refused");
         },
         "Saved, but the email to the people invited could not be sent: Connection refused",
         "cancel-removed|" + carol, 1},
        {"a passing failure of the first step", owed,
         [](const auto&) { throw SmtpError("SMTP error 451: later"); },
         "Saved, but the email to the people invited could not be sent: SMTP error 451: later", owed, 0},
        {"a refusal for good of the first step", owed,
         [](const auto& to) {
             // Letting the single recipient through shows that a permanent refusal drops only its
             // own step: the request is given up, the cancellation still goes out, and one mail is
             // counted with nothing left.
             if (to.size() == 1) return;
             throw SmtpError("SMTP error 550: no such user", true);
         },
         "Saved, but the email to the people invited could not be sent: SMTP error 550: no such user", "", 1},
        {"an unreadable occurrence", "cancel-one|12a", nullptr,
         "Saved, but the email to the people invited could not be sent: The cancelled occurrence can't be "
         "read "
         "(\"12a\")",
         "", 0},
        {"no occurrence at all", "cancel-one|", nullptr,
         "Saved, but the email to the people invited could not be sent: The cancelled occurrence can't be "
         "read "
         "(\"\")",
         "", 0},
        {"unreadable removed people", "cancel-removed|{oops", nullptr,
         "Saved, but the email to the people invited could not be sent: Bad JSON from server: expected "
         "string at 1",
         "", 0},
        {"a failing reply", "reply-accepted|", [](const auto&) { throw NetError("timed out"); },
         "Saved, but the email to the organizer could not be sent: timed out", "reply-accepted|", 0},
        {"a step nobody knows", "wave", nullptr, "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sent.clear();
        CalEvent e = meeting();
        // A reply without an organizer would be dropped unsent, and the failure this row is about
        // would never happen.
        if (row.itip.starts_with("reply-")) e.organizer = person("dave@example.test");
        e = owing(e, row.itip);
        refuse = [&](const std::vector<std::string>& to, const std::string&) {
            // Rows without a failure hold an empty function, and calling one would throw by
            // itself.
            if (row.fail) row.fail(to);
        };
        EXPECT_EQ(sendItipMail(mailing(), e.sid), row.notice);
        EXPECT_EQ(stored(e.sid).itip, row.left);
        EXPECT_EQ(sent.size(), row.mails);
        // The next pass, with the servers well again, sends exactly what was left.
        refuse = nullptr;
        const size_t before = sent.size();
        EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
        // One mail is due for each step left: two when the first step failed in passing, one when
        // only the second did, none when the instruction was dropped.
        EXPECT_EQ(sent.size() - before, MailInstruction::parse(row.left).steps.size());
        EXPECT_EQ(stored(e.sid).itip, "");
    }
}

TEST_F(ItipMailTest, OnlyThisPcsOwnMailboxesSendAndOnlyWithAMailer) {
    CalEvent e = owing(meeting());
    EXPECT_EQ(sendItipMail(quiet(), e.sid), "");
    // A context that holds mail back must leave the step owed, or no later pass would know of it.
    EXPECT_EQ(stored(e.sid).itip, "request");

    CalEvent team = owing(meeting());
    team.acct = 9;  // the server mailbox's remote id
    team.pc = 0;
    store->saveEvent(team);
    CalEvent elsewhere = owing(meeting());
    elsewhere.pc = kPc + 1;  // a mailbox of another PC
    store->saveEvent(elsewhere);
    for (const CalEvent& item : {team, elsewhere}) {
        // Another mailbox's mail is no failure, so there is no notice, but the instruction must
        // survive for the place that does send it.
        EXPECT_EQ(sendItipMail(mailing(), item.sid), "");
        EXPECT_EQ(stored(item.sid).itip, "request");
    }
    EXPECT_TRUE(sent.empty());

    CalEnv lost = mailing();
    // Unlike quiet(), which stays silent, a context meant to send but lacking a mailer tells the
    // user. The step is kept, so a later pass can still send it.
    lost.mailer = nullptr;
    EXPECT_EQ(sendItipMail(lost, e.sid),
              "Saved, but the email to the people invited could not be sent: Sending isn't available here");
    EXPECT_EQ(stored(e.sid).itip, "request");
}

TEST_F(ItipMailTest, AddressesAreCleanedAtTheMailBoundary) {
    CalEvent e = owing(meeting());
    // As the server may bring them: a repeat, a forged header, no address at all.
    e.attendees = {person("Bob@Example.test", "Bob"), person("bob@example.test", "Bob again"),
                   person("eve@example.test\r\nBcc: mallory@example.test"), person("not an address")};
    store->saveEvent(e);
    EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
    ASSERT_EQ(sent.size(), 1u);
    // Of four entries one is left: the first two are equal once in lower case, the third is
    // dropped whole instead of being cut at the line break, and the last is no address.
    EXPECT_EQ(sent[0].to, std::vector<std::string>{"bob@example.test"});
    EXPECT_FALSE(sent[0].has("mallory"));

    // A mailbox whose own address could end an SMTP command sends nothing.
    Account broken = *store->account(alice);
    broken.email = "alice@example.test>\r\nRCPT TO:<x@y";
    store->saveAccount(broken);
    e = owing(meeting());
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // notice begins and leaves the rest of it open.
    EXPECT_EQ(sendItipMail(mailing(), e.sid)
                  .rfind("Saved, but the email to the people invited could not be "
                         "sent: Invalid address: ",
                         0),
              0u);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ItipMailTest, ANewerSaveWinsOverTheStepsBeingSent) {
    const CalEvent e =
        owing(meeting(), "request+cancel-removed|" + attendeesToJson({person("x@example.test")}));
    // The hook throws nothing, so the first mail still goes out; it stands for a save made by
    // someone else while that mail is on its way.
    refuse = [&](const std::vector<std::string>&, const std::string&) {
        refuse = nullptr;
        CalEvent edit = stored(e.sid);
        edit.title = "Renamed meanwhile";
        edit.itip = "request";
        store->saveEvent(edit);
    };
    EXPECT_EQ(sendItipMail(mailing(), e.sid), "");
    // The removal step belonged to the instruction that was replaced, so it is not sent any more.
    EXPECT_EQ(sent.size(), 1u);
    // The newer request is still owed. Writing back the remaining old steps, or the older copy of
    // the row, would lose both it and the new title.
    EXPECT_EQ(stored(e.sid).itip, "request");
    EXPECT_EQ(stored(e.sid).title, "Renamed meanwhile");
}

TEST_F(ItipMailTest, OnePassSendsAtMostItsShareOfMails) {
    // Each event owes a single step and so a single mail, which makes events and mails count
    // alike.
    for (int i = 0; i < kMailsPerPass + 5; ++i) owing(meeting());
    MailFailures failures;
    EXPECT_EQ(mailing().sendPendingMail(&failures), kMailsPerPass);
    EXPECT_EQ(sent.size(), size_t(kMailsPerPass));
    EXPECT_TRUE(failures.empty());
    // What exceeds the limit is not lost or reported as failed; it stays owed, and the next pass
    // sends these five.
    EXPECT_EQ(store->eventsOwingMail().size(), 5u);
    EXPECT_EQ(mailing().sendPendingMail(&failures), 5);
    EXPECT_TRUE(store->eventsOwingMail().empty());

    refuse = [](const auto&, const auto&) { throw NetError("down"); };
    const CalEvent e = owing(meeting());
    // The return value counts only mails that went out; a failed one shows up in the list, paired
    // with its event's sid.
    EXPECT_EQ(mailing().sendPendingMail(&failures), 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, e.sid);
    // The list is optional. The event is still owed after the passing failure, so this pass tries
    // it again and fails without anywhere to report it.
    EXPECT_EQ(mailing().sendPendingMail(nullptr), 0);
}

}  // namespace
}  // namespace kivo
