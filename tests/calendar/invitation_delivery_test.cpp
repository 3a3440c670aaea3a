// Invitation mail through a real Postfix that delivers into Dovecot: what each attendee finds (read by
// Python's email package, the calendar part checked by libical's iTIP restrictions), and what a failed
// or refused step leaves owed. One program, one pair of servers.

#include <arpa/inet.h>
#include <dirent.h>
#include <libical/ical.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calendar/cal_save.h"
#include "calendar/itip_mail.h"
#include "calendar/received_invitations.h"
#include "calendar/smtp_send_raw.h"
#include "core/text.h"
#include "net/mime_writer.h"
#include "store/event_columns.h"
#include "tests/calendar/cal_fixture.h"
#include "tests/net/python_mime_reader.h"
#include "tests/peers/mail_peers.h"
#include "tests/support/error_text.h"
#include "tests/support/loopback.h"
#include "tests/support/read_file.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using nlohmann::json;
using test::MailPeers;
using test::MailUser;

// Every message in the user's inbox, as files.
std::vector<std::string> inboxFiles(const MailUser& user) {
    std::vector<std::string> files;
    const std::string maildir = MailPeers::shared().dir() + "/mail/" + user.name + "/Maildir";
    for (const char* sub : {"/new", "/cur"}) {
        if (DIR* d = opendir((maildir + sub).c_str())) {
            while (dirent* entry = readdir(d))
                if (entry->d_name[0] != '.') files.push_back(maildir + sub + "/" + entry->d_name);
            closedir(d);
        }
    }
    return files;
}

// The user's copies of the message with this Message-ID.
std::vector<std::string> copiesOf(const MailUser& user, const std::string& messageId) {
    std::vector<std::string> found;
    for (const std::string& file : inboxFiles(user))
        if (test::readFile(file).find("Message-ID: " + messageId) != std::string::npos) found.push_back(file);
    return found;
}

// The one copy, once Postfix has handed it over.
std::string deliveredTo(const MailUser& user, const std::string& messageId) {
    std::vector<std::string> found;
    test::waitUntil(
        20000, [&] { return !(found = copiesOf(user, messageId)).empty(); }, 50);
    return found.size() == 1 ? found[0] : std::string();
}

