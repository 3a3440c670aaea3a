// A meeting made from a message: the event editor opens on a new event at the next full hour, named by the
// subject without its reply and forward prefixes, with the people of the conversation invited from the
// message's mailbox and a link back to the message. Nothing is stored until the user saves.

#include "views/events/meeting_from_mail.h"

#include <algorithm>

#include "app/app.h"
#include "calendar/cal_env.h"
#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "core/text.h"
#include "views/notes/note_mail.h"

namespace kivo {

namespace {

bool automatic(const std::string& email) {
    for (const char* marker : {"noreply", "no-reply", "donotreply"})
        if (email.find(marker) != std::string::npos) return true;
    return false;
}

}  // namespace

std::vector<Attendee> meetingInvitees(const Message& m, const std::vector<std::string>& own) {
    std::vector<Attendee> people;
    auto addInvitees = [&](const std::vector<Address>& list) {
        for (const Address& a : list) {
            const std::string email = lower(trim(a.email));
            if (email.empty() || automatic(email)) continue;
            if (std::find(own.begin(), own.end(), email) != own.end()) continue;
            if (std::any_of(people.begin(), people.end(),
                            [&](const Attendee& p) { return p.email == email; }))
                continue;
            Attendee person;
            person.email = email;
            person.name = a.name;
            people.push_back(std::move(person));
        }
    };
    addInvitees(m.replyTo.empty() ? m.from : m.replyTo);
    addInvitees(m.from);
    addInvitees(m.to);
    addInvitees(m.cc);
    return people;
}

std::string meetingTitle(const std::string& subject) {
    // A view steps over the prefixes: a subject of thousands of "Re:" costs one pass, not a copy per prefix.
    std::string_view title = subject;
    for (;;) {
        const std::string head = lower(title.substr(0, 5));
        size_t cut = 0;
        for (const char* prefix : {"re:", "fw:", "fwd:", "aw:"})
            if (head.rfind(prefix, 0) == 0) cut = std::string(prefix).size();
        if (cut == 0) break;
        title = trimView(title.substr(cut));
    }
    return mailTitle(std::string(title));
}

void App::meetingFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message& m) {
    meetingFromMail(id, folder, uid, &m);
}

void App::meetingFromMail(int64_t id, const std::string& folder, uint64_t uid, const Message* message) {
    withMailMessage(id, folder, uid, message, [this, id, folder, uid](const Message& m) {
        std::vector<std::string> own;
        for (const AccountEntry& entry : accounts) own.push_back(lower(entry.account.email));
        const CivilTime now = localDateTime(calendarNow());
        CalEvent e;
        e.title = meetingTitle(m.subject);
        e.start = makeLocalTime(now.year, now.month, now.day, now.hour + 1, 0, 0);
        e.end = e.start + 3600;
        e.alarms = defaultAlarms(db);
        e.attendees = meetingInvitees(m, own);
        e.mail = mailReferenceJson(*this, id, folder, uid, m);
        editor.event = e;
        editor.isNew = true;
        editor.occurrenceMode = false;
        editor.occurrence = 0;
        openEventEditor("", 0, false);
        editor.sender = id;
        // Opened from a menu: the next character typed belongs to the title.
        swallowChar = false;
    });
}

}  // namespace kivo
