#pragma once
// A whole message as the program reads it: its headers decoded into fields, its bodies, attachments and
// inline pictures from the MIME tree, the invitation it carries, and its raw source.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/address.h"
#include "format/attachment.h"

namespace kivo {

// Where one leaf part's body lies in a message's raw source, still transfer-encoded.
struct PartSpan {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
    std::string encoding;  // Content-Transfer-Encoding, lower case
    std::string contentType;
};

struct Message {
    int64_t account = 0;
    std::string folder;
    uint64_t uid = 0;
    uint64_t uidvalidity = 0;  // of the folder when `raw` was cached
    std::string subject;
    std::string messageId;  // as written, angle brackets kept
    std::string inReplyTo;
    std::string references;
    std::vector<Address> from;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;
    std::vector<Address> replyTo;
    int64_t date = 0;  // Unix seconds; 0 when missing or unreadable
    std::string text;
    std::string html;
    std::vector<Attachment> attachments;
    std::map<std::string, std::string> inlineImages;  // Content-ID to part path
    std::string raw;
    std::string invitation;  // the iCalendar text of the calendar part; empty when none
    // Every leaf part as `parseMessage` found it in `raw` (of `spansOfSize` bytes), so that one attachment
    // or picture is decoded without parsing the message again. In the order of the parts, depth first,
    // which is the order of their paths read as numbers.
    std::vector<PartSpan> partSpans;
    uint64_t spansOfSize = 0;
};

// Fills every header, body, attachment and invitation field (and the part spans) from `raw`; the
// account, folder, uid, uidvalidity and raw stay. Never fails on malformed input.
void parseMessage(Message& message);

// The decoded bytes of the part at `path`; `contentType` (when given) receives the part's type.
// Raises Error "Attachment not found" for a path the message does not have.
std::string attachmentData(const Message& message, const std::string& path,
                           std::string* contentType = nullptr);

}  // namespace kivo
