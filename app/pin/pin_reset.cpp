/*
 * Once the user confirms, asks the server to unlink this PC, strips the mailboxes, forgets the
 * link and finally clears the PIN. The order matters: the link has to be read before it is
 * forgotten. The PIN goes last, so an exception from an earlier store step leaves it in force.
 */
#include "app/pin/pin_reset.h"

#include <exception>

#include "app/pin/pin_lock.h"
#include "core/json.h"
#include "net/server_link.h"
#include "platform/message_box.h"
#include "store/store.h"

namespace kivo {

namespace {

constexpr int kUnlinkTimeoutSec = 10;

}  // namespace

void resetPin(Store& store) {
    MessageBoxRequest ask;
    ask.caption = "Kivo";
    ask.text =
        "Reset the Kivo PIN?\n\n"
        "So a reset can't be used to get into your mail, it also removes:\n"
        "  \u2022 the saved mailbox passwords (you'll type them again in Settings)\n"
        "  \u2022 the link to your Kivo server and its mailboxes (link again with your web PIN)\n\n"
        "Mail already on this PC stays. You'll choose a new PIN next time Kivo opens.";
    ask.icon = BoxIcon::question;
    ask.buttons = BoxButtons::okCancel;
    ask.defaultAnswer = BoxAnswer::cancel;
    if (messageBox(ask) != BoxAnswer::ok) return;

    if (std::optional<ServerLink> link = loadServerLink(store)) {
        // Whatever the server answers, this PC no longer counts as linked afterwards.
        try {
            link->call("device_unlink", Json::object(), kUnlinkTimeoutSec);
        } catch (const std::exception&) {
        }
    }
    // Mailboxes of kind "server" go with the link; the others stay set up and lose only their
    // password.
    for (const Account& account : store.accounts()) {
        if (account.kind == "server")
            store.deleteAccount(account.id);
        else
            store.setPassword(account.id, "");
    }
    forgetServerLink(store);
    // Also zeroes the failure count, which ends a lockout, and the time of last use.
    PinLock(store).clear();

    MessageBoxRequest done;
    done.caption = "Kivo";
    done.text = "PIN cleared. Open Kivo to choose a new one, then re-enter your mailbox passwords.";
    done.icon = BoxIcon::information;
    messageBox(done);
}

}  // namespace kivo
