// Whole messages from hostile bytes: parsing never fails, every text is UTF-8, every listed part can be
// found again, and one part read through its remembered place equals the part read by a fresh parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/utf8.h"
#include "format/html_to_text.h"
#include "format/mime_part.h"
#include "sync/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivo::Message message;
    message.raw.assign(reinterpret_cast<const char*>(data), size);
    kivo::parseMessage(message);
    if (!kivo::isUtf8(message.subject) || !kivo::isUtf8(message.text) || !kivo::isUtf8(message.html))
        std::abort();
    std::string scratch;
    const kivo::MimePart root = kivo::parseMime(kivo::withLineFeeds(message.raw, scratch));
    for (const kivo::Attachment& attachment : message.attachments) {
        if (!kivo::isUtf8(attachment.name)) std::abort();
        const kivo::MimePart* part = root.find(attachment.path);
        if (!part) std::abort();
        if (kivo::attachmentData(message, attachment.path) != part->decodedBody()) std::abort();
    }
    for (const auto& [cid, path] : message.inlineImages)
        if (!root.find(path)) std::abort();
    if (!kivo::isUtf8(kivo::htmlToText(message.html))) std::abort();
    return 0;
}
