#include "format/vcard.h"

#include <algorithm>
#include <optional>

#include "core/charset.h"
#include "core/quoted_printable.h"
#include "core/text.h"
#include "format/contact_emails.h"

namespace kivo {

namespace {

// Unescaped, then trimmed of white space.
std::string clean(std::string_view value) {
    return trim(vcardUnescape(value));
}

// The ";"-separated components of a structured value (N, ORG). A ";" written with a backslash in front
// belongs to its component: "Acme\;Labs" is one organisation.
std::vector<std::string_view> components(std::string_view value) {
    std::vector<std::string_view> out;
    size_t begin = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;  // the escaped byte, whatever it is
        } else if (value[i] == ';') {
            out.push_back(value.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    out.push_back(value.substr(std::min(begin, value.size())));
    return out;
}

// The properties read; every other one is skipped before its value is decoded.
enum class Property { N, FN, Tel, Org, Note, Email, Other };

Property propertyOf(std::string_view name) {
    if (name == "N") return Property::N;
    if (name == "FN") return Property::FN;
    if (name == "TEL") return Property::Tel;
    if (name == "ORG") return Property::Org;
    if (name == "NOTE") return Property::Note;
    if (name == "EMAIL") return Property::Email;
    return Property::Other;
}

// Reads logical lines one by one, keeping the card being read.
class CardReader {
public:
    CardReader(std::vector<Contact>& out, ContactReadReport* report) : out_(out), report_(report) {}

    // False once the reader wants no more lines (the limit of contacts is reached).
    bool done() const { return done_; }

    void line(std::string_view line) {
        std::string_view trimmed = trimView(line);
        if (iequals(trimmed, "BEGIN:VCARD")) {
            if (inCard_ && report_) ++report_->unfinishedCards;
            card_ = Contact{};
            preferred_.clear();
            others_.clear();
            given_.clear();
            family_.clear();
            inCard_ = true;
        } else if (iequals(trimmed, "END:VCARD")) {
            if (inCard_) finish();
            inCard_ = false;
        } else if (inCard_) {
            property(line);
        }
    }

    void end() {
        if (inCard_ && report_) ++report_->unfinishedCards;
    }

private:
    void property(std::string_view line) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        std::string_view head = line.substr(0, colon);
        std::vector<std::string> params = split(head, ';');
        std::string name = upper(params[0]);
        if (size_t dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);
        Property property = propertyOf(name);
        if (property == Property::Other) return;

        bool quotedPrintable = false;
        std::optional<std::string> charset;
        for (size_t i = 1; i < params.size(); ++i) {
            const std::string& param = params[i];
            if (iequals(param, "ENCODING=QUOTED-PRINTABLE") || iequals(param, "QUOTED-PRINTABLE"))
                quotedPrintable = true;
            else if (istartsWith(param, "CHARSET="))
                charset = param.substr(8);
        }
        std::string value(line.substr(colon + 1));
        // The charset names the bytes that quoted-printable spells out. An unencoded value is already
        // text of the file's own encoding: decoding it again would garble it.
        if (quotedPrintable) value = decodeCharset(qpDecode(value, false), charset.value_or(""));

        switch (property) {
            case Property::N: {
                std::vector<std::string_view> parts = components(value);
                family_ = clean(parts[0]);
                given_ = parts.size() > 1 ? clean(parts[1]) : std::string();
                break;
            }
            case Property::FN:
                card_.name = clean(value);
                break;
            case Property::Tel:
                if (card_.phone.empty()) card_.phone = clean(value);
                break;
            case Property::Org:
                card_.company = clean(components(value)[0]);
                break;
            case Property::Note:
                card_.notes = vcardUnescape(value);
                break;
            case Property::Email: {
                std::string address = clean(value);
                if (address.empty()) break;
                // A preferred address goes to the front: the last one marked comes first.
                (ifind(head, "PREF") != std::string_view::npos ? preferred_ : others_)
                    .push_back(std::move(address));
                break;
            }
            case Property::Other:
                break;
        }
    }

    void finish() {
        if (card_.name.empty()) card_.name = trim(given_ + " " + family_);
        std::vector<std::string> addresses(preferred_.rbegin(), preferred_.rend());
        addresses.insert(addresses.end(), std::make_move_iterator(others_.begin()),
                         std::make_move_iterator(others_.end()));
        if (!addresses.empty()) {
            card_.email = addresses[0];
            addresses.erase(addresses.begin());
            card_.otherEmails = join(addresses, ", ");
        }
        if (card_.name.empty() && card_.email.empty()) {
            if (report_) ++report_->unusable;
            return;
        }
        if (report_ && out_.size() >= report_->limit) {
            report_->tooMany = true;
            done_ = true;
            return;
        }
        out_.push_back(std::move(card_));
    }

    std::vector<Contact>& out_;
    ContactReadReport* report_;
    bool inCard_ = false;
    bool done_ = false;
    Contact card_;
    std::vector<std::string> preferred_, others_;
    std::string given_, family_;
};

// "QUOTED-PRINTABLE" is 16 bytes long: a match that a join completes starts at most 15 bytes back.
constexpr size_t kQpMarkerReach = 15;

}  // namespace

std::string vcardEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
            case ',':
            case ';':
                out += '\\';
                out += c;
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string vcardUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string writeVcards(const std::vector<Contact>& contacts) {
    std::string out;
    auto line = [&out](std::string_view name, std::string_view value) {
        out += name;
        out += value;
        out += "\r\n";
    };
    for (const Contact& c : contacts) {
        line("BEGIN:VCARD", "");
        line("VERSION:3.0", "");
        line("FN:", vcardEscape(c.name.empty() ? c.email : c.name));
        std::vector<std::string> words = splitWords(c.name);
        std::string family, given;
        if (words.size() == 1) {
            given = words[0];
        } else if (words.size() > 1) {
            family = words.back();
            words.pop_back();
            given = join(words, " ");
        }
        line("N:", vcardEscape(family) + ";" + vcardEscape(given) + ";;;");
        // Addresses are escaped like any text: one holding a line break must not start a line of its own.
        std::vector<std::string> emails = contactEmails(c);
        for (size_t i = 0; i < emails.size(); ++i)
            line(i == 0 ? "EMAIL;TYPE=INTERNET,PREF:" : "EMAIL;TYPE=INTERNET:", vcardEscape(emails[i]));
        if (!c.phone.empty()) line("TEL:", vcardEscape(c.phone));
        if (!c.company.empty()) line("ORG:", vcardEscape(c.company));
        if (!c.notes.empty()) line("NOTE:", vcardEscape(c.notes));
        line("END:VCARD", "");
    }
    return out;
}

std::vector<Contact> readVcards(std::string_view text, ContactReadReport* report) {
    std::vector<Contact> out;
    if (report) report->cards = true;
    CardReader reader(out, report);

    // Physical lines end at LF (a CR right before it goes with it); they are joined into logical lines
    // where a line is folded or a quoted-printable value breaks softly with a final "=". Only the name and
    // parameters can say QUOTED-PRINTABLE: a value holding those words and ending in "=" is plain text, and
    // must not swallow the next line (which may be the card's END).
    std::string logical;
    size_t headEnd = std::string::npos;  // where the logical line's first ":" is, once it has one
    bool logicalQp = false;              // the head says QUOTED-PRINTABLE
    auto findMarker = [&](size_t from) {
        if (logicalQp) return;
        std::string_view head = std::string_view(logical).substr(0, headEnd);
        logicalQp = ifind(head, "QUOTED-PRINTABLE", from) != std::string_view::npos;
    };
    auto append = [&](std::string_view more) {
        size_t from = logical.size() > kQpMarkerReach ? logical.size() - kQpMarkerReach : 0;
        size_t old = logical.size();
        logical += more;
        if (headEnd != std::string::npos) return;
        headEnd = logical.find(':', old);
        findMarker(from);
    };
    bool first = true;
    size_t pos = 0;
    for (;;) {
        size_t lf = text.find('\n', pos);
        std::string_view physical =
            text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (lf != std::string_view::npos && !physical.empty() && physical.back() == '\r')
            physical.remove_suffix(1);

        if (!first && !physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
            append(physical.substr(1));
        } else if (!first && logicalQp && !logical.empty() && logical.back() == '=') {
            logical.pop_back();
            append(physical);
        } else {
            if (!first) reader.line(logical);
            if (reader.done()) return out;
            first = false;
            logical.assign(physical);
            headEnd = logical.find(':');
            logicalQp = false;
            findMarker(0);
        }
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    reader.line(logical);
    if (!reader.done()) reader.end();
    return out;
}

}  // namespace kivo
