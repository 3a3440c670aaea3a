// The people of a shown message: the header's address lines, the person card that opens on a person, and
// adding an address to an existing contact of the address book.

#include "core/address.h"
#include "core/error.h"
#include "core/utf8.h"
#include "format/contact_emails.h"
#include "store/store.h"
#include "ui/clipboard_text.h"
#include "ui/initials.h"
#include "ui/reader/contact_match.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

std::u16string addressText(const Address& a) {
    return toWide(a.name.empty() ? a.email : a.name + " <" + a.email + ">");
}

std::u16string countText(size_t n) {
    return u"+" + toWide(std::to_string(n)) + u" more";
}

// A recipient line of one person: the name (quoted when it holds what separates addresses) and the
// address in angle brackets, or the bare address.
std::string recipientLine(const std::string& name, const std::string& address) {
    if (name.empty()) return address;
    // These characters would make a bare name read as address syntax: in "Doe, Ann" the comma
    // would split one person into two recipients.
    if (name.find_first_of(",;<>\"@:()[]\\") == std::string::npos) return name + " <" + address + ">";
    std::string quoted = "\"";
    // Inside the quotes a quote or backslash gets a backslash before it, so a name cannot end its
    // own quoting early.
    for (char c : name) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "\" <" + address + ">";
}

}  // namespace

// Draws one labelled line of people and moves y down by 20. An empty list draws nothing and leaves
// y alone, which is why drawReader can call this for To and Cc without checking, and why its
// addressLines count leaves empty lists out.
void Surface::drawAddressLine(float x, float& y, float right, bool grey, const Theme& t, Color text,
                              Color muted, const std::u16string& label, const std::vector<Address>& list) {
    if (list.empty()) return;
    FontSpec labelFont = headFont(10.5f, 700, true);
    const FontSpec nameFont = bodyFont(13, 400);
    float LW = canvas.measureText(label, labelFont) + 6;
    canvas.drawText(label, {x, y, LW, 20}, labelFont, grey ? t[Role::sidebarDim] : t[Role::dim], kAlignLeft,
                    true, true, false);
    float c = x + LW;
    const float E = right;
    const size_t n = list.size();
    auto under = [&](const Rect& r) { return r.contains(mouseX, mouseY); };
    for (size_t i = 0; i < n; ++i) {
        std::u16string T = addressText(list[i]);
        std::u16string S = i + 1 < n ? u", " : u"";
        float TW = canvas.measureText(T, nameFont);
        float SW = S.empty() ? 0 : canvas.measureText(S, nameFont);
        // The right limit of this entry. Unless it is the last, room stays free for the count that
        // would follow: with 5 people, entry 0 keeps room for "+4 more", the very text drawn if
        // entry 1 does not fit.
        float M = i + 1 == n ? E : E - (canvas.measureText(countText(n - 1 - i), nameFont) + 10);
        // The count includes the entry that did not fit, hence n - i here against n - 1 - i above.
        // The first entry is exempt, so a line shows at least one person, cut if need be.
        if (i > 0 && c + TW > M) {
            std::u16string more = countText(n - i);
            Rect box{c, y, canvas.measureText(more, nameFont) + 4, 20};
            canvas.drawText(more, box, nameFont, under(box) ? text : muted, kAlignLeft, true, true, false);
            // The label travels in extra because openAddressListMenu picks the list by it; the
            // labels passed by drawReader must stay the same as the ones compared there.
            HotRect& hot = addHot(box, ReaderHot::addressCount);
            hot.index = static_cast<int>(i);
            hot.extra = toUtf8(label);
            hot.tooltip = u"Show everyone";
            break;
        }
        // A first entry too long for the line is cut where the count of the others still fits after it.
        Rect box{c, y, std::max(0.0f, std::min(M - c, TW)), 20};
        bool hover = under(box);
        canvas.drawText(T, box, nameFont, hover ? text : muted, kAlignLeft, true, true, false);
        if (hover) {
            Color line = text;
            line.a = 0.5f;
            canvas.line(box.x, y + 17.5f, box.x + box.width, y + 17.5f, line, 1);
        }
        if (!S.empty())
            canvas.drawText(S, {box.x + box.width, y, SW + 2, 20}, nameFont, muted, kAlignLeft, true, true,
                            false);
        // For a person region, key is the address and extra the name; readerClick hands them to
        // personCard, name first.
        HotRect& hot = addHot(box, ReaderHot::person);
        hot.key = list[i].email;
        hot.extra = list[i].name;
        c += box.width + SW;
    }
    y += 20;
}

