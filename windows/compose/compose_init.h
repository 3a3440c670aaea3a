#pragma once
// What the main window hands a compose window to open it with: the sending mailbox, the recipients, the
// subject and body to start from, the files to send, the message answered or forwarded, the stored draft
// being edited, and the kind of message. The main window fills it for a new message, a mailto link, a
// reply, a reply to all, a forward and a stored draft opened again; the window keeps a copy, never changed.

#include <cstdint>
#include <string>
#include <vector>

#include "net/mime_writer.h"

namespace kivo {

// Every member has its default, so an initialiser names only what it sets (ComposeInit{.accountId = id}).
struct ComposeInit {
    int64_t accountId = 0;  // the mailbox to send from; 0 lets the main window choose
    std::string to{};       // address fields as display text ("Name <a@b>, c@d")
    std::string cc{};
    std::string bcc{};
    std::string subject{};
    std::string body{};  // before the signature is placed (a quote or forwarded block included)
    std::vector<OutgoingAttachment> attachments{};
    std::string inReplyTo{};  // header values to send
    std::string references{};
    int64_t replyAccount = 0;  // the message answered or forwarded
    std::string replyFolder{};
    std::string replyFlag{};    // set on it after sending: "\Answered" or "$Forwarded"
    uint64_t replyUid = 0;      // 0 when there is none
    std::string draftFolder{};  // the stored draft being edited
    std::string draftMessageId{};
    uint64_t draftUid = 0;     // 0 when none was given
    int focusBody = 0;         // 1 when the recipients are already known
    bool signature = true;     // place the mailbox's signature in the body
    std::string mode = "new";  // "new", "reply", "forward" or "draft"
};

}  // namespace kivo
