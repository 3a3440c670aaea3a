#include "format/mailto.h"

#include "core/charset.h"
#include "core/error.h"
#include "core/percent_encoding.h"
#include "core/text.h"
#include "format/text_to_html.h"

namespace kivo {

namespace {

// %-decoded bytes as UTF-8 text.
std::string decodeValue(std::string_view text) {
    return decodeCharset(percentDecode(text), "utf-8");
}

// A value that lands in a header must stay on its line: a line break or NUL in it is how a link would
// add headers (a Bcc, say) of its own to the message.
void refuseLineBreaks(const std::string& value, const char* what) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) return;
    std::string shown = value;
    for (char& c : shown)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    throw Error(what + shown);
}

void appendRecipients(std::string& field, std::string value) {
    refuseLineBreaks(value, "Invalid address: ");
    if (!field.empty()) field += ", ";
    field += value;
}

}  // namespace

MailtoLink parseMailto(std::string_view link) {
    MailtoLink out;
    std::string text = trim(link);
    std::string_view rest = text;
    if (istartsWith(rest, "mailto:")) rest.remove_prefix(7);
    const size_t query = rest.find('?');
    out.to = decodeValue(rest.substr(0, query));
    refuseLineBreaks(out.to, "Invalid address: ");
    if (query == std::string_view::npos) return out;
    for (const std::string& field : split(rest.substr(query + 1), '&')) {
        const size_t equals = field.find('=');
        const std::string name = lower(std::string_view(field).substr(0, equals));
        std::string value =
            equals == std::string::npos ? std::string() : decodeValue(field.substr(equals + 1));
        if (name == "to") {
            appendRecipients(out.to, std::move(value));
        } else if (name == "cc") {
            appendRecipients(out.cc, std::move(value));
        } else if (name == "bcc") {
            appendRecipients(out.bcc, std::move(value));
        } else if (name == "subject") {
            refuseLineBreaks(value, "Invalid subject: ");
            out.subject = std::move(value);
        } else if (name == "body") {
            out.body = normalizeLineEnds(value);
        }
    }
    return out;
}

}  // namespace kivo
