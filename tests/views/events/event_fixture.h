#pragma once
// A headless main window over the seeded calendar in Berlin with one mailbox of this PC, its calendar
// synchronisation stopped (so that the mails saved events owe stay recorded), and message boxes answered by
// the test, which keeps the questions asked.

#include <string>
#include <vector>

#include "calendar/cal_env.h"
#include "calendar/calendar_clock.h"
#include "platform/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/app/offline_mailbox.h"
#include "tests/views/calendar/seeded_calendar.h"

namespace kivo::test {

class EventTest : public AppTest {
protected:
    EventTest() {
        seedCalendar(store());
        mailboxId = store().saveAccount(offlineMailbox("Work", "me@example.test"));
        answer(BoxAnswer::yes);
    }
    ~EventTest() override { setMessageBoxHandler({}); }

    App& unlocked(int width = 1280, int height = 800) {
        App& a = start(width, height);
        a.afterUnlock();
        a.stopCalSync();
        a.closeSheet();
        return a;
    }
    // Every message box is answered with `a`; the texts asked are kept.
    void answer(BoxAnswer a) {
        setMessageBoxHandler([this, a](const MessageBoxRequest& r) {
            asked.push_back(r.text);
            return a;
        });
    }
    // The stored event of that title (the series, not an override).
    CalEvent stored(const std::string& title) {
        for (const CalEvent& e : store().events(true))
            if (e.title == title && e.rid == 0) return e;
        ADD_FAILURE() << "no event " << title;
        return {};
    }
    // A meeting the user organises from the mailbox, with people.
    CalEvent meeting(const std::string& title, std::vector<std::string> people) {
        CalEvent e =
            seededItem(title, makeLocalTime(2026, 10, 20, 14, 0, 0), makeLocalTime(2026, 10, 20, 15, 0, 0));
        e.organizer.email = "me@example.test";
        e.acct = mailboxId;
        e.pc = calendarPcId(store());
        for (const std::string& p : people) {
            Attendee a;
            a.email = p;
            e.attendees.push_back(a);
        }
        store().saveEvent(e);
        return e;
    }

    SeededTime seeded;
    int64_t mailboxId = 0;
    std::vector<std::string> asked;
};

}  // namespace kivo::test
