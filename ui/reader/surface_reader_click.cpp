// Clicks on a reader's own regions: the More menu, the toast, attachments, "Load images", people, the list
// of a shortened address line and the invitation card's buttons.

#include <memory>

#include "ui/reader/reader_files.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Builds the menu from what the reader holds now. The uid is taken by value, so if the reader has
// moved on when "Save as .eml" is clicked, saveEml can tell and does nothing.
void openMoreMenu(Surface& s, ReaderState& r, float x, float y) {
    std::vector<MenuItem> rows;
    uint64_t uid = r.uid;
    rows.push_back({u"Save as .eml\u2026", "download", [&s, &r, uid] { saveEml(s, r, uid); }});
    SurfaceOwner* o = s.owner;
    // These rows pass the uid together with the message's content, so both must belong to the same
    // message.
    if (r.message && r.message->uid == r.uid) {
        // One copy of the message, shared by the four rows below, keeps the content alive after
        // the reader drops or replaces its own.
        auto held = std::make_shared<const Message>(*r.message);
        int64_t account = r.accountId;
        std::string folder = r.folder;
        rows.push_back({u"New note from email", "note",
                        [o, held, account, folder, uid] { o->noteFromMail(account, folder, uid, *held); }});
        rows.push_back({u"New task from email", "tasks", [o, held, account, folder, uid] {
                            o->taskFromMail(account, folder, uid, *held, false);
                        }});
        rows.push_back({u"New reminder from email", "bell", [o, held, account, folder, uid] {
                            o->taskFromMail(account, folder, uid, *held, true);
                        }});
        rows.push_back({u"New meeting from email", "users", [o, held, account, folder, uid] {
                            o->meetingFromMail(account, folder, uid, *held);
                        }});
    }
    // Needs a sender but no matching uid: the rows use just the copied address and the account.
    if (r.message && !r.message->from.empty()) {
        Address sender = r.message->from.front();
        int64_t account = r.accountId;
        rows.push_back(
            {u"Add sender to address book", "book", [o, sender] { o->openBook(sender.name, sender.email); }});
        rows.push_back({u"Make a rule for this sender\u2026", "filter",
                        [o, account, sender] { o->openRules(account, "from", sender.email); }});
    }
    s.openMenu(x, y, std::move(rows));
}

// Lists everyone of a shortened line, including those already visible on it. The region's extra
// holds the line's label; a label other than the three compared here means the To line.
void openAddressListMenu(Surface& s, ReaderState& r, const HotRect& hot) {
    if (!r.message) return;
    const Message& m = *r.message;
    const std::vector<Address>& list = hot.extra == "Cc"         ? m.cc
                                       : hot.extra == "Bcc"      ? m.bcc
                                       : hot.extra == "Reply-To" ? m.replyTo
                                                                 : m.to;
    std::vector<MenuItem> rows;
    MenuItem title;
    title.section = true;
    title.label = toWide(hot.extra);
    rows.push_back(std::move(title));
    float x = hot.rect.x;
    float y = hot.rect.y + hot.rect.height + 4;
    int64_t account = r.accountId;
    for (const Address& a : list) {
        std::u16string label = toWide(a.name.empty() ? a.email : a.name + " <" + a.email + ">");
        // The address is copied into the row, as the message may be gone by the click; the card
        // then opens where this list did.
        rows.push_back(
            {label, "user", [&s, a, x, y, account] { s.personCard(a.name, a.email, x, y, account); }});
    }
    s.openMenu(x, y, std::move(rows));
}

}  // namespace

// Handles the regions that work the same in either kind of window. False means the region was not
// taken, and the calling window has to deal with it.
bool Surface::readerClick(const HotRect& hot, ReaderState& r) {
    const Rect& b = hot.rect;
    switch (hot.kind) {
        case ReaderHot::more:
            openMoreMenu(*this, r, b.x - 180, b.y + b.height + 4);
            return true;
        case kHotToast:
            toastText.clear();
            invalidate();
            return true;
        case ReaderHot::attachment:
            attachmentMenu(r, hot.index, b.x, b.y + b.height + 4);
            return true;
        case ReaderHot::loadImages:
            // Builds the view again with remote pictures allowed; the rebuild in drawReader after
            // a theme change passes false.
            buildHtml(r, true);
            invalidate();
            return true;
        case ReaderHot::person:
            // extra is the name and key the address, as drawAddressLine and drawReader fill them.
            personCard(hot.extra, hot.key, b.x, b.y + b.height + 4, r.accountId);
            return true;
        case ReaderHot::addressCount:
            openAddressListMenu(*this, r, hot);
            return true;
        case ReaderHot::inviteAnswer:
            owner->answerInvite(r, hot.index);
            return true;
        case ReaderHot::inviteShow:
            owner->showInvite(r);
            return true;
        default:
            return false;
    }
}

}  // namespace kivo
