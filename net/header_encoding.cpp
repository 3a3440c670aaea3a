/*
 * Builds the text of outgoing mail headers from UTF-8 bytes. Printable ASCII stays readable, and
 * other text becomes base64 words that fold over several lines. formatAddress strips line breaks
 * from a display name before choosing its plain, quoted or encoded form, and addressHeader joins
 * such mailboxes into one folded header. The functions share no state, so they can be called in
 * any order.
 */
#include "net/header_encoding.h"

#include <algorithm>

#include "core/base64.h"
#include "core/text.h"
#include "net/recipients.h"

namespace kivo {

namespace {

// Bytes a header can carry as they are: printable ASCII and the space.
bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b <= 0x7e;
    });
}

// In UTF-8 the bytes after a sequence's first have the top bits 10: "é" is C3 A9, where A9 & C0
// gives 80 but C3 & C0 gives C0.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

constexpr size_t kWordInputBytes = 45;  // 45 bytes of input make a 72-character encoded word
constexpr size_t kMessageIdLimit = 8000;
constexpr size_t kPlainValueLimit = 900;  // longest value written as it stands, leaving room for its header

}  // namespace

std::string toEncodedWords(std::string_view text) {
    std::string out;
    // Each full word costs 12 framing characters and 3 for its fold. For 90 bytes this reserves
    // 120 + 30 + 20 = 170, and 147 are used.
    out.reserve(text.size() / 3 * 4 + text.size() / kWordInputBytes * 15 + 20);
    size_t start = 0;
    while (start < text.size()) {
        size_t window = std::min(start + kWordInputBytes, text.size());
        // With 44 ASCII bytes and then "é", the window ends at 45, inside the "é"; end steps back
        // to 44 and the next word takes both bytes.
        size_t end = window;
        while (end > start && end < text.size() && isContinuationByte(text[end])) --end;
        // Only bytes that are not UTF-8 can leave a window without a place to cut: cut at the window then,
        // so every word takes at least one byte and the loop always ends.
        if (end == start) end = window;
        if (start > 0) out += "\r\n ";
        out += "=?UTF-8?B?";
        out += base64Encode(text.substr(start, end - start));
        out += "?=";
        start = end;
    }
    return out;
}

std::string encodeWord(std::string_view text) {
    // CR and LF are not printable, so text holding them is encoded and cannot break the header
    // line.
    if (isPrintableAscii(text)) return std::string(text);
    return toEncodedWords(text);
}

std::string encodeHeaderText(std::string_view text) {
    if (isPrintableAscii(text) && text.size() <= kPlainValueLimit) return std::string(text);
    return toEncodedWords(text);
}

std::string headerValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

std::string formatAddress(const Address& address) {
    // Checked ahead of every return, since each form below writes the address as it stands.
    checkAddress(address.email);
    std::string name = trim(headerValue(address.name), kWhitespace);
    if (name.empty()) return address.email;
    if (!isPrintableAscii(name)) return toEncodedWords(name) + " <" + address.email + ">";
    std::string display;
    // Unquoted, the comma in "Doe, Jane" would separate two mailboxes.
    if (name.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) {
        display = name;
    } else {
        display += '"';
        for (char c : name) {
            if (c == '"' || c == '\\') display += '\\';
            display += c;
        }
        display += '"';
    }
    // Encodes the name, not display, whose quotes and backslashes are header syntax.
    if (display.size() > kPlainValueLimit) display = toEncodedWords(name);
    return display + " <" + address.email + ">";
}

std::string addressHeader(const char* name, const std::vector<Address>& list) {
    if (list.empty()) return {};
    std::vector<std::string> mailboxes;
    mailboxes.reserve(list.size());
    for (const auto& address : list) mailboxes.push_back(formatAddress(address));
    return std::string(name) + ": " + join(mailboxes, ",\r\n ") + "\r\n";
}

std::string collectMessageIds(std::string_view text) {
    std::string out;
    size_t open = text.find('<');
    while (open != std::string_view::npos) {
        size_t pos = open + 1;
        while (pos < text.size() && text[pos] != '>' && text[pos] >= '!' && text[pos] <= '~' &&
               text[pos] != '<')
            ++pos;
        size_t inner = pos - open - 1;
        // At most 248 inner characters, so 250 with the brackets.
        if (pos < text.size() && text[pos] == '>' && inner >= 1 && inner <= 248) {
            if (!out.empty()) out += ' ';
            out.append(text.substr(open, inner + 2));
            // Tested after appending, so the result can reach 8000 + 1 + 250 = 8251 bytes.
            if (out.size() > kMessageIdLimit) break;
            open = text.find('<', pos + 1);
        } else {
            // Resumes just after the failed "<", so "<a <b@c>" still yields "<b@c>".
            open = text.find('<', open + 1);
        }
    }
    return out;
}

}  // namespace kivo
