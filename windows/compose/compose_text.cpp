/*
 * Works out the texts and caret positions of a message being written, from the arguments alone and
 * with no shared state. The starting body puts the signature between line feeds, and switching
 * signatures relies on that layout to swap, remove or insert a block. For completions, one
 * function finds the bounds of the entry around the caret; both the lookup fragment and the
 * replacement use it, so they agree on the entry as long as text and caret are unchanged between
 * them.
 */
#include "windows/compose/compose_text.h"

#include <algorithm>

#include "core/text.h"

namespace kivo {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The result is a view into the caller's text and must not outlive it.
std::u16string_view trimBlanks(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isSeparator(char16_t c) {
    return c == u',' || c == u';';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string composeBody(std::string_view mode, std::string_view signatureBlock, std::string_view body) {
    std::string out;
    if (mode == "reply" || mode == "forward") {
        // With signature "S" and body "Q" a reply becomes "\n\nS\n\nQ"; without a signature,
        // "\n\nQ".
        out = "\n\n";
        if (!signatureBlock.empty()) {
            out += signatureBlock;
            out += "\n\n";
        }
        out += body;
    } else {
        out = body;
        if (!signatureBlock.empty()) {
            out += "\n\n";
            out += signatureBlock;
        }
    }
    return out;
}

ComposeFocus firstFocus(int focusBody, std::u16string_view to, std::u16string_view subject,
                        std::string_view mode) {
    const bool noTo = trimBlanks(to).empty();
    const bool hasSubject = !trimBlanks(subject).empty();
    const ComposeFocus otherwise = mode == "reply" ? ComposeFocus::body : ComposeFocus::subject;
    // A focusBody of 1 passes over an empty To field; only a filled To with a blank subject,
    // outside a reply, still leads to the subject.
    if (focusBody == 1) return hasSubject || noTo ? ComposeFocus::body : otherwise;
    if (noTo) return ComposeFocus::to;
    return hasSubject ? ComposeFocus::body : otherwise;
}

std::u16string composeHeading(std::u16string_view subject, std::string_view mode) {
    std::u16string_view s = trimBlanks(subject);
    if (!s.empty()) return std::u16string(s);
    if (mode == "reply") return u"Reply";
    if (mode == "forward") return u"Forward";
    return u"New message";
}

std::u16string switchSignature(std::u16string_view body, std::u16string_view oldBlock,
                               std::u16string_view newBlock, std::u16string_view initialBody) {
    std::u16string out(body);
    if (!oldBlock.empty()) {
        size_t at = out.find(oldBlock);
        if (at == std::u16string::npos) return out;  // edited away: the user's text stays as it is
        if (!newBlock.empty()) {
            out.replace(at, oldBlock.size(), newBlock);
        } else {
            // Only the line feeds before the block go. "\n\nS\n\nQ" becomes "\n\nQ", so a
            // signature "T" added later gives "\n\nT\n\nQ" again.
            size_t from = at;
            while (from > 0 && out[from - 1] == u'\n') --from;
            out.erase(from, at + oldBlock.size() - from);
        }
        return out;
    }
    if (newBlock.empty()) return out;
    // Searching for an empty text would match at 0 and put the signature on top, so an empty
    // initialBody counts as not found.
    size_t quote = initialBody.empty() ? std::u16string::npos : out.find(initialBody);
    if (quote != std::u16string::npos)
        out.insert(quote, std::u16string(newBlock) + u"\n\n");
    else
        out += u"\n\n" + std::u16string(newBlock);
    return out;
}

std::string trimAddressText(std::string_view text) {
    std::string s = trim(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == ',' || s.back() == ';')) s.pop_back();
    return s;
}

bool mentionsAttachment(std::string_view body) {
    size_t start = 0;
    // The "<=" also admits an empty last line; after it, start is one past the size and the loop
    // ends.
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(start, end - start);
        if (startsWith(line, "-- ") || startsWith(line, "On ")) return false;
        if (!startsWith(line, ">") && ifind(line, "attach") != std::string_view::npos) return true;
        start = end + 1;
    }
    return false;
}

AddressEntry addressEntryAt(std::u16string_view text, size_t caret) {
    caret = std::min(caret, text.size());
    AddressEntry e;
    // Looks at the character before the caret, so a separator right at the caret ends this entry.
    // In "ann, bo; cy" with the caret at 7, start is 4 and end is 7.
    for (size_t i = caret; i > 0; --i) {
        if (isSeparator(text[i - 1])) {
            e.start = i;
            break;
        }
    }
    e.end = text.size();
    for (size_t i = caret; i < text.size(); ++i) {
        if (isSeparator(text[i])) {
            e.end = i;
            break;
        }
    }
    return e;
}

std::u16string suggestionFragment(std::u16string_view text, size_t caret) {
    // Clamped here too, since the length caret - e.start below needs the same caret that the entry
    // was found with.
    caret = std::min(caret, text.size());
    AddressEntry e = addressEntryAt(text, caret);
    return std::u16string(trimBlanks(text.substr(e.start, caret - e.start)));
}

std::u16string replaceAddressEntry(std::u16string_view text, size_t& caret, std::u16string_view address) {
    AddressEntry e = addressEntryAt(text, caret);
    // The entry starts right after the separator and includes the blank there, so the space has to
    // be put back. "ann, bo" with the caret at 7 and address "X" becomes "ann, X, " with the caret
    // at 8.
    std::u16string replacement = e.start > 0 ? u" " : u"";
    replacement += address;
    replacement += u", ";
    std::u16string out(text.substr(0, e.start));
    out += replacement;
    // Skips the old separator, because the replacement brings its own comma.
    if (e.end < text.size()) out += text.substr(e.end + 1);
    caret = e.start + replacement.size();
    return out;
}

}  // namespace kivo
