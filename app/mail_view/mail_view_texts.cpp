/*
 * Turns counts, connection states and address lists into the short texts that the mail view draws.
 * Each function works from its arguments alone and keeps no state. Text of unbounded length goes
 * through `shownPart`, which `rowNames` applies last, so its own prefix counts towards the limit
 * too.
 */
#include "app/mail_view/mail_view_texts.h"

#include "core/text.h"
#include "ui/wide_text.h"

namespace kivo {

std::u16string groupedCount(int64_t n) {
    if (n == 0) return {};
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // as signed would overflow.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return (n < 0 ? u"-" : u"") + toWide(groupedDigits(magnitude));
}

std::u16string unreadText(int64_t n) {
    return n > 9999 ? u"9999+" : toWide(std::to_string(n));
}

std::u16string statusTooltip(const AccountEntry& e) {
    const std::string& s = e.status;
    if (e.account.kind == "server") {
        if (s == "idle") return u"From your Kivo server \u2014 live";
        if (s == "poll") return u"From your Kivo server \u2014 checking every minute";
        if (s == "connecting") return u"From your Kivo server \u2014 connecting\u2026";
        return e.statusError.empty() ? u"Offline" : toWide(e.statusError);
    }
    if (s == "idle") return u"Push connected";
    if (s == "poll") return u"Checking every 20 s (server has no push)";
    if (!e.statusError.empty()) return u"Not connected: " + toWide(e.statusError);
    return u"Connecting\u2026";
}

std::u16string shownPart(std::u16string text) {
    if (text.size() <= kShownTextLimit) return text;
    size_t cut = kShownTextLimit;
    if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;  // never half a surrogate pair
    text.resize(cut);
    return text;
}

std::u16string rowNames(const MsgHead& row, bool showTo) {
    std::u16string names;
    for (const Address& a : showTo ? row.to : row.from) {
        // Stops a very long recipient list early, as names past the limit would be cut anyway.
        if (names.size() > kShownTextLimit) break;
        if (!names.empty()) names += u", ";
        names += toWide(a.name.empty() ? a.email : a.name);
    }
    if (names.empty()) names = showTo ? u"(no recipients)" : u"(unknown sender)";
    if (row.draft && !showTo) names = u"[Draft] " + names;
    return shownPart(std::move(names));
}

}  // namespace kivo
