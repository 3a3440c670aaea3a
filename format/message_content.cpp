#include "format/message_content.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/charset.h"
#include "core/text.h"
#include "format/calendar_text.h"
#include "format/cid_references.h"

namespace kivo {

namespace {

// Extensions for made-up file names, by the whole content type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kExtensions = {{
    {"message/rfc822", "eml"},
    {"text/calendar", "ics"},
    {"text/plain", "txt"},
    {"text/html", "html"},
}};

std::string madeUpName(const MimePart& part) {
    std::string stem = "forwarded-message";
    if (part.contentType != "message/rfc822") {
        stem = "attachment-" + part.path;
        std::replace(stem.begin(), stem.end(), '.', '-');
    }
    std::string_view extension;
    for (const auto& [type, ext] : kExtensions)
        if (type == part.contentType) extension = ext;
    if (extension.empty()) {
        size_t slash = part.contentType.find('/');
        extension = slash == std::string::npos ? std::string_view("bin")
                                               : std::string_view(part.contentType).substr(slash + 1);
    }
    // The type is raw bytes; the name is shown and stored, so it is UTF-8 like every other name.
    return decodeCharset(stem + "." + std::string(extension), "");
}

// The calendar object a message carries as one of its bodies, when the reader shows it as the invitation's
// card (`card`): it is not an attachment too. One the card does not show stays an attachment, so that it
// can still be reached.
bool isCalendarBody(const MimePart& part, const MimePart* card) {
    return &part == card && part.contentType == "text/calendar" && part.disposition != "attachment";
}

void appendJoined(std::string& to, std::string text, std::string_view joiner) {
    if (to.empty()) {
        to = std::move(text);
    } else {
        to += joiner;
        to += text;
    }
}

}  // namespace

void MimePart::collectContent(MessageContent& content, std::map<std::string, Attachment>& cidImages,
                              const MimePart* card) const {
    if (contentType.starts_with("multipart/")) {
        const bool alternatives = contentType == "multipart/alternative";
        for (const MimePart& child : parts)
            if (!alternatives || !isCalendarBody(child, card)) child.collectContent(content, cidImages, card);
        return;
    }
    std::string name = filename();
    const bool markedAttachment = disposition == "attachment";
    if (!markedAttachment && contentType == "text/plain") {
        if (name.empty()) {
            appendJoined(content.text, decodedText(), "\n\n");
            return;
        }
        if (disposition == "inline" && content.text.empty()) {
            content.text = decodedText();
            return;
        }
    }
    if (!markedAttachment && contentType == "text/html" && name.empty()) {
        appendJoined(content.html, decodedText(), "<hr>");
        return;
    }

    // 0.74 of the stored length for base64 (not three quarters: line breaks are stored too).
    uint64_t size = body.size();
    if (lower(trim(header("content-transfer-encoding"))) == "base64") size = size * 37 / 50;
    Attachment record{path, name.empty() ? madeUpName(*this) : std::move(name), contentType, size};
    std::string cid = contentId();
    if (!cid.empty() && contentType.starts_with("image/") && !markedAttachment)
        cidImages[std::move(cid)] = std::move(record);
    else
        content.attachments.push_back(std::move(record));
}

MessageContent extractContent(const MimePart& root) {
    return extractContent(root, findCalendarBody(root).part);
}

MessageContent extractContent(const MimePart& root, const MimePart* card) {
    MessageContent content;
    std::map<std::string, Attachment> cidImages;
    if (isCalendarBody(root, card)) return content;
    root.collectContent(content, cidImages, card);
    std::vector<std::string> cids;
    cids.reserve(cidImages.size());
    for (const auto& entry : cidImages) cids.push_back(entry.first);
    const std::vector<bool> referenced = referencedCids(content.html, cids);
    size_t i = 0;
    for (auto& [cid, record] : cidImages) {
        content.inlineImages.emplace_hint(content.inlineImages.end(), cid, record.path);
        if (!referenced[i++]) content.attachments.push_back(std::move(record));
    }
    return content;
}

}  // namespace kivo
