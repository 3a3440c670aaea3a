#pragma once
// The calendar context handed to every calendar operation, and this PC's two calendar settings: its
// calendar number and the reminder new events get.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/account.h"
#include "core/cal_event.h"

namespace kivo {

class Store;
struct BuiltMessage;

// Sends one prepared message from a mailbox to bare addresses; raises an Error on failure (an SmtpError
// marked `refused` when the server turned the message or a recipient down for good).
using CalMailer =
    std::function<void(const Account& from, const BuiltMessage& message, const std::vector<std::string>& to)>;

// Mails that could not be sent in a pass: the item's sid and the notice for the user.
using MailFailures = std::vector<std::pair<std::string, std::string>>;

struct CalEnv {
    Store* store = nullptr;
    int64_t pcId = 0;               // this PC's calendar number when the context was built
    std::vector<Account> accounts;  // every mailbox, in the store's order
    std::string zone;               // this PC's zone id, the label of times in mails
    CalMailer mailer;               // empty when built without mail
    bool noMail = true;

    // The mailbox an item's (acct, pc) pair names here, or null (another PC's mailbox names none).
    const Account* findAccount(int64_t acct, int64_t pc) const;
    const Account* accountOf(const CalEvent& event) const;
    void assignAccount(CalEvent& event, const Account& account) const;
    bool isLocalAccount(const CalEvent& event) const;

    bool isMyAddress(const std::string& email) const;
    // The first mailbox with this address (any case), or null.
    const Account* accountWithAddress(const std::string& email) const;
    // The organizer is the user: none named, or one of the user's addresses.
    bool organizedByMe(const CalEvent& event) const;

    // Invitation mail (calendar/itip_mail.cpp). One cancellation (nothing when `recipients` is empty); the
    // occurrence's when `rid` is above 0.
    void sendCancel(const Account& mailbox, const CalEvent& item, const std::vector<Attendee>& recipients,
                    int64_t rid) const;
    // Builds one calendar mail from the mailbox to the recipients (after the attendee clean-up; nothing
    // when none is left) and hands it to the mailer. Raises Error "Sending isn't available here" without
    // one, and whatever building or sending raises.
    void sendMail(const Account& mailbox, const std::vector<Attendee>& recipients, const std::string& subject,
                  const std::string& text, const std::string& method, const std::string& ics) const;

    // A cancellation that came by mail from `sender` (calendar/received_invitations.cpp): the number of its
    // events that matched one the sender organizes here and names as its ORGANIZER.
    int applyCancel(const std::string& ics, const std::string& sender) const;

    // Calendar synchronisation (calendar/cal_sync.cpp): the server changes that altered the calendar.
    // Raises the server call's LinkError and the store's Error; mails that fail go to `failures`.
    int syncCalendar(MailFailures* failures) const;
    // Sends what items of this PC's mailboxes still owe (at most kMailsPerPass mails); the number of
    // items whose instruction went out without a failure.
    int sendPendingMail(MailFailures* failures) const;
};

// The context of one calendar operation or worker: every mailbox as stored now, this PC's zone and calendar
// number, and with mail a mailer that sends over the mailbox's SMTP server (smtpSendRaw). Only the
// calendar synchronisation thread asks for one with mail; the views' contexts only record what is owed.
// Installs the zone resolver first.
CalEnv makeCalEnv(Store& store, bool withMail);

// "cal.pc", made (1..2147483646) and stored on first use.
int64_t calendarPcId(Store& store);
// "cal.defaultAlarm" (default 15 minutes); a negative value means no reminder.
std::vector<int32_t> defaultAlarms(Store& store);

}  // namespace kivo
