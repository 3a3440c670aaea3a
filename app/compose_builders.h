#pragma once
// What a compose window opens with when it starts from a message or a link: a reply (to the sender or to
// all), a forward with the message's files, a stored draft to edit again, and a "mailto:" link.

#include <cstdint>
#include <string>
#include <vector>

#include "format/mailto.h"
#include "net/mime_writer.h"
#include "sync/message.h"
#include "windows/compose/compose_init.h"

namespace kivo {

// The message's attachments as files to send again; a part the message does not hold is left out.
std::vector<OutgoingAttachment> messageAttachments(const Message& message);

// mode "reply", "all" or "forward". `ownAddress` is the mailbox's address; `inSent` tells that the message
// lies in the mailbox's Sent folder (a reply then goes to its recipients). `dateText` is the message's date
// as shown to the user.
ComposeInit replyInit(const Message& message, int64_t accountId, const std::string& folder,
                      const std::string& mode, const std::string& ownAddress, bool inSent,
                      const std::string& dateText);

// A stored draft opened again: everything as stored, without a second signature.
ComposeInit draftInit(const Message& message, int64_t accountId, const std::string& folder);

ComposeInit mailtoInit(const MailtoLink& link, int64_t accountId);

}  // namespace kivo
