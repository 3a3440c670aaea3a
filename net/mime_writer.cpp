/*
 * Composes the whole message in one string, headers first and then the MIME body. buildMessage
 * checks the sender, makes the Message-ID, writes the headers, and builds the text, HTML or
 * calendar content as an entity that begins with its own Content-Type header. Without attachments
 * or an invitation that entity is appended straight to the headers and completes the top header
 * block; otherwise it becomes the first part of a multipart/mixed body, followed by the
 * attachments. The top header block must therefore stay open, without a blank line, until that
 * choice is made.
 */
#include "net/mime_writer.h"

#include <ctime>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/date_time.h"
#include "core/percent_encoding.h"
#include "core/random.h"
#include "core/text.h"
#include "core/version.h"
#include "net/header_encoding.h"
#include "net/quoted_printable_encoder.h"
#include "net/recipients.h"

namespace kivo {

namespace {

constexpr size_t kLineLimit = 998;       // RFC 5322: no line of a message may be longer
constexpr size_t kReferencesLine = 900;  // References lines are laid out to at most this many characters
constexpr size_t kBase64Line = 76;
constexpr size_t kParameterPiece = 900;  // longest piece of a parameter value on one line

// The last "@" counts, so a quoted local part that itself holds one still yields the domain. An
// address without one gives "localhost", which keeps the Message-ID in its left@right form.
std::string messageIdDomain(const std::string& fromEmail) {
    size_t at = fromEmail.rfind('@');
    if (at == std::string::npos) return "localhost";
    return fromEmail.substr(at + 1);
}

// References: items joined by spaces, a new folded line whenever one would pass 900 characters.
std::string referencesValue(const std::string& ids) {
    std::string value;
    size_t lineLength = 0;
    for (const auto& item : splitWords(ids)) {
        if (lineLength == 0) {
            value += item;
            lineLength = item.size();
        } else if (lineLength + 1 + item.size() > kReferencesLine) {
            // The fold's own space is not counted in lineLength, nor is "References: " on the
            // first line; the gap between 900 and 998 absorbs both. Two items of 450 characters
            // make 450 + 1 + 450 = 901, so the second starts a new line. An item longer than 900
            // is written whole on its own line.
            value += "\r\n ";
            value += item;
            lineLength = item.size();
        } else {
            value += ' ';
            value += item;
            lineLength += 1 + item.size();
        }
    }
    return value;
}

// 57 bytes encode to 76 characters, so 100 bytes give 136 characters: a line of 76 and one of 60.
// The last line ends in CRLF too, which lets callers write a "--" boundary right after it; empty
// data adds nothing.
void appendBase64Lines(std::string& out, std::string_view data) {
    std::string encoded = base64Encode(data);
    for (size_t pos = 0; pos < encoded.size(); pos += kBase64Line) {
        out.append(encoded, pos, kBase64Line);
        out += "\r\n";
    }
}

// Gives the part's headers, the blank line and the encoded text, with no line end added after it.
// A caller that puts a boundary next writes the CRLF first.
std::string textEntity(const char* subtype, const std::string& text) {
    return std::string("Content-Type: text/") + subtype +
           "; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           encodeQuotedPrintable(text);
}

// The type goes unquoted into a header, so an unusable value is replaced whole: "text/plain;
// charset=x" becomes application/octet-stream, not text/plain.
std::string attachmentType(const std::string& mimeType) {
    if (mimeType.find('/') == std::string::npos || mimeType.find_first_of(" \t\r\n;\"") != std::string::npos)
        return "application/octet-stream";
    return mimeType;
}

// A name that can stand between double quotes as it is. A backslash would escape the byte after it in a
// quoted string (file names on Linux may hold one), so such a name takes the encoded forms as well.
bool isPlainFileName(std::string_view name) {
    if (name.size() > kParameterPiece) return false;
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e || c == '"' || c == '\\') return false;
    }
    return true;
}

// The name and filename parameters of an attachment. A name too long for one header line is still written
// whole: the encoded word splits into folded words, the filename* value into RFC 2231 continuations, and
// the two filename forms go on lines of their own.
struct FileNameParameters {
    std::string name;      // for Content-Type
    std::string filename;  // for Content-Disposition
};

FileNameParameters fileNameParameters(const std::string& rawName) {
    std::string name = headerValue(rawName);
    if (isPlainFileName(name)) {
        std::string quoted = "\"" + name + "\"";
        return {"name=" + quoted, "filename=" + quoted};
    }
    std::string word = "=?UTF-8?B?" + base64Encode(name) + "?=";
    if (word.size() > kParameterPiece) word = toEncodedWords(name);
    std::string percent = percentEncode(name);  // the RFC 2231 form
    std::string extended;
    if (percent.size() <= kParameterPiece) {
        extended = "filename*=UTF-8''" + percent;
    } else {
        size_t pos = 0;
        for (int index = 0; pos < percent.size(); ++index) {
            // If the cut falls one character into an escape, percent[end - 1] is its "%" and the
            // cut moves back one; two characters in, it moves back two. A first piece with a "%"
            // at offset 898 thus ends at 898, not 900. Such a piece still holds at least 898
            // characters, so the loop advances.
            size_t end = std::min(pos + kParameterPiece, percent.size());
            if (end < percent.size()) {  // never split a "%XX"
                if (percent[end - 1] == '%')
                    end -= 1;
                else if (percent[end - 2] == '%')
                    end -= 2;
            }
            if (index > 0) extended += ";\r\n ";
            // Pieces are numbered from 0 and the charset prefix stands on the first alone. The
            // star after the number marks the piece as percent-encoded.
            extended += "filename*" + std::to_string(index) + "*=" + (index == 0 ? "UTF-8''" : "");
            extended.append(percent, pos, end - pos);
            pos = end;
        }
    }
    std::string quotedWord = "\"" + word + "\"";
    // Built just to be measured: the header line as it would stand with both forms on it.
    std::string oneLine = "Content-Disposition: attachment; filename=" + quotedWord + "; " + extended;
    const char* separator =
        oneLine.size() <= kLineLimit && extended.find('\n') == std::string::npos ? "; " : ";\r\n ";
    return {"name=" + quotedWord, "filename=" + quotedWord + separator + extended};
}

