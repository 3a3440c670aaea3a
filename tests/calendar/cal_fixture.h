#pragma once
// A store with the user's mailboxes and calendar contexts over it: one that only records what mail is owed
// (as the views' are) and one whose mailer keeps every mail it is handed, or fails as a test asks.

#include <functional>
#include <string>
#include <vector>

#include "calendar/cal_env.h"
#include "core/error.h"
#include "core/text.h"
#include "format/calendar_text.h"
#include "format/encoded_words.h"
#include "format/message_content.h"
#include "format/mime_part.h"
#include "net/mime_writer.h"
#include "tests/store/store_fixture.h"

namespace kivo::test {

struct SentMail {
    int64_t from = 0;  // the mailbox's id
    std::string raw;
    std::vector<std::string> to;  // the envelope

    bool has(const std::string& text) const { return raw.find(text) != std::string::npos; }
    // Read back with the MIME reader: the subject, the plain text, the calendar object.
    std::string subject() const { return decodeHeader(parseMime(raw).header("Subject")); }
    std::string text() const { return replaceAll(extractContent(parseMime(raw)).text, "\r\n", "\n"); }
    std::string ics() const { return findCalendarText(parseMime(raw)); }
};

class CalTest : public StoreTest {
protected:
    static constexpr int64_t kPc = 77;
    static constexpr int64_t kStart = 1717232400;  // Saturday, June 1, 2024 09:00 UTC

    CalTest() {
        Account a;
        a.label = "Home";
        a.name = "Alice Example";
        a.email = "Alice@Example.test";
        a.smtpHost = "127.0.0.1";
        alice = store->saveAccount(a);
        Account s;
        s.label = "Team";
        s.email = "team@example.test";
        s.kind = "server";
        s.remoteId = 9;
        teamId = store->saveAccount(s);
    }

    // A context without mail, as the views build.
    CalEnv quiet() const {
        CalEnv env;
        env.store = store.get();
        env.pcId = kPc;
        env.accounts = store->accounts();
        env.zone = "UTC";
        return env;
    }

    // A context whose mailer records each mail, or raises what `refuse` returns for it (nothing: sent).
    CalEnv mailing() {
        CalEnv env = quiet();
        env.noMail = false;
        env.mailer = [this](const Account& from, const BuiltMessage& message,
                            const std::vector<std::string>& to) {
            if (refuse) refuse(to, message.raw);
            sent.push_back({from.id, message.raw, to});
        };
        return env;
    }

    static Attendee person(const std::string& email, const std::string& name = "",
                           const std::string& partstat = "needs-action") {
        Attendee a;
        a.email = email;
        a.name = name;
        a.partstat = partstat;
        return a;
    }

    // An hour-long meeting from kStart in Alice's mailbox with Bob and Carol.
    CalEvent meeting() const {
        CalEvent e;
        e.title = "Planning";
        e.start = kStart;
        e.end = kStart + 3600;
        e.tz = "UTC";
        e.acct = alice;
        e.pc = kPc;
        e.attendees = {person("bob@example.test", "Bob", "accepted"),
                       person("carol@example.test", "Carol", "accepted")};
        return e;
    }

    CalEvent stored(const std::string& sid) { return store->event(sid).value_or(CalEvent{}); }

    int64_t alice = 0;
    int64_t teamId = 0;
    std::vector<SentMail> sent;
    std::function<void(const std::vector<std::string>& to, const std::string& raw)> refuse;
};

}  // namespace kivo::test
