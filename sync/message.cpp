/*
 * Turns a message's raw source into its decoded fields and later hands out the decoded bytes of
 * single parts. parseMessage walks the MIME tree once and also notes where each leaf body lies in
 * the source; attachmentData cuts a part out by that table and parses the whole source again only
 * when the table has no usable entry. The table belongs to the source it was made from, so
 * parseMessage has to run again whenever raw is replaced.
 */
#include "sync/message.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "format/address_list.h"
#include "format/calendar_text.h"
#include "format/encoded_words.h"
#include "format/mail_date.h"
#include "format/message_content.h"
#include "format/mime_part.h"

namespace kivo {

namespace {

// Walks depth first and records leaves only; a part with children adds no span of its own. Each
// body must be a view into `raw`, because the offset is the distance between the two pointers.
void collectSpans(const MimePart& part, std::string_view raw, std::vector<PartSpan>& spans) {
    if (!part.parts.empty()) {
        for (const MimePart& child : part.parts) collectSpans(child, raw, spans);
        return;
    }
    PartSpan span;
    span.path = part.path;
    span.offset = uint64_t(part.body.data() - raw.data());
    span.length = part.body.size();
    span.encoding = lower(trim(part.header("content-transfer-encoding")));
    span.contentType = part.contentType;
    spans.push_back(std::move(span));
}

// Paths compared as the parts stand in the message: number by number.
bool pathBefore(std::string_view a, std::string_view b) {
    // With "2.9" and "2.10" the first numbers are equal, then "9" is shorter than "10" and so
    // comes first; plain text order would put "2.10" first and break the binary search in
    // findSpan.
    while (!a.empty() && !b.empty()) {
        size_t da = a.find('.'), db = b.find('.');
        std::string_view na = a.substr(0, da), nb = b.substr(0, db);
        if (na.size() != nb.size()) return na.size() < nb.size();
        if (na != nb) return na < nb;
        a = da == std::string_view::npos ? std::string_view() : a.substr(da + 1);
        b = db == std::string_view::npos ? std::string_view() : b.substr(db + 1);
    }
    // At least one path has run out here. A path that is the beginning of the other comes first,
    // as "1" before "1.2", and equal paths give false.
    return a.size() < b.size();
}

const PartSpan* findSpan(const Message& message, std::string_view path) {
    // A table made for a source of another size is not used.
    if (message.spansOfSize != message.raw.size()) return nullptr;
    auto it =
        std::lower_bound(message.partSpans.begin(), message.partSpans.end(), path,
                         [](const PartSpan& span, std::string_view p) { return pathBefore(span.path, p); });
    // The search stops at the first path not before the wanted one, which may belong to another
    // part.
    if (it == message.partSpans.end() || it->path != path) return nullptr;
    // Written as a subtraction because offset + length could wrap around; the first test keeps the
    // subtraction from going below zero.
    if (it->offset > message.raw.size() || it->length > message.raw.size() - it->offset) return nullptr;
    return &*it;
}

}  // namespace

void parseMessage(Message& message) {
    std::string scratch;
    // The view may point into scratch instead of raw, so scratch has to outlive root and its
    // parts.
    const std::string_view source = withLineFeeds(message.raw, scratch);
    const MimePart root = parseMime(source);
    message.subject = decodeHeader(root.header("subject"));
    message.from = parseSender(root.header("from"));
    message.to = parseAddressList(root.header("to"));
    message.cc = parseAddressList(root.header("cc"));
    message.bcc = parseAddressList(root.header("bcc"));
    message.replyTo = parseAddressList(root.header("reply-to"));
    message.messageId = trim(root.header("message-id"));
    message.inReplyTo = trim(root.header("in-reply-to"));
    message.references = trim(root.header("references"));
    message.date = parseMailDate(root.header("date"));
    // Looked up first because extractContent needs to be told which part is the calendar.
    CalendarBody card = findCalendarBody(root);
    MessageContent content = extractContent(root, card.part);
    message.text = std::move(content.text);
    message.html = std::move(content.html);
    message.attachments = std::move(content.attachments);
    message.inlineImages = std::move(content.inlineImages);
    message.invitation = std::move(card.text);
    // The spans point into `raw` itself, not into a copy with other line ends.
    message.partSpans.clear();
    // When the line ends had to be converted the table stays empty, and attachmentData parses the
    // message each time.
    if (source.data() == message.raw.data()) collectSpans(root, source, message.partSpans);
    message.spansOfSize = message.raw.size();
}

std::string attachmentData(const Message& message, const std::string& path, std::string* contentType) {
    if (const PartSpan* span = findSpan(message, path)) {
        if (contentType) *contentType = span->contentType;
        return transferDecode(std::string_view(message.raw).substr(span->offset, span->length),
                              span->encoding);
    }
    // Also reached for the path of a part that has children, as only leaves have spans.
    std::string scratch;
    const MimePart root = parseMime(withLineFeeds(message.raw, scratch));
    const MimePart* part = root.find(path);
    if (!part) throw Error("Attachment not found");
    // Set only once the part is found, so the caller's string is unchanged when the path is
    // unknown.
    if (contentType) *contentType = part->contentType;
    return part->decodedBody();
}

}  // namespace kivo
