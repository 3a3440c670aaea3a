#pragma once
// The writer of every outgoing message: sends, drafts and calendar mail. It turns one OutgoingMessage into
// the complete text of an Internet message with MIME (CRLF line breaks, encoded headers, quoted-printable
// text, base64 for everything else) and gives its Message-ID.

#include <string>
#include <vector>

#include "core/address.h"

namespace kivo {

struct OutgoingAttachment {
    std::string name;      // file name, UTF-8, without a folder
    std::string mimeType;  // as the caller found it; anything unusable is sent as application/octet-stream
    std::string data;      // the raw bytes
};

struct OutgoingMessage {
    std::string fromName;
    std::string fromEmail;  // its domain also ends the Message-ID
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;  // written only with includeBcc: the copy that is kept, never the one sent
    std::string subject;
    std::string text;        // always written, even when empty
    std::string html;        // empty: no HTML alternative
    std::string inReplyTo;   // header text; its first "<...>" item is used
    std::string references;  // header text: Message-IDs separated by spaces
    std::vector<OutgoingAttachment> attachments;
    bool includeBcc = false;
    std::string inviteMethod;  // iTIP method, any case ("REQUEST", "reply", ...)
    std::string inviteIcs;     // iCalendar text; when set it replaces the HTML alternative
};

struct BuiltMessage {
    std::string raw;
    std::string messageId;  // with its angle brackets, as in the header
};

// Raises Error "Invalid address: ..." when an address could break a header; nothing else.
BuiltMessage buildMessage(const OutgoingMessage& message);

}  // namespace kivo
