/*
 * Turns a received message into the strings and address lists that a reply or a forward starts
 * from. The functions share no state and only read the message, so they can be called in any
 * order. Body text takes one path: plainBody picks and tidies it, then forwardBlock appends it
 * unquoted while replyQuote sends it through quoteText. Recipients are compared by a lower-case
 * key, but the lists returned keep each address as the message wrote it.
 */
#include "sync/replies.h"

#include <set>

#include "core/text.h"
#include "format/address_list.h"
#include "format/html_to_text.h"
#include "format/text_to_html.h"

namespace kivo {

namespace {

// Line ends as LF and no white space at the end.
std::string tidyEnd(std::string_view text) {
    std::string out = normalizeLineEnds(text);
    out.resize(trimEnd(out).size());
    return out;
}

std::string prefixed(std::string_view subject, std::initializer_list<std::string_view> known,
                     std::string_view prefix) {
    // A subject with a known start keeps its own spelling: "RE: Lunch" stays as it is and "Lunch"
    // becomes "Re: Lunch". An empty subject gives the bare prefix.
    std::string trimmed = trim(subject);
    for (std::string_view start : known)
        if (istartsWith(trimmed, start)) return trimmed;
    return std::string(prefix) + trimmed;
}

// What addresses are compared by: the e-mail, trimmed and in lower case; empty for none.
std::string addressKey(const Address& address) {
    return lower(trim(address.email));
}

}  // namespace

std::string replySubject(std::string_view subject) {
    return prefixed(subject, {"re:", "re[", "re :"}, "Re: ");
}

std::string forwardSubject(std::string_view subject) {
    return prefixed(subject, {"fwd:", "fw:"}, "Fwd: ");
}

std::string plainBody(const Message& message) {
    if (message.text.find_first_not_of(kWhitespace) != std::string::npos) return tidyEnd(message.text);
    return tidyEnd(htmlToText(message.html));
}

std::string replyReferences(const Message& message) {
    std::string references = trim(message.references);
    if (references.empty()) references = trim(message.inReplyTo);
    const std::string id = trim(message.messageId);
    // The id is looked for as a substring: "<a> <b>" stays the same for the id "<b>" and becomes
    // "<a> <b> <c>" for "<c>". With no earlier references the id stands alone, without a leading
    // space.
    if (!id.empty() && references.find(id) == std::string::npos) {
        if (!references.empty()) references += ' ';
        references += id;
    }
    return references;
}

std::string joinAddresses(const std::vector<Address>& addresses) {
    std::string out;
    for (const Address& address : addresses) {
        // Skipped before the separator is added, so an entry without an e-mail leaves no stray ",
        // ".
        if (trim(address.email).empty()) continue;
        if (!out.empty()) out += ", ";
        out += addressText(address);
    }
    return out;
}

std::string forwardBlock(const Message& message, std::string_view dateText) {
    std::string out = "---------- Forwarded message ---------\n";
    if (!message.from.empty()) out += "From: " + joinAddresses(message.from) + "\n";
    if (!dateText.empty()) out += "Date: " + std::string(dateText) + "\n";
    out += "Subject: " + message.subject + "\n";
    if (!message.to.empty()) out += "To: " + joinAddresses(message.to) + "\n";
    if (!message.cc.empty()) out += "Cc: " + joinAddresses(message.cc) + "\n";
    out += "\n";
    out += plainBody(message);
    out += "\n";
    return out;
}

std::string signatureBlock(std::string_view signature) {
    std::string rest = tidyEnd(signature);
    if (rest.empty()) return {};
    return "-- \n" + rest;
}

std::string quoteText(std::string_view text) {
    const std::string tidy = tidyEnd(text);
    std::string_view rest = tidy;
    // For an empty text the search gives npos; min brings it down to the size, because
    // remove_prefix beyond the size is undefined.
    rest.remove_prefix(std::min(rest.find_first_not_of('\n'), rest.size()));
    if (rest.empty()) return {};
    std::string out;
    out.reserve(rest.size() + rest.size() / 16 + 16);
    // "Hi\n\n> old" becomes "> Hi\n>\n>> old\n": the last line has no line break in the tidied
    // text but gets one here, and then the loop ends.
    for (;;) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (line.empty())
            out += ">";
        else if (line[0] == '>')
            out.append(">").append(line);
        else
            out.append("> ").append(line);
        out += '\n';
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

std::string replyQuote(const Message& message, std::string_view dateText) {
    const std::string sender = message.from.empty() ? "someone" : addressText(message.from[0]);
    std::string out =
        dateText.empty() ? sender + " wrote:\n" : "On " + std::string(dateText) + ", " + sender + " wrote:\n";
    out += quoteText(plainBody(message));
    return out;
}

std::pair<std::vector<Address>, std::vector<Address>> replyRecipients(const Message& message,
                                                                      std::string_view ownAddress,
                                                                      bool replyAll, bool ownMail) {
    const std::string own = lower(trim(ownAddress));  // empty: no own key
    // Without an own address nothing may match: a sender without an e-mail has an empty key too
    // and would pass for the user.
    const bool fromSelf =
        ownMail || (!message.from.empty() && !own.empty() && addressKey(message.from[0]) == own);

    std::vector<const Address*> toCandidates;
    if (fromSelf) {
        for (const Address& a : message.to) toCandidates.push_back(&a);
    } else {
        for (const Address& a : message.replyTo.empty() ? message.from : message.replyTo)
            toCandidates.push_back(&a);
        if (replyAll)
            for (const Address& a : message.to) toCandidates.push_back(&a);
    }

    // To and Cc share this set, so an address taken into To is not repeated in Cc. A reply to all
    // on mail from Ann to the user and Bob, with Bob in Cc again, gives To: Ann, Bob and an empty
    // Cc.
    std::set<std::string> seen;
    // Own mail answered to its recipients alone keeps the own address: a note to self goes back to self.
    auto add = [&](std::vector<Address>& list, const Address& address, bool skipOwn) {
        const std::string key = addressKey(address);
        if (key.empty() || seen.count(key) || (skipOwn && !own.empty() && key == own)) return;
        seen.insert(key);
        list.push_back(address);
    };
    std::vector<Address> to, cc;
    const bool keepOwnInTo = fromSelf && !replyAll;
    for (const Address* a : toCandidates) add(to, *a, !keepOwnInTo);
    if (replyAll)
        for (const Address& a : message.cc) add(cc, a, true);

    // To ends up empty when its candidates were all without e-mail or the own address. Cc then
    // moves up, else the first sender is taken unfiltered, even the own address. Both lists stay
    // empty only if From is empty too.
    if (to.empty()) {
        if (!cc.empty())
            std::swap(to, cc);
        else if (!message.from.empty())
            to.push_back(message.from[0]);
    }
    return {std::move(to), std::move(cc)};
}

}  // namespace kivo
