/*
 * Sends the mails that an event's stored instruction still owes. sendItipMail loads the event,
 * cleans its attendees and works through the steps from the front; each known step builds an
 * iCalendar object and a plain text, which CalEnv::sendMail hands to the mailer. After each
 * finished step the remaining instruction is written back to the store, so a later call resumes
 * where this one stopped. A step that can never succeed is dropped, while other failures end the
 * run and leave the step in place.
 */
#include "calendar/itip_mail.h"

#include <climits>
#include <optional>

#include "calendar/date_text.h"
#include "calendar/ics_writer.h"
#include "calendar/item_cleanup.h"
#include "calendar/mail_instruction.h"
#include "calendar/recurrence.h"
#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "net/mime_writer.h"
#include "net/recipients.h"
#include "store/event_columns.h"
#include "store/store.h"

namespace kivo {

namespace {

// A step that can never go out as it stands: retrying cannot help.
class UnsendableStep : public Error {
public:
    using Error::Error;
};

std::string titleOf(const CalEvent& item) {
    return item.title.empty() ? "(no title)" : item.title;
}

std::string personName(const Attendee& a) {
    return a.name.empty() ? a.email : a.name;
}

// The "Repeats", "Where" and "Organizer" lines and the notes appear only when the event has them.
// "Invited" needs no such test, because sendRequest has already returned for an empty list.
std::string invitationText(const CalEvent& item, const std::string& when) {
    std::string text = "When: " + when + "\n";
    if (!item.rrule.empty()) text += "Repeats: " + describeRrule(item.rrule) + "\n";
    if (!item.location.empty()) text += "Where: " + item.location + "\n";
    if (!item.organizer.email.empty()) text += "Organizer: " + personName(item.organizer) + "\n";
    std::vector<std::string> invited;
    for (const Attendee& a : item.attendees) invited.push_back(personName(a));
    text += "Invited: " + join(invited, ", ") + "\n";
    if (!item.notes.empty()) text += "\n" + item.notes + "\n";
    return text + "\nSent from Kivo.";
}

// The word of a reply's subject, and the verb of its text.
std::string replyWord(const std::string& answer) {
    if (answer == "accepted") return "Accepted";
    if (answer == "tentative") return "Tentative";
    if (answer == "declined") return "Declined";
    return "Reply";
}

void sendRequest(const CalEnv& env, const Account& mailbox, const CalEvent& item) {
    // A normal return counts as sent, so the caller drops the step instead of trying it again on
    // every pass.
    if (item.attendees.empty()) return;
    const std::string ics = buildItip(*env.store, item, "REQUEST", nullptr, 0);
    // The sequence number picks the wording: 0 gives "Invitation: ", 1 or more gives "Updated
    // invitation: ".
    const std::string subject = (item.seq > 0 ? "Updated invitation: " : "Invitation: ") + titleOf(item);
    const std::string when = eventTimeText(item.start, item.end, item.allDay, env.zone);
    env.sendMail(mailbox, item.attendees, subject, invitationText(item, when), "REQUEST", ics);
}

// The user's entry a reply speaks for: the mailbox's own when it is on the list, else the first of another
// of the user's addresses (an invitation to another mailbox that reached this one, forwarded), else the
// mailbox's address. The organizer knows the user only by the address it invited.
Attendee replyingEntry(const CalEnv& env, const Account& mailbox, const CalEvent& item) {
    // Lower-cased to match the attendee addresses, which sendItipMail has already put through
    // cleanAttendees; the match below is exact.
    const std::string me = lower(mailbox.email);
    const Attendee* found = nullptr;
    for (const Attendee& a : item.attendees)
        if (a.email == me) found = &a;
    for (size_t i = 0; !found && i < item.attendees.size(); ++i)
        if (env.isMyAddress(item.attendees[i].email)) found = &item.attendees[i];
    // Returned as a copy, because sendReply overwrites the answer and the RSVP flag without
    // touching the event's own list.
    if (found) return *found;
    Attendee mine;
    mine.email = me;
    mine.name = mailbox.name;
    return mine;
}

void sendReply(const CalEnv& env, const Account& itemMailbox, const CalEvent& item, const std::string& answer,
               const std::string& comment) {
    Attendee organizer = item.organizer;
    organizer.email = cleanAddress(organizer.email);
    // Returning instead of throwing lets the step be removed; an error here would have the reply
    // tried again on each pass.
    if (organizer.email.empty()) return;  // nobody to answer
    Attendee mine = replyingEntry(env, itemMailbox, item);
    mine.partstat = answer;
    mine.rsvp = false;
    // From the mailbox of the address answered, when this PC sends that mailbox's mail.
    const Account* own = env.accountWithAddress(mine.email);
    // An account of kind "server" is not used as the sender, so the reply then goes out from the
    // event's own mailbox, still speaking for the address that was invited.
    const Account& mailbox = own && own->kind != "server" ? *own : itemMailbox;

    // No rule, exception dates or zone are filled in, so writeVevent writes timed events in UTC.
    // The UID, the occurrence start and the sequence number are copied unchanged, as they tell the
    // organizer's calendar which event and which state of it is being answered.
    IcsEvent reply;
    reply.uid = item.uid;
    reply.rid = item.rid;
    reply.seq = item.seq;
    reply.summary = item.title;
    reply.start = item.start;
    reply.end = item.end;
    reply.allDay = item.allDay;
    reply.description = comment;
    reply.organizer = organizer;
    // Only the person answering is listed; the other attendees' answers are not this user's to
    // report.
    reply.attendees = {mine};
    const std::string ics = wrapVcalendar("REPLY", {writeVevent(reply, "REPLY")});

    const std::string word = replyWord(answer);
    const std::string verb = word == "Tentative" ? "tentatively accepted" : lower(word);
    std::string text =
        (mailbox.name.empty() ? mailbox.email : mailbox.name) + " " + verb + " this invitation.";
    if (!comment.empty()) text += "\n\n" + comment;
    text += "\n\nWhen: " + eventTimeText(item.start, item.end, item.allDay, env.zone) + "\n";
    env.sendMail(mailbox, {organizer}, word + ": " + titleOf(item), text, "REPLY", ics);
}

// The start of the cancelled occurrence: a whole decimal number above 0, never anything else (an unreadable
// one must not become a cancellation of the whole series).
int64_t occurrenceOf(const std::string& argument) {
    uint64_t rid = 0;
    // The upper bound keeps the cast from turning negative. buildItip treats a start as a single
    // occurrence only when it is above 0, so both 0 and a negative value would describe the whole
    // series.
    if (!parseUint(argument, rid) || rid == 0 || rid > uint64_t(INT64_MAX))
        throw UnsendableStep("The cancelled occurrence can't be read (\"" + argument + "\")");
    return int64_t(rid);
}

// What `argument` holds depends on the step: a JSON attendee list for "cancel-removed", the
// occurrence's start in seconds for "cancel-one", the user's comment for a reply. "request" and
// "cancel" ignore it. An unknown step returns normally and is therefore removed like one that was
// sent.
void sendStep(const CalEnv& env, const Account& mailbox, const CalEvent& item, const std::string& step,
              const std::string& argument) {
    if (step == "request") {
        sendRequest(env, mailbox, item);
    } else if (step == "cancel") {
        env.sendCancel(mailbox, item, item.attendees, 0);
    } else if (step == "cancel-removed") {
        std::vector<Attendee> removed;
        try {
            removed = attendeesFromJson(Json::parse(argument));
        } catch (const Error& e) {
            // The same stored text would fail to parse on every pass, so the error is turned into
            // one that drops the step and lets those after it go out.
            throw UnsendableStep(e.what());
        }
        env.sendCancel(mailbox, item, removed, 0);
    } else if (step == "cancel-one") {
        env.sendCancel(mailbox, item, item.attendees, occurrenceOf(argument));
    } else if (step.starts_with("reply-")) {
        // The prefix "reply-" is 6 characters long, so "reply-accepted" passes on "accepted".
        sendReply(env, mailbox, item, step.substr(6), argument);
    }
    // Any other step asks for nothing this program knows.
}

// The status is left for buildItip to set, since it depends on the method.
IcsEvent icsOf(const CalEvent& item) {
    IcsEvent e;
    e.uid = item.uid;
    e.rid = item.rid;
    e.seq = item.seq;
    e.summary = item.title;
    e.location = item.location;
    e.description = item.notes;
    e.start = item.start;
    e.end = item.end;
    e.allDay = item.allDay;
    e.tz = item.tz;
    e.rrule = item.rrule;
    e.exdates = item.exdates;
    e.organizer = item.organizer;
    e.attendees = cleanAttendees(item.attendees);
    e.alarms = item.alarms;
    return e;
}

}  // namespace

// With `recipients` null the event's own attendees are listed. With `rid` above 0 the object
// describes just that occurrence; with 0 it describes the item as stored.
std::string buildItip(Store& store, const CalEvent& item, const std::string& method,
                      const std::vector<Attendee>* recipients, int64_t rid) {
    IcsEvent first = icsOf(item);
    first.status = method == "CANCEL" ? "cancelled" : "confirmed";
    if (recipients) first.attendees = cleanAttendees(*recipients);
    if (rid > 0) {
        first.rid = rid;
        first.start = rid;
        // The occurrence keeps the event's length: an item from 36000 to 41400 with rid 640800
        // ends at 646200. The rule and exception dates are cleared below, as they belong to the
        // series.
        first.end = rid + (item.end - item.start);
        first.rrule.clear();
        first.exdates.clear();
    }
    std::vector<std::string> components = {writeVevent(first, method)};
    // Only a request for the whole series carries its changed occurrences along. A cancellation, a
    // single occurrence, or an item that is itself a changed occurrence stays one component.
    if (method == "REQUEST" && rid == 0 && item.rid == 0) {
        for (const CalEvent& over : store.eventsByUid(item.uid)) {
            // Entries without an occurrence start are skipped; the series is already the first
            // component.
            if (over.rid <= 0) continue;
            IcsEvent e;
            e.uid = over.uid;
            e.rid = over.rid;
            e.summary = over.title;
            e.location = over.location;
            e.description = over.notes;
            e.start = over.start;
            e.end = over.end;
            e.allDay = over.allDay;
            // Sequence number, organizer and attendees come from the series, not from the stored
            // occurrence, so all components of one mail agree on them.
            e.seq = item.seq;
            e.organizer = item.organizer;
            e.attendees = first.attendees;
            components.push_back(writeVevent(e, method));
        }
    }
    return wrapVcalendar(method, components);
}

void CalEnv::sendCancel(const Account& mailbox, const CalEvent& item, const std::vector<Attendee>& recipients,
                        int64_t rid) const {
    if (recipients.empty()) return;
    // Worked out the same way as in buildItip, so the time in the text matches the one in the
    // attached object.
    const int64_t start = rid ? rid : item.start;
    const int64_t end = rid ? rid + (item.end - item.start) : item.end;
    const std::string ics = buildItip(*store, item, "CANCEL", &recipients, rid);
    sendMail(mailbox, recipients, "Cancelled: " + titleOf(item),
             "This event has been cancelled.\n\nWhen: " + eventTimeText(start, end, item.allDay, zone) + "\n",
             "CANCEL", ics);
}

void CalEnv::sendMail(const Account& mailbox, const std::vector<Attendee>& recipients,
                      const std::string& subject, const std::string& text, const std::string& method,
                      const std::string& ics) const {
    // This is not an UnsendableStep, so sendItipMail keeps the step and tries it again later.
    if (!mailer) throw Error("Sending isn't available here");
    const std::vector<Attendee> people = cleanAttendees(recipients);
    if (people.empty()) return;
    OutgoingMessage message;
    message.fromName = mailbox.name;
    message.fromEmail = mailbox.email;
    std::vector<std::string> envelope;
    // One message goes to everybody, so the visible recipients and the envelope are filled from
    // the same cleaned list and cannot differ.
    for (const Attendee& a : people) {
        checkAddress(a.email);
        message.to.push_back({a.name, a.email});
        envelope.push_back(a.email);
    }
    checkAddress(mailbox.email);
    message.subject = subject;
    message.text = text;
    message.inviteMethod = method;
    message.inviteIcs = ics;
    mailer(mailbox, buildMessage(message), envelope);
}

std::string sendItipMail(const CalEnv& env, const std::string& sid) {
    int unlimited = INT32_MAX;
    return sendItipMail(env, sid, unlimited);
}

// `mailsLeft` is lowered for every step tried, including those that fail or send nothing, so a
// caller can share one allowance between several events. With 2 left and three steps owed, the
// third stays stored. The result is the first failure's notice, or empty when nothing failed or
// nothing was owed.
std::string sendItipMail(const CalEnv& env, const std::string& sid, int& mailsLeft) {
    if (env.noMail || !env.store) return {};
    std::optional<CalEvent> item = env.store->event(sid);
    if (!item || item->itip.empty() || !env.isLocalAccount(*item)) return {};
    // Items that came from elsewhere may hold anything: every mail, text and object names only people
    // with a usable address, each once.
    item->attendees = cleanAttendees(item->attendees);
    const Account* mailbox = env.accountOf(*item);
    if (!mailbox) return {};

    // Taken from the instruction before the loop, which removes steps as it goes.
    const std::string who = item->itip.starts_with("reply-") ? "the organizer" : "the people invited";
    MailInstruction todo = MailInstruction::parse(item->itip);
    std::string stored = item->itip;
    std::string notice;
    while (!todo.steps.empty() && mailsLeft > 0) {
        --mailsLeft;
        bool sent = true, forGood = false;
        std::string failure;
        try {
            sendStep(env, *mailbox, *item, todo.steps.front(), todo.argument);
        } catch (const SmtpError& e) {
            sent = false;
            // A refusal is final and the step is given up; other SMTP errors leave it to be tried
            // again.
            forGood = e.refused;
            failure = e.what();
        } catch (const UnsendableStep& e) {
            sent = false;
            forGood = true;
            failure = e.what();
        } catch (const std::exception& e) {
            sent = false;
            failure = e.what();
        } catch (...) {
            sent = false;
            failure = "Unexpected error";
        }
        // Only the first failure is reported, even when later steps fail too.
        if (!sent && notice.empty())
            notice = "Saved, but the email to " + who + " could not be sent: " + failure;
        if (!sent && !forGood) break;  // tried again next pass, with every step after it
        todo.steps.erase(todo.steps.begin());
        // Saved after each step rather than once at the end, so an interruption can repeat at most
        // the step in hand and not mails sent before it.
        const std::string rest = todo.text();
        // A save made meanwhile that gave the item a new instruction wins: it says what is owed now.
        if (!env.store->replaceEventItip(sid, stored, rest)) break;
        // The next replacement must expect the text just written, or it would take this function's
        // own change for someone else's save and stop.
        stored = rest;
    }
    return notice;
}

}  // namespace kivo
