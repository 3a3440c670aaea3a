// The compose window's one stored draft: saving it (button, Ctrl+S, autosave, the question on closing,
// quitting) on the mailbox's lane, following its identity from one save to the next, removing it (after
// sending, on discard, on "No" when closing, when the sending mailbox changed), and closing and discarding.

#include <ctime>
#include <exception>

#include "core/error.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "sync/account_lanes.h"
#include "ui/dates.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {

namespace {

BoxAnswer ask(WindowHandle owner, const std::string& text, BoxButtons buttons, BoxAnswer byDefault) {
    MessageBoxRequest request;
    request.owner = owner;
    request.caption = "Kivo";
    request.text = text;
    request.icon = BoxIcon::question;
    request.buttons = buttons;
    request.defaultAnswer = byDefault;
    return messageBox(request);
}

// The drafts folder of the lane's mailbox. A server mailbox whose folders can't be listed now (the server
// is away) still saves: the server files the draft in its drafts folder when the queued save arrives.
std::string draftsFolder(Session& s) {
    std::map<std::string, std::string> roles;
    try {
        roles = s.folderRoles();
    } catch (const std::exception&) {
        if (s.account.kind != "server") throw;
        return {};
    }
    auto found = roles.find("drafts");
    if (found == roles.end() || found->second.empty()) throw Error("This mailbox has no Drafts folder");
    return found->second;
}

}  // namespace

void ComposeWindow::saveDraft(bool silent, std::function<void(bool)> done) {
    if (busy != ComposeBusy::Idle || finished) {
        if (done) done(false);
        return;
    }
    AccountLanes* lane = nullptr;
    try {
        lane = &host.laneFor(accountId);
    } catch (const std::exception& e) {
        setStatus(u"Draft not saved: " + toWide(e.what()), true);
        if (done) done(false);
        return;
    }
    // The lenient reading never fails for a mailbox that exists; the MIME text is made on the lane.
    OutgoingMessage message;
    std::string ignored;
    buildOutgoing(message, ignored, true);

    busy = ComposeBusy::Saving;
    ++savesInFlight;
    if (!silent) setStatus(u"Saving draft\u2026", false);
    invalidate();

    DraftSaved start;
    start.accountId = accountId;
    start.editCount = editCount;
    start.previousAccount = draftAccount;
    start.previousFolder = draftFolder;
    start.previousUid = draftUid;
    start.previousMessageId = draftMessageId;
    const WindowHandle window = hwnd;
    ComposeWindow* self = this;

    auto job = [window, self, start, message = std::move(message), key = draftKey, silent, done](Session& s) {
        DraftSaved saved = start;
        std::string folder = draftsFolder(s);
        BuiltMessage built = buildMessage(message);
        saved.messageId = built.messageId;
        const bool sameMailbox = saved.accountId == saved.previousAccount;
        if (s.account.kind == "server") {
            // The server replaces the earlier copy by the new one; both carry the window's draft key.
            int64_t replace = 0;
            if (sameMailbox) {
                replace = static_cast<int64_t>(saved.previousUid);
                if (replace == 0 && !saved.previousMessageId.empty() && !folder.empty()) {
                    try {
                        std::vector<uint64_t> uids = s.findByMessageId(folder, saved.previousMessageId);
                        if (!uids.empty()) replace = static_cast<int64_t>(uids.back());
                    } catch (const std::exception&) {
                    }
                }
            }
            std::string used;
            const int64_t uid =
                s.saveServerDraft("X-Kivo-Draft: " + key + "\r\n" + built.raw, replace, &used);
            if (!used.empty()) folder = used;
            saved.uid = static_cast<uint64_t>(std::max<int64_t>(uid, 0));
            saved.viaServer = true;
        } else {
            saved.uid = static_cast<uint64_t>(
                std::max<int64_t>(s.appendRaw(folder, built.raw, {"\\Draft", "\\Seen"}), 0));
            if (sameMailbox && (saved.previousUid != 0 || !saved.previousMessageId.empty())) {
                const std::string from = saved.previousFolder.empty() ? folder : saved.previousFolder;
                try {
                    std::vector<uint64_t> uids{saved.previousUid};
                    if (saved.previousUid == 0) uids = s.findByMessageId(from, saved.previousMessageId);
                    s.deleteMessages(from, uids);
                } catch (const std::exception&) {
                    // The new copy is stored; an old one left behind is the lesser harm.
                }
            }
        }
        saved.folder = folder;
        postToUi(window, [self, saved, silent, done] { self->onDraftSaved(saved, silent, done); });
    };
    auto failed = [window, self, silent, done](const std::string& error) {
        postToUi(window, [self, error, silent, done] { self->onDraftFailed(error, silent, done); });
    };
    lane->post(std::move(job), std::move(failed), OnStop::Finish);
}