std::string fromHex(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

class InvitationDelivery : public test::CalTest {
protected:
    static void SetUpTestSuite() {
        setenv("SSL_CERT_FILE", MailPeers::shared().caFile().c_str(), 1);  // before the first connection
    }

    InvitationDelivery() {
        const MailUser& a = MailPeers::alice();
        Account mailbox = *store->account(alice);
        mailbox.email = a.address;
        mailbox.name = "Alice Example";
        mailbox.smtpHost = MailPeers::shared().submissions().host;
        mailbox.smtpPort = MailPeers::shared().submissions().port;
        mailbox.smtpSecurity = kSecuritySsl;
        mailbox.username = a.name;
        mailbox.password = a.password;
        store->saveAccount(mailbox);
    }

    // The context the synchronisation thread builds, whose mailer is this PC's SMTP sender; the Message-ID
    // of each mail handed to it is noted, and the mail to `offline` goes to a port where nothing listens.
    CalEnv sending() {
        CalEnv env = quiet();
        env.noMail = false;
        env.mailer = [this](const Account& from, const BuiltMessage& message,
                            const std::vector<std::string>& to) {
            Account account = from;
            if (!offline.empty() && to == std::vector<std::string>{offline}) account.smtpPort = closedPort;
            ids.push_back(message.messageId);
            senders.push_back(from.id);
            smtpSendRaw(*store, account, message, to);
        };
        return env;
    }

    CalEvent meetingWith(const std::vector<std::string>& emails) {
        CalEvent e = meeting();
        e.attendees.clear();
        for (const std::string& email : emails) e.attendees.push_back(person(email));
        return e;
    }

    std::vector<std::string> ids;  // Message-IDs of the mails handed to the sender, in order
    std::vector<int64_t> senders;  // the mailbox each went from
    std::string offline;
    // A port held bound but not listening: connections are refused, and nobody else can take it.
    struct ClosedPort {
        ClosedPort() {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        ~ClosedPort() { close(sock); }
        int sock = socket(AF_INET, SOCK_STREAM, 0);
    } held;
    const int closedPort = test::boundPort(held.sock);
};

// What Python's email package and libical see in a delivered copy.
struct Seen {
    json mail;
    std::string text;
    std::string ics;
};

Seen readDelivered(const std::string& file) {
    Seen seen;
    const json all = test::readWithPython({file});
    if (!all.is_array()) {
        ADD_FAILURE() << all.dump().substr(0, 500);
        return seen;
    }
    seen.mail = all[0];
    for (const json& part : seen.mail["parts"]) {
        const std::string body = fromHex(part["payload_hex"].get<std::string>());
        if (part["type"] == "text/plain") seen.text = replaceAll(body, "\r\n", "\n");
        if (part["type"] == "text/calendar") seen.ics = body;
        if (part["type"] == "application/ics") {
            EXPECT_EQ(part["filename"], "invite.ics");
            EXPECT_EQ(body, seen.ics);  // the attachment is the same object
        }
    }
    return seen;
}

// libical reads the object, finds no error and accepts it under the iTIP restrictions of its method;
// the number of VEVENTs.
int checkWithLibical(const std::string& ics, const std::string& method) {
    icalcomponent* cal = icalparser_parse_string(ics.c_str());
    if (!cal) {
        ADD_FAILURE() << "libical read nothing:\n" << ics;
        return 0;
    }
    EXPECT_EQ(icalcomponent_get_method(cal), icalproperty_string_to_method(method.c_str()));
    EXPECT_EQ(icalcomponent_count_errors(cal), 0) << ics;
    EXPECT_EQ(icalrestriction_check(cal), 1) << method << "\n" << ics;
    EXPECT_EQ(icalcomponent_count_errors(cal), 0) << icalcomponent_as_ical_string(cal);
    const int events = icalcomponent_count_components(cal, ICAL_VEVENT_COMPONENT);
    icalcomponent_free(cal);
    return events;
}

TEST_F(InvitationDelivery, InvitationsCancellationsAndRepliesArriveAsTheyWereMade) {
    const MailUser &bob = MailPeers::bob(), &carol = MailPeers::carol();
    CalEvent series = meetingWith({bob.address, carol.address});
    series.attendees[0].name = "Bob Dupr\xc3\xa9";
    series.title = "Planning \xe2\x80\x94 Q3";
    series.location = "Room 2";
    series.notes = "Agenda:\n. numbers\n.. staffing";
    series.rrule = "FREQ=WEEKLY;COUNT=4";
    series = saveCalEvent(quiet(), series, true).event;
    for (int week : {1, 2}) {
        CalEvent change;
        change.title = "Planning (week " + std::to_string(week + 1) + ")";
        change.start = kStart + week * 7 * 86400 + 3600;
        saveOccurrence(quiet(), series.sid, kStart + week * 7 * 86400, change, true);
    }
    deleteCalEvent(quiet(), series.sid, kStart + 3 * 7 * 86400,
                   true);  // owes an invitation still: it goes with it
    EXPECT_EQ(sending().sendPendingMail(nullptr), 1);
    ASSERT_EQ(ids.size(), 1u);

    // Now the last week is cancelled on its own.
    CalEvent change;
    change.start = kStart + 3 * 7 * 86400;
    deleteCalEvent(quiet(), series.sid, kStart + 7 * 86400, true);
    EXPECT_EQ(sending().sendPendingMail(nullptr), 1);
    ASSERT_EQ(ids.size(), 2u);

    // Carol's answer to an invitation of her own, from Alice's mailbox.
    CalEvent hers = meetingWith({MailPeers::alice().address});
    hers.organizer = person(carol.address, "Carol");
    hers.uid = "carols-party@example.test";
    store->saveEvent(hers);
    answerInvitation(quiet(), hers.sid, "tentative", "Maybe late");
    EXPECT_EQ(sending().sendPendingMail(nullptr), 1);
    ASSERT_EQ(ids.size(), 3u);

    struct Expected {
        const MailUser* user;
        std::string id, method, subject;
        int events;
    } expected[] = {
        {&bob, ids[0], "REQUEST", "Updated invitation: Planning \xe2\x80\x94 Q3", 3},
        {&carol, ids[0], "REQUEST", "Updated invitation: Planning \xe2\x80\x94 Q3", 3},
        {&bob, ids[1], "CANCEL", "Cancelled: Planning \xe2\x80\x94 Q3", 1},
        {&carol, ids[2], "REPLY", "Tentative: Planning", 1},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.method + " to " + x.user->name);
        const std::string file = deliveredTo(*x.user, x.id);
        ASSERT_FALSE(file.empty());
        const Seen seen = readDelivered(file);
        const json& h = seen.mail["headers"];
        EXPECT_TRUE(seen.mail["defects"].empty()) << seen.mail["defects"].dump();
        EXPECT_EQ(h["subject"], x.subject);
        EXPECT_EQ(h["from"], json::parse(R"([["Alice Example", "alice@example.test"]])"));
        EXPECT_EQ(seen.mail["tree"],
                  "multipart/mixed(multipart/alternative(text/plain,text/calendar),application/ics)");
        for (const json& part : seen.mail["parts"])
            if (part["type"] == "text/calendar") {
                EXPECT_EQ(part["params"]["method"], x.method);
            }
        EXPECT_EQ(checkWithLibical(seen.ics, x.method), x.events);
        EXPECT_NE(seen.text.find("When: "), std::string::npos) << seen.text;
        if (x.method == "REQUEST") {
            EXPECT_EQ(h["to"],
                      json::parse(R"([["Bob Dupré", "bob@example.test"], ["", "carol@example.test"]])"));
            EXPECT_EQ(seen.text.substr(seen.text.find("\nRepeats")),
                      "\nRepeats: Weekly, 4 times\nWhere: Room 2\nOrganizer: Alice Example\n"
                      "Invited: Bob Dupr\xc3\xa9, carol@example.test\n\nAgenda:\n. numbers\n.. "
                      "staffing\n\nSent from "
                      "Kivo.");
            EXPECT_NE(seen.ics.find("RECURRENCE-ID:20240615T090000Z"), std::string::npos);
            EXPECT_NE(seen.ics.find("EXDATE"), std::string::npos);
        }
        if (x.method == "REPLY") {
            EXPECT_EQ(h["to"], json::parse(R"([["Carol", "carol@example.test"]])"));
            EXPECT_EQ(seen.text.substr(0, seen.text.find("\n\nWhen")),
                      "Alice Example tentatively accepted this invitation.\n\nMaybe late");
            EXPECT_NE(seen.ics.find("PARTSTAT=TENTATIVE"), std::string::npos);
        }
    }
}

// The user name Postfix signed in for the message with this Message-ID, from its log.
std::string submittedBy(const std::string& messageId) {
    std::string log, queueId;
    test::waitUntil(
        20000,
        [&] {
            log = MailPeers::shared().postfixLog();
            const size_t at = log.find(": message-id=" + messageId);
            if (at == std::string::npos) return false;
            const size_t start = log.find_last_of(' ', at) + 1;
            queueId = log.substr(start, at - start);
            return true;
        },
        50);
    const size_t client = queueId.empty() ? std::string::npos : log.find(" " + queueId + ": client=");
    if (client == std::string::npos) return {};
    const std::string line = log.substr(client, log.find('\n', client) - client);
    const size_t user = line.find("sasl_username=");
    return user == std::string::npos ? std::string() : line.substr(user + 14);
}

// An invitation to the user's other address (Carol's mailbox is the user's Work mailbox here) that was
// forwarded into the Home mailbox: the answer names the address Bob invited and is submitted by the Work
// mailbox, so Bob's calendar knows who answered.
TEST_F(InvitationDelivery, AnAnswerGoesAsTheAddressInvitedFromItsOwnMailbox) {
    const MailUser &bob = MailPeers::bob(), &carol = MailPeers::carol();
    Account work = *store->account(alice);
    work.id = 0;
    work.label = "Work";
    work.name = "Alice at work";
    work.email = carol.address;
    work.username = carol.name;
    work.password = carol.password;
    const int64_t workId = store->saveAccount(work);
    const std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
        "UID:forwarded-1@example.test\r\nSEQUENCE:0\r\nDTSTAMP:20240520T080000Z\r\n"
        "DTSTART:20240603T130000Z\r\nDTEND:20240603T140000Z\r\nSUMMARY:Budget\r\n"
        "ORGANIZER;CN=Bob:mailto:" +
        bob.address + "\r\nATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:" + carol.address +
        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const CalEvent taken = takeInvitation(quiet(), *store->account(alice), ics, "accepted", "", true).event;
    EXPECT_EQ(taken.acct, alice);
    EXPECT_EQ(sending().sendPendingMail(nullptr), 1);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(senders, std::vector<int64_t>{workId});

    const std::string file = deliveredTo(bob, ids[0]);
    ASSERT_FALSE(file.empty());
    const Seen seen = readDelivered(file);
    EXPECT_EQ(seen.mail["headers"]["from"], json::parse(R"([["Alice at work", "carol@example.test"]])"));
    EXPECT_EQ(checkWithLibical(seen.ics, "REPLY"), 1);
    const std::string unfolded = replaceAll(seen.ics, "\r\n ", "");
    EXPECT_NE(unfolded.find("PARTSTAT=ACCEPTED:mailto:carol@example.test\r\n"), std::string::npos)
        << seen.ics;
    EXPECT_EQ(unfolded.find(MailPeers::alice().address), std::string::npos) << seen.ics;
    EXPECT_TRUE(seen.text.starts_with("Alice at work accepted this invitation.")) << seen.text;
    EXPECT_EQ(submittedBy(ids[0]), carol.name);
}

TEST_F(InvitationDelivery, AFailedStepLeavesExactlyTheUnsentSteps) {
    const MailUser &bob = MailPeers::bob(), &carol = MailPeers::carol();
    CalEvent e = saveCalEvent(quiet(), meetingWith({bob.address, carol.address}), false).event;
    e.attendees.pop_back();  // Carol is taken off
    e = saveCalEvent(quiet(), e, true).event;
    const std::string removed = attendeesToJson({person(carol.address)});
    ASSERT_EQ(e.itip, "request+cancel-removed|" + removed);

    // Carol's cancellation cannot reach the server for now.
    offline = carol.address;
    Account unreachable = *store->account(alice);
    unreachable.smtpPort = closedPort;
    const std::string why =
        test::errorText([&] { smtpSendRaw(*store, unreachable, BuiltMessage{}, {"x@y.test"}); });
    EXPECT_EQ(sendItipMail(sending(), e.sid),
              "Saved, but the email to the people invited could not be sent: " + why);
    EXPECT_EQ(stored(e.sid).itip, "cancel-removed|" + removed);
    ASSERT_EQ(ids.size(), 2u);  // the invitation, and the cancellation that could not go

    offline.clear();
    EXPECT_EQ(sendItipMail(sending(), e.sid), "");
    EXPECT_EQ(stored(e.sid).itip, "");
    ASSERT_EQ(ids.size(), 3u);  // only the cancellation again
    EXPECT_FALSE(deliveredTo(carol, ids[2]).empty());
    EXPECT_FALSE(deliveredTo(bob, ids[0]).empty());
    EXPECT_TRUE(copiesOf(carol, ids[0]).empty());
    EXPECT_TRUE(copiesOf(carol, ids[1]).empty());
}

TEST_F(InvitationDelivery, OneRefusedAddressNeverResendsTheOthers) {
    const MailUser &bob = MailPeers::bob(), &carol = MailPeers::carol();
    // Postfix knows no such user here: refused at RCPT, for good.
    CalEvent e =
        saveCalEvent(quiet(), meetingWith({bob.address, "nobody@example.test", carol.address}), true).event;
    const std::string notice = sendItipMail(sending(), e.sid);
    EXPECT_TRUE(
        notice.starts_with("Saved, but the email to the people invited could not be sent: SMTP error 550: "))
        << notice;
    EXPECT_NE(notice.find("<nobody@example.test>"), std::string::npos) << notice;
    EXPECT_EQ(stored(e.sid).itip, "");  // retrying could not help
    ASSERT_EQ(ids.size(), 1u);
    MailFailures failures;
    EXPECT_EQ(sending().sendPendingMail(&failures), 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ids.size(), 1u);

    // Bob and Carol have the invitation, once each.
    EXPECT_FALSE(deliveredTo(bob, ids[0]).empty());
    EXPECT_FALSE(deliveredTo(carol, ids[0]).empty());
}

}  // namespace
}  // namespace kivo
