#pragma once
// "mailto:" links, as followed in a shown message: the recipients, subject and body that fill a new
// message. Links come from mail, so a link whose recipients or subject would break out of their header
// (a line break or a NUL after %-decoding) is refused; everything else is read leniently.
//
//   MailtoLink link = parseMailto("mailto:ann@example.org?cc=bo@example.org&subject=Lunch%3F");
//   // link.to "ann@example.org", link.cc "bo@example.org", link.subject "Lunch?"

#include <string>
#include <string_view>

namespace kivo {

// Every field is UTF-8 after %-decoding (bytes that are not UTF-8 are read as Windows-1252), empty when
// the link has no such part. The recipient fields are typed recipient text, not yet split into addresses.
struct MailtoLink {
    std::string to;       // the address part and every "to" value, joined with ", "
    std::string cc;       // every "cc" value, joined with ", "
    std::string bcc;      // every "bcc" value, joined with ", "
    std::string subject;  // the last "subject" value
    std::string body;     // the last "body" value, line ends as LF
};

// Reads a link with or without its "mailto:" scheme (any letter case). Field names are matched ignoring
// case, unknown ones ignored; '+' stays '+'. Raises Error "Invalid address: " + the value for a recipient,
// and "Invalid subject: " + the value for a subject, holding CR, LF or NUL (shown with those as spaces).
MailtoLink parseMailto(std::string_view link);

}  // namespace kivo
