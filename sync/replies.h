#pragma once
// The text of replies and forwards made from a received message: subjects, recipients, References, the
// quoted or forwarded text with its attribution, and the signature block under the user's text. Pure
// functions: any message, however malformed, gives a result; results end their lines in LF alone.
//
//   auto [to, cc] = replyRecipients(message, account.email, replyAll, inSentFolder);
//   compose.to = joinAddresses(to);
//   compose.subject = replySubject(message.subject);
//   compose.body = "\n\n" + replyQuote(message, toUtf8(longDate(message.date)));   // ui/dates: ICU, user's
//   locale compose.inReplyTo = message.messageId; compose.references = replyReferences(message);

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/address.h"
#include "sync/message.h"

namespace kivo {

// "Re: " before the trimmed subject, unless it begins with "re:", "re[" or "re :" (any letter case).
std::string replySubject(std::string_view subject);
// "Fwd: " before the trimmed subject, unless it begins with "fwd:" or "fw:" (any letter case).
std::string forwardSubject(std::string_view subject);

// The message's plain text (its HTML as text when the plain text is blank), LF line ends, without white
// space at the end.
std::string plainBody(const Message& message);

// References, else In-Reply-To, followed by the message's own Message-ID unless it is already there.
std::string replyReferences(const Message& message);

// The addresses that have an e-mail, as display text joined with ", ".
std::string joinAddresses(const std::vector<Address>& addresses);

// The "Forwarded message" block: From, Date (when `dateText` is not empty), Subject, To and Cc lines, an
// empty line and the plain body.
std::string forwardBlock(const Message& message, std::string_view dateText);

// "-- " and a line break before the signature, without its trailing white space; "" for a blank one.
std::string signatureBlock(std::string_view signature);

// Each line after "> " (">" alone for an empty line, and no space before a line already quoted), without
// blank lines at the start or white space at the end; "" for a blank text.
std::string quoteText(std::string_view text);

// "On <date>, <sender> wrote:" ("<sender> wrote:" without a date; "someone" without a sender) and the
// quoted plain body.
std::string replyQuote(const Message& message, std::string_view dateText);

// The To and Cc lists of a reply (Reply-To or From; with reply-all also To and Cc), without the own
// address and without repeats (compared by e-mail, ignoring ASCII case). Own mail (`ownMail`, the message
// lies in the Sent folder, or it comes from `ownAddress`) goes back to its recipients.
std::pair<std::vector<Address>, std::vector<Address>> replyRecipients(const Message& message,
                                                                      std::string_view ownAddress,
                                                                      bool replyAll, bool ownMail);

}  // namespace kivo
