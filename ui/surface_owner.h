#pragma once
// What every window asks of the program's main window: the current theme, the store (window placements
// live in its settings), the activity clock of the PIN lock, the keyboard-shortcut page and the end of a
// child window. The main window implements it; tests bring their own.

#include <cstdint>
#include <string>

#include "ui/canvas.h"
#include "ui/theme.h"

namespace kivo {

class Store;
class Surface;
struct Message;
struct ReaderState;

class SurfaceOwner {
public:
    virtual ~SurfaceOwner() = default;

    virtual const Theme& currentTheme() const = 0;

    // The process's store; none before it is open (nothing is then saved or restored).
    virtual Store* store() = 0;

    // The user did something (a key or a press): the PIN lock's idle time starts again.
    virtual void noteActivity() {}
    // F1 in any window.
    virtual void showShortcuts() {}
    // A child window is being destroyed (called from its onDestroy): its owner lets it go once its message
    // handling has returned.
    virtual void windowClosed(Surface* window) {}

    // What a reader (reading pane or message window) asks of the program. The main window answers with
    // its own operations; an owner without them ignores the request.
    // Whether remote pictures load when a message is shown (the option "opt_remote").
    virtual bool remoteImagesAllowed() { return true; }
    // A new message filled from a "mailto:" link (already trimmed), or addressed to a recipient line.
    virtual void composeMailto(const std::string& link) {}
    virtual void composeTo(const std::string& recipients) {}
    // The address book at the contact with that address (a new one when none has it; both may be empty).
    virtual void openBook(const std::string& name, const std::string& address) {}
    // The rules window at a rule for the field and value (account 0: the mailbox on show).
    virtual void openRules(int64_t accountId, const std::string& field, const std::string& value) {}
    // The messages from an address.
    virtual void showFrom(const std::string& address) {}
    // A note, task (or reminder) or meeting made from a message.
    virtual void noteFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message& m) {}
    virtual void taskFromMail(int64_t accountId, const std::string& folder, uint64_t uid, const Message& m,
                              bool reminder) {}
    virtual void meetingFromMail(int64_t accountId, const std::string& folder, uint64_t uid,
                                 const Message& m) {}
    // The invitation card of a shown message: its height (0 without an invitation), drawn into `r` on the
    // window unless only measured; the answer buttons and "show in calendar".
    virtual float drawInviteCard(Surface& window, Rect r, ReaderState& reader, bool measureOnly) { return 0; }
    virtual void answerInvite(ReaderState& reader, int answer) {}
    virtual void showInvite(ReaderState& reader) {}
    // The address book changed here: suggestions read it again, and the contacts sync runs soon.
    virtual void contactsChanged() {}
};

}  // namespace kivo
