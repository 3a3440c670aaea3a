// Invitations, replies, cancellations and plain events that arrived in a Dovecot mailbox, opened in the
// reading pane: what each card says and offers, the answers on the calendar, "Yes" mailed back to the
// organizer through Postfix (read back from the organizer's Dovecot inbox by python-icalendar), and the
// mail that must change nothing: a reply from someone who is not the attendee, an invitation from someone
// else for the user's own event.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/hot_kinds.h"
#include "calendar/cal_env.h"
#include "calendar/cal_save.h"
#include "calendar/event_lookup.h"
#include "core/text.h"
#include "platform/ui_thread.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/app/painted_marks.h"
#include "tests/peers/mail_filler.h"
#include "tests/support/run_command.h"
#include "ui/reader/reader_state.h"
#include "ui/wide_text.h"
#include "views/events/invite_card.h"

namespace kivo {
namespace {

using nlohmann::json;

test::MailPeers& peers() {
    static test::MailPeers p;
    return p;
}

constexpr const char* kWhen = "DTSTART:20300115T140000Z\r\nDTEND:20300115T150000Z\r\n";

struct Person {
    std::string email;
    std::string partstat = "NEEDS-ACTION";
};

// One iCalendar object of one event.
std::string calendar(const std::string& method, const std::string& uid, const std::string& organizer,
                     const std::vector<Person>& people, const std::string& title, int sequence = 0) {
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    if (!method.empty()) ics += "METHOD:" + method + "\r\n";
    ics += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSEQUENCE:" + std::to_string(sequence) +
           "\r\nDTSTAMP:20300101T000000Z\r\n" + kWhen + "SUMMARY:" + title + "\r\nLOCATION:Room 4\r\n";
    if (!organizer.empty()) ics += "ORGANIZER;CN=Olga Organizer:mailto:" + organizer + "\r\n";
    for (const Person& p : people)
        ics += "ATTENDEE;PARTSTAT=" + p.partstat + ";RSVP=TRUE:mailto:" + p.email + "\r\n";
    if (method == "CANCEL") ics += "STATUS:CANCELLED\r\n";
    return ics + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A mail from `from` carrying the object as text and as its calendar part.
std::string mailWith(const std::string& from, const std::string& to, const std::string& subject,
                     const std::string& method, const std::string& ics) {
    const std::string type = method.empty() ? "text/calendar" : "text/calendar; method=" + method;
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <" + subject +
           "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; "
           "boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the calendar "
           "part.\r\n--b\r\nContent-Type: " +
           type + "; charset=utf-8\r\n\r\n" + ics + "--b--\r\n";
}

class InviteCardDovecot : public test::DovecotMainWindow {
protected:
    InviteCardDovecot() : DovecotMainWindow(peers()) {}

    void SetUp() override {
        DovecotMainWindow::SetUp();
        organizer = test::MailPeers::bob();  // Postfix delivers to these two
        someone = test::MailPeers::carol();
    }
    // The window over the user's mailbox (IMAP and SMTP submission), with `mails` in its inbox.
    void open(const std::vector<std::string>& mails) {
        for (const std::string& raw : mails) append("INBOX", raw);
        Account a = test::mailboxOf(servers, user);
        id = store->saveAccount(a);
        ASSERT_TRUE(openListed([&] { return app->rows.size() == mails.size(); }));
        app->stopWatchers();
    }
    // Opens the message in the pane and waits for it.
    void show(uint64_t uid) {
        app->openMessage(uid);
        ASSERT_TRUE(settle([&] { return app->paneReader.uid == uid && app->paneReader.message; }, 30000, 0));
    }
    // The texts the next paint draws, one a line.
    std::u16string painted() { return test::paintedTexts(*app); }
    bool paints(const std::u16string& text) {
        return painted().find(u"\n" + text + u"\n") != std::u16string::npos;
    }
    const HotRect* hotOf(int kind, int index) {
        for (const HotRect& h : app->hots)
            if (h.kind == kind && h.index == index) return &h;
        return nullptr;
    }
    void keep(const std::string& name) {
        if (const char* dir = std::getenv("KIVO_TEST_PICTURES")) {
            EXPECT_TRUE(app->canvas.savePng(std::string(dir) + "/" + name + ".png"));
        }
    }
    // What python-icalendar reads in the first mail of the organizer's inbox, once Postfix has delivered it.
    json answerAtOrganizer() {
        auto imap =
            test::otherClient(servers.imap().host, servers.imap().port, organizer.name, organizer.password);
        std::string raw;
        settle(
            [&] {
                if (imap->select("INBOX", true, true).exists == 0) return false;
                raw = imap->fetchBody(1);
                return true;
            },
            30000, 0);
        if (raw.empty()) return json();
        const std::string file = dir.file("answer.eml");
        FILE* f = fopen(file.c_str(), "wb");
        fwrite(raw.data(), 1, raw.size(), f);
        fclose(f);
        return json::parse(test::runCommand("timeout 60 /usr/bin/python3 " KIVO_SOURCE_DIR
                                            "/tests/views/events/itip_answer.py < " +
                                            file),
                           nullptr, false);
    }
    // The card drawn alone `width` wide, as tall as it asks: the three answers (and "Show") lie inside it,
    // apart from each other.
    void expectButtonsInside(float width, bool withShow, const std::string& picture) {
        ASSERT_TRUE(app->canvas.beginDraw());
        app->hots.clear();
        const Rect card{10, 10, width, app->drawInviteCard(*app, {10, 10, width, 0}, app->paneReader, true)};
        app->drawInviteCard(*app, card, app->paneReader, false);
        app->canvas.endDraw();
        keep(picture + "_" + std::to_string(int(width)));
        std::vector<Rect> buttons;
        for (const HotRect& h : app->hots)
            if (h.kind == kHotInviteAnswer || h.kind == kHotInviteShow) buttons.push_back(h.rect);
        EXPECT_EQ(buttons.size(), withShow ? 4u : 3u) << width;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const Rect& b = buttons[i];
            EXPECT_TRUE(b.x >= card.x && b.y >= card.y && b.x + b.width <= card.x + card.width &&
                        b.y + b.height <= card.y + card.height)
                << "width " << width << ": button " << i << " at " << b.x << "+" << b.width;
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(b.x < buttons[j].x + buttons[j].width && buttons[j].x < b.x + b.width &&
                             b.y < buttons[j].y + buttons[j].height && buttons[j].y < b.y + b.height)
                    << "width " << width << ": buttons " << j << " and " << i << " overlap";
        }
    }
    // The card drawn alone `width` wide: its height and its answers' places, one number after another, and
    // where "Show" went.
    std::vector<float> answersAt(float width, Rect* show = nullptr) {
        EXPECT_TRUE(app->canvas.beginDraw());
        app->hots.clear();
        const float height = app->drawInviteCard(*app, {10, 10, width, 0}, app->paneReader, true);
        app->drawInviteCard(*app, {10, 10, width, height}, app->paneReader, false);
        app->canvas.endDraw();
        std::vector<float> out{height};
        for (const HotRect& h : app->hots) {
            if (h.kind == kHotInviteAnswer) out.insert(out.end(), {h.rect.x, h.rect.y, h.rect.width});
            if (h.kind == kHotInviteShow && show) *show = h.rect;
        }
        return out;
    }
    std::optional<CalEvent> storedOf(const std::string& uid) { return findEventOrSeries(*store, uid, 0); }

    test::MailUser organizer, someone;
};

TEST_F(InviteCardDovecot, YesIsMailedToTheOrganizerAndTheCardFollows) {
    const std::string ics = calendar("REQUEST", "req-1@example.test", organizer.address,
                                     {{user.address}, {someone.address}}, "Design review");
    open({mailWith(organizer.address, user.address, "Review", "REQUEST", ics)});
    show(1);

    // Not on the calendar yet: the question, no answer chosen, no status, no "Show".
    const std::u16string before = painted();
    keep("invite_request");
    for (const char16_t* text : {u"Invitation", u"Design review", u"Going?", u"Yes", u"Maybe", u"No"})
        EXPECT_NE(before.find(text), std::u16string::npos) << toUtf8(text);
    EXPECT_NE(before.find(u"Room 4 \u00b7 From Olga Organizer \u00b7 2 invited"), std::u16string::npos);
    EXPECT_EQ(before.find(u"On your calendar"), std::u16string::npos);
    EXPECT_EQ(hotOf(kHotInviteShow, 0), nullptr);
    ASSERT_NE(hotOf(kHotInviteAnswer, 1), nullptr);
    // A narrow reading pane keeps the answers inside the card (the program's default size gives a card
    // about 310 wide, its smallest about 160).
    for (float width : {160.0f, 300.0f, 330.0f, 420.0f}) expectButtonsInside(width, false, "invite_request");
    // The object is read once for the message, not at every paint.
    const InviteCard* card = app->paneReader.invite.get();
    painted();
    EXPECT_EQ(app->paneReader.invite.get(), card);
    const float widths[] = {160, 240, 310, 420, 520};
    std::vector<std::vector<float>> unanswered;
    for (float width : widths) unanswered.push_back(answersAt(width));

    app->answerInvite(app->paneReader, 1);
    EXPECT_EQ(app->toastText, u"On your calendar \u2014 the organizer will be told");
    ASSERT_TRUE(storedOf("req-1@example.test"));
    EXPECT_EQ(storedOf("req-1@example.test")->myStatus, "accepted");
    EXPECT_EQ(storedOf("req-1@example.test")->acct, id);
    const std::u16string after = painted();
    keep("invite_request_accepted");
    EXPECT_NE(hotOf(kHotInviteShow, 0), nullptr);
    EXPECT_EQ(after.find(u"\nOn your calendar\n"), std::u16string::npos);  // the chosen answer says it
    for (float width : {160.0f, 300.0f, 330.0f, 420.0f, 520.0f})
        expectButtonsInside(width, true, "invite_request_accepted");
    // Answering moves nothing: the answers stay where they were, the card as tall; "Show" has its label
    // (in the program's default window the card is about 310 wide).
    for (size_t i = 0; i < std::size(widths); ++i) {
        Rect show;
        EXPECT_EQ(answersAt(widths[i], &show), unanswered[i]) << widths[i];
        EXPECT_GT(show.width, 60) << widths[i];
    }

    // The synchronisation thread mails the answer through Postfix.
    const json answer = answerAtOrganizer();
    ASSERT_TRUE(answer.is_object()) << answer.dump();
    EXPECT_EQ(answer["method"], "REPLY");
    ASSERT_EQ(answer["events"].size(), 1u);
    EXPECT_EQ(answer["events"][0]["uid"], "req-1@example.test");
    ASSERT_EQ(answer["events"][0]["attendees"].size(), 1u);
    EXPECT_EQ(answer["events"][0]["attendees"][0]["email"], user.address);
    EXPECT_EQ(answer["events"][0]["attendees"][0]["partstat"], "ACCEPTED");
    EXPECT_TRUE(settle([&] { return storedOf("req-1@example.test")->itip.empty(); }));  // nothing more owed

    // "Show" opens the week of the event.
    app->showInvite(app->paneReader);
    EXPECT_TRUE(app->calOpen);
    EXPECT_EQ(app->calView, 1);
}

// After "Yes", the organizer's update that only renames the meeting keeps the answer; one that moves it and
// asks again (RSVP) shows no answer chosen until the user answers anew.
TEST_F(InviteCardDovecot, AnUpdateThatMovesTheMeetingAsksAgain) {
    const std::string uid = "moved-1@example.test";
    auto version = [&](int sequence, const std::string& title) {
        return calendar("REQUEST", uid, organizer.address, {{user.address}}, title, sequence);
    };
    const std::string moved =
        replaceAll(version(3, "Planning"), kWhen, "DTSTART:20300115T160000Z\r\nDTEND:20300115T170000Z\r\n");
    open({mailWith(organizer.address, user.address, "First", "REQUEST", version(1, "Planning")),
          mailWith(organizer.address, user.address, "Renamed", "REQUEST", version(2, "Planning (agenda)")),
          mailWith(organizer.address, user.address, "Moved", "REQUEST", moved)});
    show(1);
    painted();
    app->answerInvite(app->paneReader, 1);
    EXPECT_FALSE(paints(u"On your calendar"));  // the chosen "Yes" says it

    show(2);
    EXPECT_FALSE(paints(u"On your calendar"));
    EXPECT_EQ(app->paneReader.invite->answer, "accepted");

    show(3);
    EXPECT_TRUE(paints(u"On your calendar"));
    keep("invite_update_moved");
    EXPECT_EQ(app->paneReader.invite->answer, "needs-action");
    app->answerInvite(app->paneReader, 1);
    EXPECT_EQ(storedOf(uid)->seq, 3);
    EXPECT_EQ(storedOf(uid)->myStatus, "accepted");
    EXPECT_EQ(storedOf(uid)->start, 1894723200);  // 2030-01-15 16:00 UTC
    EXPECT_FALSE(paints(u"On your calendar"));
}

TEST_F(InviteCardDovecot, RepliesCountOnlyFromTheAttendeeAndInvitationsNeverTakeTheUsersOwnEvent) {
    // The user's own meeting with the organizer-user invited.
    CalEvent own;
    own.title = "Budget";
    own.uid = "own-1@example.test";
    own.start = 1894716000;  // 2030-01-15 14:00 UTC
    own.end = own.start + 3600;
    Attendee guest;
    guest.email = organizer.address;
    own.attendees.push_back(guest);
    own.organizer.email = user.address;
    Account mine = test::mailboxOf(servers, user);
    const std::string reply =
        calendar("REPLY", own.uid, user.address, {{organizer.address, "ACCEPTED"}}, "Budget");
    open({// A reply for the organizer-user, sent by someone else.
          mailWith(someone.address, user.address, "Forged", "REPLY", reply),
          // The same reply from the attendee.
          mailWith(organizer.address, user.address, "Accepted", "REPLY", reply),
          // An invitation from someone else for the user's own event.
          mailWith(someone.address, user.address, "Hijack", "REQUEST",
                   calendar("REQUEST", own.uid, someone.address, {{user.address}}, "Taken over", 5))});
    const CalEnv env = app->calEnv(false);
    env.assignAccount(own, *store->account(id));
    const std::string uid = own.uid;
    own = saveCalEvent(env, own, false).event;
    own.uid = uid;  // the uid the mails above name (a new event gets one of its own)
    store->saveEvent(own);

    show(1);
    painted();
    keep("invite_reply");
    // The reply is handed to the calendar after the paint: everything posted before this has run.
    bool after = false;
    postToUi(app->hwnd, [&] { after = true; });
    ASSERT_TRUE(settle([&] { return after; }, 10000, 0));
    const uint64_t tick = app->calendarTick;
    painted();
    EXPECT_TRUE(paints(toWide(organizer.address) + u": Going"));
    EXPECT_EQ(storedOf(own.uid)->attendees.at(0).partstat, "needs-action");
    EXPECT_EQ(app->calendarTick, tick);

    show(2);
    painted();
    ASSERT_TRUE(settle([&] { return storedOf(own.uid)->attendees.at(0).partstat == "accepted"; }, 10000, 0));
    EXPECT_NE(hotOf(kHotInviteShow, 0), nullptr);

    show(3);
    app->answerInvite(app->paneReader, 1);
    EXPECT_TRUE(app->toastWarning);
    EXPECT_EQ(app->toastText, u"This invitation can't change the event on your calendar");
    EXPECT_EQ(storedOf(own.uid)->title, "Budget");
    EXPECT_EQ(storedOf(own.uid)->organizer.email, user.address);
}

TEST_F(InviteCardDovecot, CancellationsAndPlainEventsOfferWhatFits) {
    const std::string cancelled =
        calendar("CANCEL", "gone-1@example.test", organizer.address, {{user.address}}, "Offsite");
    open(
        {mailWith(organizer.address, user.address, "Never", "CANCEL",
                  calendar("CANCEL", "never-1@example.test", organizer.address, {{user.address}}, "Lunch")),
         mailWith(organizer.address, user.address, "Invite", "REQUEST",
                  calendar("REQUEST", "gone-1@example.test", organizer.address, {{user.address}}, "Offsite")),
         mailWith(organizer.address, user.address, "Cancel", "CANCEL", cancelled),
         mailWith(organizer.address, user.address, "Publish", "",
                  calendar("", "pub-1@example.test", organizer.address, {}, "Open day"))});

    show(1);
    EXPECT_TRUE(paints(u"This was never on your calendar."));
    keep("invite_cancel_never");

    // Added without an answer, then cancelled by its organizer (message 3); an object without METHOD is a
    // plain event (message 4). Each card offers its answer and says what it did.
    show(2);
    painted();
    app->answerInvite(app->paneReader, 0);
    const struct {
        uint64_t uid;
        const char *picture, *answeredPicture;
        const char16_t* card;
        int answer;
        const char16_t *toast, *after;
        const char* cancelled;  // the event marked cancelled on the calendar, if any
    } cases[] = {
        {3, "invite_cancel", "invite_cancel_removed", u"Cancelled event", 4, u"Removed from your calendar",
         u"Not on your calendar any more.", "gone-1@example.test"},
        {4, "invite_publish", "invite_publish_added", u"Event", 0, u"Added to your calendar",
         u"On your calendar", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        show(c.uid);
        const std::u16string offered = painted();
        keep(c.picture);
        EXPECT_NE(offered.find(c.card), std::u16string::npos);
        ASSERT_NE(hotOf(kHotInviteAnswer, c.answer), nullptr);
        app->answerInvite(app->paneReader, c.answer);
        EXPECT_EQ(app->toastText, c.toast);
        if (c.cancelled) {
            EXPECT_EQ(storedOf(c.cancelled)->status, "cancelled");
        }
        EXPECT_TRUE(paints(c.after));
        keep(c.answeredPicture);
    }
}

}  // namespace
}  // namespace kivo
