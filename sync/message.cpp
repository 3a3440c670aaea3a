#include "sync/message.h"

#include "core/error.h"
#include "core/text.h"
#include "format/address_list.h"
#include "format/calendar_text.h"
#include "format/encoded_words.h"
#include "format/message_content.h"
#include "format/mime_part.h"
#include "sync/mail_date.h"

namespace kivo {

namespace {

void collectSpans(const MimePart& part, std::string_view raw, std::map<std::string, PartSpan>& spans) {
    if (!part.parts.empty()) {
        for (const MimePart& child : part.parts) collectSpans(child, raw, spans);
        return;
    }
    PartSpan span;
    span.offset = uint64_t(part.body.data() - raw.data());
    span.length = part.body.size();
    span.encoding = lower(trim(part.header("content-transfer-encoding")));
    span.contentType = part.contentType;
    spans.emplace(part.path, std::move(span));
}

}  // namespace

void parseMessage(Message& message) {
    std::string scratch;
    const std::string_view source = withLineFeeds(message.raw, scratch);
    const MimePart root = parseMime(source);
    message.subject = decodeHeader(root.header("subject"));
    message.from = parseAddressList(root.header("from"));
    message.to = parseAddressList(root.header("to"));
    message.cc = parseAddressList(root.header("cc"));
    message.bcc = parseAddressList(root.header("bcc"));
    message.replyTo = parseAddressList(root.header("reply-to"));
    message.messageId = trim(root.header("message-id"));
    message.inReplyTo = trim(root.header("in-reply-to"));
    message.references = trim(root.header("references"));
    message.date = parseMailDate(root.header("date"));
    MessageContent content = extractContent(root);
    message.text = std::move(content.text);
    message.html = std::move(content.html);
    message.attachments = std::move(content.attachments);
    message.inlineImages = std::move(content.inlineImages);
    message.invitation = findCalendarText(root);
    // The spans point into `raw` itself, not into a copy with other line ends.
    message.partSpans.clear();
    if (source.data() == message.raw.data()) collectSpans(root, source, message.partSpans);
    message.spansOfSize = message.raw.size();
}

std::string attachmentData(const Message& message, const std::string& path, std::string* contentType) {
    auto span = message.partSpans.find(path);
    if (span != message.partSpans.end() && message.spansOfSize == message.raw.size() &&
        span->second.offset <= message.raw.size() &&
        span->second.length <= message.raw.size() - span->second.offset) {
        if (contentType) *contentType = span->second.contentType;
        return transferDecode(std::string_view(message.raw).substr(span->second.offset, span->second.length),
                              span->second.encoding);
    }
    std::string scratch;
    const MimePart root = parseMime(withLineFeeds(message.raw, scratch));
    const MimePart* part = root.find(path);
    if (!part) throw Error("Attachment not found");
    if (contentType) *contentType = part->contentType;
    return part->decodedBody();
}

}  // namespace kivo
