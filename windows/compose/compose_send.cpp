// Sending from the compose window: the checks and questions on the UI thread, the MIME text built and
// transmitted on an SMTP thread of its own (or handed to the Kivo server on the mailbox's lane), and the
// result: filing, the draft removed, the message answered flagged, the window closed.

#include <exception>
#include <memory>

#include "core/activity_log.h"
#include "core/error.h"
#include "core/text.h"
#include "net/smtp_submit.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "sync/worker_threads.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {

namespace {

constexpr int kSmtpTimeoutSec = 60;

bool askOk(WindowHandle owner, const std::string& text) {
    return askOkCancel(owner, text, BoxIcon::question, BoxAnswer::ok);
}

// The two texts of one send under one Message-ID: the copy to transmit, without the Bcc header, and the
// copy to keep, with it. Without Bcc recipients the kept copy is the transmitted text itself (`kept` stays
// empty: the caller keeps the transmitted text once it has gone).
struct BuiltSend {
    std::string transmit;
    std::string kept;
    std::string messageId;

    std::string takeKept() { return kept.empty() ? std::move(transmit) : std::move(kept); }
};

BuiltSend buildSend(OutgoingMessage message) {
    BuiltSend out;
    message.includeBcc = false;
    BuiltMessage sent = buildMessage(message);
    out.messageId = sent.messageId;
    out.transmit = std::move(sent.raw);
    if (!message.bcc.empty()) {
        message.includeBcc = true;
        BuiltMessage withBcc = buildMessage(message);
        out.kept = replaceAll(std::move(withBcc.raw), "Message-ID: " + withBcc.messageId,
                              "Message-ID: " + sent.messageId);
    }
    return out;
}

}  // namespace

void ComposeWindow::send() {
    if (busy == ComposeBusy::Sending || finished) return;
    clearSuggestions();
    OutgoingMessage message;
    std::string error;
    if (!buildOutgoing(message, error, false)) {
        setStatus(toWide(error), true);
        toast(toWide(error), true);
        return;
    }
    if (message.subject.empty() && !askOk(hwnd, "Send this message without a subject?")) return;
    if (attachments.empty() && mentionsAttachment(toUtf8(bodyArea.text)) &&
        !askOk(hwnd, "The message mentions an attachment, but nothing is attached.\n\nSend anyway?"))
        return;
    // The questions ran the loop: the window may have been sent or closed meanwhile.
    if (busy == ComposeBusy::Sending || finished || !hwnd) return;
    Store* store = owner->store();
    std::optional<Account> account = store ? store->account(accountId) : std::nullopt;
    if (!account) return;

    std::vector<std::string> recipients;
    for (const std::vector<Address>* list : {&message.to, &message.cc, &message.bcc})
        for (const Address& a : *list) recipients.push_back(a.email);

    busy = ComposeBusy::Sending;
    setStatus(kSendingText, false);
    const WindowHandle window = hwnd;
    ComposeWindow* self = this;
    auto report = [window, self](SendResult result) {
        postToUi(window, [self, result = std::move(result)]() mutable { self->onSent(std::move(result)); });
    };

    if (account->kind == "server") {
        // On the mailbox's lane, after its earlier jobs (a draft stored before the send reaches the server
        // first). Once the server has the message (or holds it queued to go out), this window's draft
        // stores still queued are dropped, so none arrives after the message. A send that fails keeps
        // them, and keeps the message itself on this PC as a draft.
        auto job = [report, message = std::move(message), recipients, key = draftKey](Session& s) mutable {
            BuiltSend built = buildSend(std::move(message));
            SendResult result;
            result.viaServer = true;
            result.keptCopy = built.takeKept();
            try {
                result.sentNow = s.sendViaServer(result.keptCopy, recipients, &result.warnings);
            } catch (const std::exception& e) {
                result.error = e.what();
                result.localDraft =
                    s.store.keepLocalDraft(s.account.id, result.keptCopy, "Not sent: " + result.error);
                result.keptCopy.clear();
                report(std::move(result));
                return;
            }
            s.dropQueuedDraft(key);
            result.messageId = std::move(built.messageId);
            report(std::move(result));
        };
        auto failed = [report](const std::string& text) {
            SendResult result;
            result.viaServer = true;
            result.error = text;
            report(std::move(result));
        };
        try {
            host.laneFor(accountId).post(std::move(job), std::move(failed), OnStop::Finish);
        } catch (const std::exception& e) {
            SendResult result;
            result.error = e.what();
            onSent(result);
        }
        return;
    }

    // Everything the thread uses is its own copy; it reaches the window only by posting to its handle.
    host.sendThreads().start([report, store, account = *account, message = std::move(message),
                              recipients](const std::atomic<bool>&) mutable {
        SendResult result;
        try {
            BuiltSend built = buildSend(std::move(message));
            submitMessage(*store, account, account.email, recipients, built.transmit, kSmtpTimeoutSec);
            result.keptCopy = built.takeKept();
            result.messageId = std::move(built.messageId);
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        report(std::move(result));
    });
}

void ComposeWindow::onSent(SendResult result) {
    busy = ComposeBusy::Idle;
    if (!result.error.empty()) {
        std::u16string text = u"Not sent: " + toWide(result.error);
        if (result.localDraft != 0) {
            // The latest copy of what was sent stands for this message on this PC; an earlier one goes.
            forgetLocalDraft();
            localDraft = result.localDraft;
            text += kKeptHereText;
        }
        setStatus(text, true);
        toast(text, true);
        return;
    }
    forgetLocalDraft();
    finished = true;
    std::string lookup;
    if (init.replyUid == 0 && !init.inReplyTo.empty() && editsStoredDraft) lookup = trim(init.inReplyTo);
    // The kept copy (as large as the message) moves on without a copy on the UI thread.
    host.afterSend(accountId, std::move(result.keptCopy), result.messageId, lookup);
    if (result.viaServer) {
        if (!result.sentNow)
            host.mainToast(u"The server can't be reached \u2014 the message goes out as soon as it can",
                           false);
        for (const std::string& warning : result.warnings) host.mainToast(toWide(warning), true);
    }
    if (draftAccount != 0) purgeDraft(draftAccount, draftFolder, draftUid, draftMessageId);
    if (init.replyUid != 0 && !init.replyFlag.empty() && host.findAccount(init.replyAccount))
        host.doFlag(init.replyAccount, init.replyFolder, {init.replyUid}, init.replyFlag, true);
    if (savesInFlight > 0) {
        // A draft save started before the send has not reported: its copy is removed when it does.
        closeAfterSave = true;
        hideWindow(hwnd);
        return;
    }
    if (hwnd) destroyNativeWindow(hwnd);
}

void ComposeWindow::forgetLocalDraft() {
    if (localDraft == 0) return;
    const int64_t id = localDraft;
    localDraft = 0;
    if (Store* store = owner->store()) {
        try {
            store->deleteLocalDraft(id);
        } catch (const std::exception& e) {
            logEvent("warn", "this PC",
                     std::string("A draft kept on this PC couldn't be removed: ") + e.what());
        }
    }
}

}  // namespace kivo
