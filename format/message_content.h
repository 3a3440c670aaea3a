#pragma once
// What of a parsed message is shown: the plain-text and HTML bodies, the attachments and the pictures
// drawn inline through "cid:" references.
//
// Every unnamed text/plain and text/html leaf of every branch is collected (a message with both
// alternatives fills both; the viewer chooses). An embedded message/rfc822 is one attachment. The calendar
// object an invitation, reply or cancellation carries as its body (a text/calendar alternative, or the
// whole message) is shown as the invitation's card, not listed; a calendar file the sender attached is an
// attachment like any other. Attachments and inline pictures are kept as part paths.

#include <map>
#include <string>
#include <vector>

#include "format/attachment.h"
#include "format/mime_part.h"

namespace kivo {

struct MessageContent {
    std::string text;  // the plain-text bodies, joined by "\n\n"
    std::string html;  // the HTML bodies, joined by "<hr>"
    // The attachments in the order of their parts, then the pictures with a Content-ID that the HTML does
    // not refer to, by Content-ID.
    std::vector<Attachment> attachments;
    // Content-ID (without angle brackets) to the part path of every picture that may be drawn inline.
    std::map<std::string, std::string> inlineImages;
};

// Never fails: `root` is the tree `parseMime` made of a whole message.
MessageContent extractContent(const MimePart& root);
// The same when the part shown as the invitation's card (findCalendarBody) is known already.
MessageContent extractContent(const MimePart& root, const MimePart* card);

}  // namespace kivo
