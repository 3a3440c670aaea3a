// Compose windows the main window opens from a message or a link: reply, reply to all, forward, a draft
// edited again, a "mailto:" link and a message to a person.

#include <exception>

#include "app/app.h"
#include "app/compose_builders.h"
#include "app/with_message.h"
#include "format/mailto.h"
#include "ui/dates.h"
#include "ui/wide_text.h"

namespace kivo {

// Gathers what replyInit can't look up itself: the mailbox's own address, whether the folder has
// the Sent role, and the date as text.
void App::composeReply(const Message& message, int64_t accountId, const std::string& folder,
                       const std::string& mode) {
    const AccountEntry* e = findAccount(accountId);
    // A mailbox no longer in the list gives an empty own address, and the compose window still
    // opens.
    const std::string own = e ? e->account.email : std::string();
    const bool inSent = folderRole(accountId, folder) == "sent";
    openCompose(replyInit(message, accountId, folder, mode, own, inSent, toUtf8(longDate(message.date))));
}

void App::editDraft(const Message& message, int64_t accountId, const std::string& folder) {
    openCompose(draftInit(message, accountId, folder));
}

void App::composeMailto(const std::string& link) {
    MailtoLink parsed;
    try {
        // parseMailto throws on a link it can't read; the reason is shown as a toast and no window
        // opens.
        parsed = parseMailto(link);
    } catch (const std::exception& e) {
        toast(toWide(e.what()), true);
        return;
    }
    openCompose(mailtoInit(parsed, curAccount));
}

// Takes the mailto path with just the recipients filled in, so subject and body start empty.
void App::composeTo(const std::string& recipients) {
    MailtoLink link;
    link.to = recipients;
    openCompose(mailtoInit(link, curAccount));
}

void App::replyToSelected(const std::string& mode) {
    if (curUid == 0 || curAccount == 0) return;
    // Copies, because the callback below captures them by value: the reply stays tied to this
    // mailbox and folder even if the selection moves first.
    const int64_t account = curAccount;
    const std::string folder = curFolder;
    // UIDs are unique just within one folder, so the pane's message is offered only when both
    // mailbox and folder match.
    const bool paneHolds = paneReader.accountId == account && paneReader.folder == folder;
    withMessage(*this, account, folder, curUid, paneHolds ? paneReader.message.get() : nullptr,
                [this, account, folder, mode](const Message& m) { composeReply(m, account, folder, mode); });
}

}  // namespace kivo
