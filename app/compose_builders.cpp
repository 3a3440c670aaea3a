/*
 * Turns a stored message or a parsed link into the starting contents of a compose window. Each
 * builder fills a fresh ComposeInit and leaves the fields it doesn't set at their defaults.
 * Replies and forwards record the original message's mailbox, folder and UID together with a flag
 * for it, while drafts record where the stored copy lies. Nothing here opens a window or changes
 * the store; the callers pass the result on.
 */
#include "app/compose_builders.h"

#include "core/error.h"
#include "core/text.h"
#include "format/mime_types.h"
#include "sync/replies.h"

namespace kivo {

std::vector<OutgoingAttachment> messageAttachments(const Message& message) {
    std::vector<OutgoingAttachment> out;
    // Attachment contents are read out of the raw message, so without it there is nothing to send
    // again.
    if (message.attachments.empty() || message.raw.empty()) return out;
    for (const Attachment& a : message.attachments) {
        OutgoingAttachment file;
        file.name = a.name;
        try {
            file.data = attachmentData(message, a.path);
        } catch (const Error&) {
            // One unreadable part costs just that file; the others are still attached.
            continue;
        }
        // The type the message declares wins; the file name decides only when there is none.
        file.mimeType = a.contentType.empty() ? mimeTypeFor(a.name) : a.contentType;
        out.push_back(std::move(file));
    }
    return out;
}

ComposeInit replyInit(const Message& message, int64_t accountId, const std::string& folder,
                      const std::string& mode, const std::string& ownAddress, bool inSent,
                      const std::string& dateText) {
    ComposeInit init;
    init.accountId = accountId;
    init.replyAccount = accountId;
    init.replyFolder = folder;
    init.replyUid = message.uid;
    // A forward returns early: it gets no recipients and no threading headers, and it alone
    // carries the attachments along.
    if (mode == "forward") {
        init.mode = "forward";
        init.subject = forwardSubject(message.subject);
        init.body = forwardBlock(message, dateText);
        init.attachments = messageAttachments(message);
        init.replyFlag = "$Forwarded";
        return init;
    }
    init.mode = "reply";
    init.inReplyTo = message.messageId;
    init.references = replyReferences(message);
    // Every mode but "forward" gets here, and anything other than "all" counts as a plain reply.
    auto [to, cc] = replyRecipients(message, ownAddress, mode == "all", inSent);
    init.to = joinAddresses(to);
    init.cc = joinAddresses(cc);
    init.subject = replySubject(message.subject);
    init.body = replyQuote(message, dateText);
    init.replyFlag = "\\Answered";
    init.focusBody = 1;
    return init;
}

ComposeInit draftInit(const Message& message, int64_t accountId, const std::string& folder) {
    ComposeInit init;
    init.mode = "draft";
    init.accountId = accountId;
    init.to = joinAddresses(message.to);
    init.cc = joinAddresses(message.cc);
    init.bcc = joinAddresses(message.bcc);
    init.subject = message.subject;
    init.body = plainBody(message);
    init.attachments = messageAttachments(message);
    init.inReplyTo = trim(message.inReplyTo);
    init.references = trim(message.references);
    // Folder, UID and message id identify the stored draft this window was opened from.
    init.draftFolder = folder;
    init.draftUid = message.uid;
    init.draftMessageId = message.messageId;
    init.focusBody = 1;
    init.signature = false;
    return init;
}

ComposeInit mailtoInit(const MailtoLink& link, int64_t accountId) {
    ComposeInit init;
    init.accountId = accountId;
    init.to = link.to;
    init.cc = link.cc;
    init.bcc = link.bcc;
    init.subject = link.subject;
    init.body = link.body;
    // With a recipient given the focus value is 1, as for replies and drafts; without one it is 0.
    init.focusBody = link.to.empty() ? 0 : 1;
    return init;
}

}  // namespace kivo