// Expects out to be at the start of a line and leaves it so. The closing delimiter after the last
// part is the caller's job.
void appendAttachment(std::string& out, const std::string& boundary, const OutgoingAttachment& attachment) {
    FileNameParameters parameters = fileNameParameters(attachment.name);
    out += "--";
    out += boundary;
    out += "\r\nContent-Type: ";
    out += attachmentType(attachment.mimeType);
    out += "; ";
    out += parameters.name;
    out += "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; ";
    out += parameters.filename;
    out += "\r\n\r\n";
    appendBase64Lines(out, attachment.data);
}

// Dropping everything but A to Z keeps the value from ending the header line or adding a
// parameter: "re-ply;" becomes REPLY.
std::string inviteMethodName(const std::string& method) {
    std::string out;
    for (char c : upper(method))
        if (isAsciiUpper(c)) out += c;
    return out;
}

size_t sizeEstimate(const OutgoingMessage& message) {
    size_t size = 4096 + message.subject.size() * 2 + message.references.size();
    size += (message.text.size() + message.html.size()) * 5 / 4;
    size += message.inviteIcs.size() * 3;  // calendar part and its invite.ics copy
    for (const auto& attachment : message.attachments)
        size += attachment.data.size() / 57 * 78 + 1024 + attachment.name.size() * 5;
    for (const auto* list : {&message.to, &message.cc, &message.bcc})
        for (const auto& address : *list) size += address.name.size() * 2 + address.email.size() + 16;
    return size;
}

}  // namespace

BuiltMessage buildMessage(const OutgoingMessage& message) {
    // Comes first because the address's domain is copied into the Message-ID below by plain
    // concatenation.
    checkAddress(message.fromEmail);
    BuiltMessage built;
    std::time_t now = std::time(nullptr);
    built.messageId = "<";
    built.messageId += randomHex(12);
    built.messageId += '.';
    built.messageId += std::to_string(now);
    built.messageId += '@';
    built.messageId += messageIdDomain(message.fromEmail);
    built.messageId += '>';

    std::string& raw = built.raw;
    raw.reserve(sizeEstimate(message));
    raw += "Date: " + rfc5322Date(now) + "\r\n";
    raw += addressHeader("From", {Address{message.fromName, message.fromEmail}});
    raw += addressHeader("To", message.to);
    raw += addressHeader("Cc", message.cc);
    if (message.includeBcc) raw += addressHeader("Bcc", message.bcc);
    raw += "Subject: " + encodeHeaderText(headerValue(message.subject)) + "\r\n";
    raw += "Message-ID: " + built.messageId + "\r\n";
    std::string inReplyTo = collectMessageIds(message.inReplyTo);
    // With a single id, find gives npos and substr keeps the whole text.
    if (!inReplyTo.empty()) raw += "In-Reply-To: " + inReplyTo.substr(0, inReplyTo.find(' ')) + "\r\n";
    std::string references = collectMessageIds(message.references);
    if (!references.empty()) raw += "References: " + referencesValue(references) + "\r\n";
    raw += std::string("MIME-Version: 1.0\r\nUser-Agent: Kivo/") + kVersion + "\r\n";

    std::string body;
    bool invitation = !message.inviteIcs.empty();
    if (invitation) {
        // In multipart/alternative the last part is the preferred one, so plain text comes first.
        // "=_" cannot occur in quoted-printable or base64 output, so no encoded line can be
        // mistaken for the boundary.
        std::string boundary = "=_cal_" + randomHex(8);
        body = "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary +
               "\r\n";
        body += textEntity("plain", message.text);
        body += "\r\n--" + boundary + "\r\nContent-Type: text/calendar; charset=UTF-8; method=" +
                inviteMethodName(message.inviteMethod) + "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        appendBase64Lines(body, message.inviteIcs);
        // No CRLF is needed before this delimiter, unlike the one above: appendBase64Lines has
        // already ended the line.
        body += "--" + boundary + "--\r\n";
    } else if (!message.html.empty()) {
        std::string boundary = "=_alt_" + randomHex(8);
        body = "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary +
               "\r\n";
        body += textEntity("plain", message.text);
        body += "\r\n--" + boundary + "\r\n";
        body += textEntity("html", message.html);
        body += "\r\n--" + boundary + "--\r\n";
    } else {
        body = textEntity("plain", message.text);
    }

    if (message.attachments.empty() && !invitation) {
        raw += body;
        return built;
    }
    std::string boundary = "=_mix_" + randomHex(8);
    raw += "Content-Type: multipart/mixed; boundary=\"" + boundary +
           "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n--" + boundary + "\r\n";
    raw += body;
    // The body may be quoted-printable text without a final line end, and the next delimiter must
    // start on a new line.
    raw += "\r\n";
    for (const auto& attachment : message.attachments) appendAttachment(raw, boundary, attachment);
    // The same calendar text goes out again as a file, for readers that pass over the inline
    // calendar part.
    if (invitation) appendAttachment(raw, boundary, {"invite.ics", "application/ics", message.inviteIcs});
    raw += "--" + boundary + "--\r\n";
    return built;
}

}  // namespace kivo