void ComposeWindow::onDraftSaved(const DraftSaved& saved, bool silent,
                                 const std::function<void(bool)>& done) {
    --savesInFlight;
    if (busy == ComposeBusy::Saving) busy = ComposeBusy::Idle;
    if (saved.previousAccount != 0 && saved.previousAccount != saved.accountId)
        purgeDraft(saved.previousAccount, saved.previousFolder, saved.previousUid, saved.previousMessageId);
    draftAccount = saved.accountId;
    draftFolder = saved.folder;
    draftUid = saved.uid;
    draftMessageId = saved.messageId;
    // The stored draft holds the message now (or its store waits in the queue, which keeps it should the
    // server refuse it): a copy that a failed send left on this PC is no longer needed.
    forgetLocalDraft();
    if (editCount == saved.editCount) dirty = false;
    if (busy == ComposeBusy::Idle) {
        if (saved.viaServer && saved.uid == 0)
            setStatus(u"Draft kept on this PC \u2014 it goes to the server when it can be reached", false);
        else
            setStatus(u"Draft saved " + timeOfDay(static_cast<int64_t>(std::time(nullptr))), false);
    }
    host.folderChanged(saved.accountId, saved.folder);
    if (done) done(true);
    if (closeAfterSave && savesInFlight == 0) {
        purgeDraft(draftAccount, draftFolder, draftUid, draftMessageId);
        if (hwnd) destroyNativeWindow(hwnd);
    }
}

void ComposeWindow::onDraftFailed(const std::string& error, bool silent,
                                  const std::function<void(bool)>& done) {
    --savesInFlight;
    if (busy == ComposeBusy::Saving) busy = ComposeBusy::Idle;
    const std::u16string text = u"Draft not saved: " + toWide(error);
    if (busy == ComposeBusy::Idle) setStatus(text, true);
    if (!silent) toast(text, true);
    if (done) done(false);
    if (closeAfterSave && savesInFlight == 0 && hwnd) destroyNativeWindow(hwnd);
}

void ComposeWindow::purgeDraft(int64_t account, const std::string& folder, uint64_t uid,
                               const std::string& messageId) {
    if (!host.findAccount(account)) return;
    AccountLanes* lane = nullptr;
    try {
        lane = &host.laneFor(account);
    } catch (const std::exception&) {
        return;
    }
    // The result goes to the main window: this window may be gone by then.
    const WindowHandle main = host.mainWindow();
    ComposeHost* owner = &host;
    lane->post(
        [main, owner, account, folder, uid, messageId, key = draftKey](Session& s) {
            if (s.account.kind == "server") s.dropQueuedDraft(key);
            std::string from = folder;
            if (from.empty()) {
                auto roles = s.folderRoles();
                auto found = roles.find("drafts");
                if (found == roles.end() || found->second.empty()) return;
                from = found->second;
            }
            std::vector<uint64_t> uids{uid};
            if (uid == 0) uids = s.findByMessageId(from, messageId);
            s.deleteMessages(from, uids);
            postToUi(main, [owner, account, from] { owner->folderChanged(account, from); });
        },
        {}, OnStop::Finish);
}

void ComposeWindow::discard() {
    if (busy == ComposeBusy::Sending) {
        toast(u"Still sending\u2026", false);
        return;
    }
    if (isDirty()) {
        const char* question =
            draftAccount != 0 ? "Discard this message and delete its draft?" : "Discard this message?";
        if (ask(hwnd, question, BoxButtons::okCancel, BoxAnswer::cancel) != BoxAnswer::ok) return;
    }
    if (draftAccount != 0) purgeDraft(draftAccount, draftFolder, draftUid, draftMessageId);
    forgetLocalDraft();
    finished = true;
    if (savesInFlight > 0) {
        // The copy a running save stores is removed when it reports.
        closeAfterSave = true;
        hideWindow(hwnd);
        return;
    }
    if (hwnd) destroyNativeWindow(hwnd);
}

bool ComposeWindow::onClose() {
    if (closeAfterSave) return false;  // already going, once its last save reports
    if (busy == ComposeBusy::Sending) {
        toast(u"Still sending\u2026", false);
        return false;
    }
    if (!isDirty() || (!dirty && draftAccount != 0)) {
        savePlacement("ui_cmpwin");
        return true;
    }
    BoxAnswer answer = ask(hwnd, "Save this message as a draft?", BoxButtons::yesNoCancel, BoxAnswer::yes);
    if (answer == BoxAnswer::cancel || !hwnd) return false;
    savePlacement("ui_cmpwin");
    if (answer == BoxAnswer::no) {
        if (draftAccount != 0 && !editsStoredDraft)
            purgeDraft(draftAccount, draftFolder, draftUid, draftMessageId);
        forgetLocalDraft();
        finished = true;
        if (savesInFlight > 0 && !editsStoredDraft) {
            closeAfterSave = true;
            hideWindow(hwnd);
            return false;
        }
        return true;
    }
    if (busy == ComposeBusy::Saving) {
        toast(u"Saving\u2026", false);
        return false;
    }
    saveDraft(false, [this](bool stored) {
        if (stored && hwnd) destroyNativeWindow(hwnd);
    });
    return false;
}

void ComposeWindow::requestClose() {
    if (onClose() && hwnd) destroyNativeWindow(hwnd);
}

void ComposeWindow::onTimer(int id) {
    if (id != kAutosaveTimer) return;
    if (dirty && busy == ComposeBusy::Idle && !finished && isDirty() &&
        clock() - lastEditTick > kAutosaveIdleMs)
        saveDraft(true);
}

}  // namespace kivo
