// The event card on a headless main window: an invitation with its "Going?" answers (Yes records the reply
// the organizer is owed), an event of the user's own without them, a long list of people, the linked
// email's button, a click on an occurrence, and the card closing when its event goes. Photographed.

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/views/events/event_fixture.h"
#include "views/notes/mail_ref.h"

namespace kivo {
namespace {

using EventCard = test::EventTest;

TEST_F(EventCard, AnInvitationIsAnsweredFromItsCard) {
    App& a = unlocked();
    CalEvent invite = stored("Budget sync");
    invite.acct = mailboxId;
    invite.pc = calendarPcId(store());
    store().saveEvent(invite);
    a.openEventCard(invite.sid, 0);
    ASSERT_EQ(a.sheet, kSheetEventCard);
    paint();
    paint();  // sized to what it measured
    ASSERT_EQ(hotsOf(kHotEventAnswer).size(), 3u);
    a.canvas.savePng("event_card_invitation.png");
    a.click(hotsOf(kHotEventAnswer)[0]);
    EXPECT_EQ(stored("Budget sync").myStatus, "accepted");
    EXPECT_EQ(stored("Budget sync").itip.substr(0, 14), "reply-accepted");
    EXPECT_EQ(a.cardEvent->myStatus, "accepted");
    EXPECT_EQ(a.toastText, u"Answered \u2014 the organizer will be told");
    a.click(hotsOf(kHotEventAnswer)[2]);
    EXPECT_EQ(a.toastText, u"Declined \u2014 the organizer will be told");

    // The user's own event has no answers; a deleted one closes its card at the next change.
    a.openEventCard(stored("Design review").sid, 0);
    paint();
    EXPECT_TRUE(hotsOf(kHotEventAnswer).empty());
    EXPECT_EQ(hotsOf(kHotEventEdit).size(), 1u);
    CalEvent gone = stored("Design review");
    gone.deleted = true;
    store().saveEvent(gone);
    a.calendarChanged();
    EXPECT_EQ(a.sheet, kSheetNone);
    a.openEventCard(gone.sid, 0);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.toastText, u"That event is gone (deleted on another device?)");
}

TEST_F(EventCard, ManyPeopleAndALinkedEmail) {
    App& a = unlocked();
    std::vector<std::string> people;
    for (int i = 1; i <= 12; ++i) people.push_back("guest" + std::to_string(i) + "@example.org");
    CalEvent e = meeting("All hands", people);
    e.attendees[0].name = "Ann Lee";
    e.attendees[0].partstat = "accepted";
    e.attendees[1].partstat = "declined";
    e.attendees[2].partstat = "tentative";
    e.location = "Main hall";
    e.notes = "Agenda:\r\n1. Numbers\r\n2. Plans";
    e.alarms = {15, 1440};
    MailRef ref;
    ref.subject = "Quarter numbers";
    ref.from = "Ann Lee <ann@example.org>";
    e.mail = mailRefJson(ref);
    store().saveEvent(e);
    a.openEventCard(e.sid, 0);
    paint();
    paint();  // sized to what it measured
    const float height = a.eventCardHeight;
    EXPECT_GT(height, 42 * 9);  // the organizer and eight people
    ASSERT_EQ(hotsOf(kHotItemMail).size(), 1u);
    EXPECT_EQ(hotsOf(kHotItemMail)[0].key, e.sid);
    EXPECT_EQ(hotsOf(kHotItemMail)[0].tooltip, u"Ann Lee <ann@example.org>");
    a.canvas.savePng("event_card_people.png");
    // E presses Edit: the editor replaces the card.
    a.onKey('E', false, false);
    EXPECT_EQ(a.sheet, kSheetEventEditor);
    EXPECT_EQ(a.editor.title.text, u"All hands");
}

TEST_F(EventCard, AClickedOccurrenceIsTheOneShown) {
    App& a = unlocked();
    const CalEvent standup = stored("Standup");
    const int64_t third = makeLocalTime(2026, 10, 5, 9, 30, 0);
    HotRect item;
    item.kind = kHotCalItem;
    item.key = standup.sid;
    item.id = third;
    a.click(item);
    ASSERT_EQ(a.sheet, kSheetEventCard);
    EXPECT_EQ(a.cardOccurrence, third);
    // Delete on a plain event asks at once, without the menu.
    answer(BoxAnswer::cancel);
    a.openEventCard(stored("Night deploy").sid, 0);
    paint();
    a.click(hotsOf(kHotEventDelete).at(0));
    EXPECT_FALSE(a.menuOpen);
    EXPECT_EQ(asked.back(), "Delete \u201cNight deploy\u201d?");
    EXPECT_EQ(a.sheet, kSheetEventCard);
}

}  // namespace
}  // namespace kivo
