// The attachment mark of a message list row, read from the BODYSTRUCTURE item.
#include "core/text.h"
#include "net/imap_values.h"

namespace kivo {

bool ImapValue::mentionsAttachment() const {
    if (kind == Text) return iequals(text, "attachment");
    for (const ImapValue& item : items) {
        if (item.mentionsAttachment()) return true;
    }
    return false;
}

// An image or a PDF directly inside a mixed body marks the message; a text part marks it only when it
// is disposed as an attachment; parts of an alternative or related body only when the word stands in them.
bool ImapValue::hasAttachment() const {
    if (kind != List || items.empty()) return false;
    if (!items[0].isList()) return mentionsAttachment();  // a single part: the word is in its disposition

    size_t parts = 0;
    while (parts < items.size() && items[parts].isList()) ++parts;
    const std::string subtype = parts < items.size() ? lower(items[parts].text) : std::string();

    for (size_t i = 0; i < parts; ++i) {
        const ImapValue& part = items[i];
        if (subtype != "mixed") {
            if (part.hasAttachment()) return true;
        } else if (part.at(0).isList()) {
            if (part.hasAttachment()) return true;
        } else {
            const ImapValue& type = part.at(0);
            if (!iequals(type.isText() ? std::string_view(type.text) : std::string_view(), "text"))
                return true;
            if (part.mentionsAttachment()) return true;
        }
    }
    return false;
}

}  // namespace kivo