// Opens the card as a menu: a heading from the address book where the address is known there, then
// the actions. Without a store the book stays empty, so the person is treated as unknown.
void Surface::personCard(const std::string& name, const std::string& address, float x, float y,
                         int64_t accountId) {
    std::vector<Contact> book;
    if (Store* db = owner->store()) book = db->contacts();
    // match points into the local book, and both are gone when this returns. The rows run later,
    // so they capture copies of the name and address and not match.
    const Contact* match = contactWithAddress(book, address);

    // The book's name wins in the heading, while the actions below keep the name that came with
    // the message.
    std::string shown = match && !match->name.empty() ? match->name : name;
    std::string detail = address;
    if (match && !match->company.empty()) detail += "  \u00b7  " + match->company;
    if (match && !match->phone.empty()) detail += "  \u00b7  " + match->phone;

    std::vector<MenuItem> rows;
    MenuItem head;
    head.header = true;
    head.label = toWide(shown.empty() ? address : shown);
    head.detail = toWide(detail);
    rows.push_back(std::move(head));
    if (match && !match->notes.empty()) {
        MenuItem note;
        note.section = true;
        // Just the first line of the notes is shown; without a newline, find gives npos and substr
        // takes the whole text.
        std::string first = match->notes.substr(0, match->notes.find('\n'));
        note.label = toWide(cutUtf8(first, 60));
        rows.push_back(std::move(note));
    }
    SurfaceOwner* o = owner;
    WindowHandle window = hwnd;
    rows.push_back(
        {u"Write email", "pen", [o, name, address] { o->composeTo(recipientLine(name, address)); }});
    rows.push_back({u"Copy address", "copy", [this, window, address] {
                        copyText(window, toWide(address));
                        toast(u"Copied " + toWide(address), false);
                    }});
    // A known address leads to its contact; an unknown one can become a new contact or join an
    // existing one.
    if (match) {
        rows.push_back({u"Open in address book", "book", [o, name, address] { o->openBook(name, address); }});
    } else {
        rows.push_back(
            {u"Add as new contact", "userPlus", [o, name, address] { o->openBook(name, address); }});
        rows.push_back({u"Add to existing contact\u2026", "user",
                        [this, name, address, x, y] { addToExistingContact(name, address, x, y); }});
    }
    rows.push_back({u"Show their messages", "search", [o, address] { o->showFrom(address); }});
    rows.push_back({u"Make a rule for this address\u2026", "filter",
                    [o, accountId, address] { o->openRules(accountId, "from", address); }});
    openMenu(x, y, std::move(rows));
}

// Offers up to 12 contacts, in the order rankContacts gives them, to receive the address. With no
// store or no contacts there is nothing to choose from, so the new-contact form opens instead.
void Surface::addToExistingContact(const std::string& name, const std::string& address, float x, float y) {
    Store* db = owner->store();
    std::vector<Contact> book = db ? db->contacts() : std::vector<Contact>{};
    SurfaceOwner* o = owner;
    if (book.empty()) {
        toast(u"Your address book is empty \u2014 adding a new contact instead", false);
        o->openBook(name, address);
        return;
    }
    std::vector<MenuItem> rows;
    MenuItem title;
    title.section = true;
    title.label = u"Add " + toWide(address) + u" to\u2026";
    rows.push_back(std::move(title));
    std::vector<const Contact*> ranked = rankContacts(book, name, address);
    for (size_t i = 0; i < ranked.size() && i < 12; ++i) {
        // A copy, because ranked points into book, which ends with this call, while the row runs
        // when it is clicked. The lambda is mutable since addAddressTo changes its own copy.
        Contact chosen = *ranked[i];
        std::string label = chosen.name.empty() ? chosen.email : chosen.name;
        rows.push_back({toWide(label), "user", [this, o, chosen, address]() mutable {
                            addAddressTo(chosen, address);
                            try {
                                if (Store* s = o->store()) s->saveContact(chosen);
                            } catch (const Error& e) {
                                toast(toWide(e.what()), true);
                                // After a failed save the others are not told of a change and no
                                // success is reported.
                                return;
                            }
                            o->contactsChanged();
                            std::string who = chosen.name.empty() ? chosen.email : chosen.name;
                            toast(u"Added " + toWide(address) + u" to " + toWide(who), false);
                        }});
    }
    // With 13 contacts the menu shows 12 and this row, which opens the address book for the rest.
    if (book.size() > 12)
        rows.push_back({u"More\u2026 (open the address book)", "book", [o] { o->openBook("", ""); }});
    openMenu(x, y, std::move(rows));
}

}  // namespace kivo
