// The address book's model: opening, reading the contacts, the search, the selection, the form's checks
// and saving, deleting, finding or adding an address, writing to a contact and closing.

#include "windows/book/book_window.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/text.h"
#include "format/contact_emails.h"
#include "platform/message_box.h"
#include "sync/replies.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Sizes at 96 dots per inch; open() scales them by the main window's dpi, so at 144 the width
// becomes 980 * 144 / 96 = 1470.
constexpr int kBookWidthDip = 980;
constexpr int kBookHeightDip = 700;
constexpr std::string_view kNameTrim = " \t\r\n";
constexpr std::string_view kEmailTrim = " \t<>,;\"";

std::string fieldText(const EditField& f, std::string_view trimSet) {
    return trim(toUtf8(f.text), trimSet);
}

// The caret and anchor are positions in the text, so they go back to 0 along with it.
void emptyField(EditField& f) {
    f.text.clear();
    f.caret = f.anchor = 0;
    f.scrollX = 0;
}

// The rows of `from` whose key holds `query`.
std::vector<size_t> rowsHolding(const BookSearchKeys& keys, const std::vector<size_t>& from,
                                const std::string& query) {
    // The result keeps the order of `from`; selectedPosition() relies on ascending rows for its
    // binary search.
    std::vector<size_t> rows;
    for (size_t i : from)
        if (keys.key(i).find(query) != std::string_view::npos) rows.push_back(i);
    return rows;
}

// Every row whose key holds `query`: one pass through the whole text, going on after each match from the
// next contact's key (the NUL that ends a key is never in a query, so no match spans two).
std::vector<size_t> rowsHolding(const BookSearchKeys& keys, const std::string& query) {
    // `query` must not be empty: an empty one would also match at the very end of the text, where
    // no row is left. applyFilter handles the empty query itself.
    std::vector<size_t> rows;
    const std::string_view all = keys.text;
    size_t row = 0;
    for (size_t at = all.find(query); at != std::string_view::npos; at = all.find(query, at)) {
        while (keys.starts[row + 1] <= at) ++row;
        rows.push_back(row);
        // Jumping to the next key lists a contact once however often it matches. With starts {0,
        // 20, 45}, a match at 23 gives row 1 and the search goes on from 45.
        at = keys.starts[row + 1];
    }
    return rows;
}

}  // namespace

BookSearchKeys bookSearchKeys(const std::vector<Contact>& book) {
    // The text is sized once and written through a pointer: an import hands this ten thousand contacts
    // or more at a time.
    BookSearchKeys keys;
    // This sum must count exactly what the loop below writes, since the writes through the pointer
    // have no bounds check. A field added to one must be added to the other.
    size_t size = 0;
    for (const Contact& c : book)
        size += c.name.size() + c.email.size() + c.otherEmails.size() + c.company.size() + c.phone.size() + 5;
    keys.text.resize(size);
    // One entry more than there are rows: the last holds the text's size, so row i's key ends at
    // starts[i + 1] for the last row too.
    keys.starts.resize(book.size() + 1);
    char* const begin = keys.text.data();
    char* out = begin;
    for (size_t row = 0; row < book.size(); ++row) {
        const Contact& c = book[row];
        keys.starts[row] = size_t(out - begin);
        for (const std::string* text : {&c.name, &c.email, &c.otherEmails, &c.company, &c.phone}) {
            for (char ch : *text) *out++ = asciiLower(ch);
            *out++ = '\x01';  // never typed: a match never spans two texts
        }
        out[-1] = '\0';
    }
    keys.starts[book.size()] = size;
    return keys;
}

BookWindow::BookWindow(SurfaceOwner& owner, BookHost& bookHost)
    : Surface(owner), host(bookHost), db(*owner.store()) {
    searchField.hint = u"Search contacts\u2026";
    nameField.hint = u"Full name";
    emailField.hint = u"name@example.com";
    otherField.hint = u"More addresses, separated by commas";
    phoneField.hint = u"Phone";
    companyField.hint = u"Company";
    notesArea.hint = u"Notes";
}

BookWindow::~BookWindow() {
    // An import or export under way finishes before the store can go; its result is dropped. An import
    // still waiting for the UI thread's answer takes nothing.
    if (importAnswer) importAnswer->give(false);
    // This must follow the answer above: an import thread blocked on that answer would never end,
    // and the wait would hang.
    transfers.waitAll();
}

bool BookWindow::open(int cascade) {
    const WindowHandle main = host.mainWindow();
    const int dpi = main && windowExists(main) ? windowDpi(main) : 0;
    const int width = dpi > 0 ? kBookWidthDip * dpi / 96 : kBookWidthDip;
    const int height = dpi > 0 ? kBookHeightDip * dpi / 96 : kBookHeightDip;
    ShowState state;
    PixelRect mainRect;
    // Without a main window's rectangle, one of this window's own size stands in, which gives x =
    // 0 and y = 60. With a main window from 100 to 1500 and a width of 980, x is 100 + (1400 -
    // 980) / 2 = 310.
    if (!main || !getWindowPlacement(main, state, mainRect)) mainRect = {0, 0, width, height};
    const int x = mainRect.left + (mainRect.right - mainRect.left - width) / 2;
    const int y = mainRect.top + 60;
    if (!createWindow("Address book \u2014 Kivo", x, y, width, height, false)) return false;
    begin(cascade);
    return true;
}

void BookWindow::begin(int cascade) {
    if (!restorePlacement(kBookPlacement, cascade, true)) showWindow(hwnd);
    loadContacts(0);
    if (!contacts.empty()) selectContact(contacts.front().id);
    bringToFront();
    focusField(&searchField);
}

// isNew is tested first because a new contact has selectedId 0 as well and would otherwise count
// as empty.
BookForm BookWindow::formState() const {
    if (isNew) return dirty ? BookForm::freshEdited : BookForm::fresh;
    if (selectedId == 0) return BookForm::empty;
    return dirty ? BookForm::edited : BookForm::showing;
}

std::vector<EditField*> BookWindow::formFields() {
    return {&nameField, &companyField, &emailField, &phoneField, &otherField};
}

// The pointer goes into `contacts`, so it must not be kept across a reload, which replaces that
// list.
const Contact* BookWindow::filteredAt(size_t position) const {
    return position < filtered.size() ? &contacts[filtered[position]] : nullptr;
}

// Gives the selected contact's place in the filtered list, or -1 when nothing is selected or the
// search hides it. selectedRow is a remembered guess, checked against the id because a reload can
// move rows.
long BookWindow::selectedPosition() const {
    if (selectedId == 0) return -1;
    if (selectedRow >= contacts.size() || contacts[selectedRow].id != selectedId) {
        auto found = std::find_if(contacts.begin(), contacts.end(),
                                  [this](const Contact& c) { return c.id == selectedId; });
        if (found == contacts.end()) return -1;
        selectedRow = size_t(found - contacts.begin());
    }
    // `filtered` holds rows in the book's order.
    auto at = std::lower_bound(filtered.begin(), filtered.end(), selectedRow);
    // With `filtered` {2, 5, 9}, row 5 gives 1; row 6 lands on the 9, which differs, and gives -1.
    return at != filtered.end() && *at == selectedRow ? long(at - filtered.begin()) : -1;
}

void BookWindow::loadContacts(int64_t id) {
    std::vector<Contact> book = db.contacts();
    BookSearchKeys keys = bookSearchKeys(book);
    showContacts(std::move(book), std::move(keys), id);
}

// Takes the list and its keys together because row numbers index both; keys from another list
// would match the wrong contacts. An id of 0 leaves the selection and the form as they are, which
// is how an import spares edits that couldn't be saved.
void BookWindow::showContacts(std::vector<Contact> book, BookSearchKeys keys, int64_t id) {
    contacts = std::move(book);
    searchKeys = std::move(keys);
    // Forces a fresh search and drops the kept lists, whose row numbers belong to the old book.
    filterValid = false;
    applyFilter();
    if (id != 0) {
        selectedId = id;
        for (const Contact& c : contacts)
            if (c.id == id) {
                loadForm(c);
                break;
            }
    }
    invalidate();
}

// Loading would overwrite the form, so with edits or a new contact in it the list stays as it was.
void BookWindow::reload() {
    if (!dirty && !isNew) loadContacts(selectedId);
}

// Rebuilds `filtered` from the search text, reusing earlier results. Typing "a", "an", "ann" keeps
// the rows of "a" and "an" in `narrowed`; a Backspace to "an" takes its rows back without
// searching.
void BookWindow::applyFilter() {
    const std::string query = lower(fieldText(searchField, kNameTrim));
    // A key that holds the query holds every piece of it too, so a shorter query's rows include
    // all of the longer one's, wherever the new letters were typed.
    const auto holds = [&](const std::string& shorter) { return query.find(shorter) != std::string::npos; };
    if (!filterValid || query.empty()) narrowed.clear();
    if (query.empty()) {
        filtered.resize(contacts.size());
        for (size_t i = 0; i < contacts.size(); ++i) filtered[i] = i;
    } else if (filterValid && query == filterQuery) {
        // Nothing to do: the same query (the box changed only in white space or case).
    } else if (filterValid && !filterQuery.empty() && holds(filterQuery)) {
        // Typing on: only the rows the shorter query left can match; they are kept for a Backspace.
        std::vector<size_t> rows = rowsHolding(searchKeys, filtered, query);
        // The new rows are found before this line, as it moves the old list away.
        narrowed.push_back({filterQuery, std::move(filtered)});
        filtered = std::move(rows);
    } else {
        // Back to the longest kept query that the new one still holds: its list is taken as it is, or
        // narrowed from.
        while (!narrowed.empty() && !holds(narrowed.back().query)) narrowed.pop_back();
        if (!narrowed.empty() && narrowed.back().query == query) {
            filtered = std::move(narrowed.back().rows);
            narrowed.pop_back();
        } else if (!narrowed.empty()) {
            // The kept list stays in place for later: going from "ann" to "anb" narrows the rows
            // of "an", and a Backspace can still return to them.
            filtered = rowsHolding(searchKeys, narrowed.back().rows, query);
        } else {
            filtered = rowsHolding(searchKeys, query);
        }
    }
    filterQuery = query;
    filterValid = true;
    // A shorter result may end above the old scroll position. The inner max gives 0 when the rows
    // fit the list's height.
    listScroll =
        std::min(listScroll, std::max(0.0f, kBookRowPitch * float(filtered.size()) - listRect.height));
}

// Fills the form and clears `dirty` and the status, so callers set either of those afterwards. The
// selection is left to them.
void BookWindow::loadForm(const Contact& c) {
    nameField.setText(toWide(c.name));
    emailField.setText(toWide(c.email));
    otherField.setText(toWide(c.otherEmails));
    phoneField.setText(toWide(c.phone));
    companyField.setText(toWide(c.company));
    notesArea.setText(toWide(c.notes));
    dirty = false;
    status.clear();
    statusIsError = false;
}

// Returns false when unsaved edits fail their checks or the id isn't in the book; the selection
// then doesn't move to it. Choosing the contact already shown returns at once and keeps its edits.
bool BookWindow::selectContact(int64_t id) {
    if (id == selectedId && !isNew) return true;
    if (dirty && !saveContact(true)) return false;
    // The lookup comes after the save, which reloads `contacts` and would leave an earlier
    // iterator dangling.
    auto found =
        std::find_if(contacts.begin(), contacts.end(), [id](const Contact& c) { return c.id == id; });
    if (found == contacts.end()) return false;
    selectedId = id;
    isNew = false;
    loadForm(*found);
    scrollToSelected();
    invalidate();
    return true;
}

void BookWindow::moveSelection(int step) {
    if (filtered.empty()) return;
    const long b = selectedPosition();
    // A hidden or missing selection goes to the first row. With three rows, a step of 5 from row 2
    // gives 7, which the next line cuts to 2.
    long target = b < 0 || b + step < 0 ? 0 : b + step;
    target = std::min(target, long(filtered.size()) - 1);
    selectContact(contacts[filtered[size_t(target)]].id);
}

void BookWindow::scrollToSelected() {
    const long i = selectedPosition();
    if (i < 0) return;
    const float top = kBookRowPitch * float(i);
    // Scrolls just far enough to bring the row into view, and not at all when it already is.
    if (listScroll > top) listScroll = top;
    if (top + kBookRowPitch > listScroll + listRect.height)
        listScroll = top + kBookRowPitch - listRect.height;
}

void BookWindow::newContact(const std::string& name, const std::string& address) {
    if (dirty && !saveContact(true)) return;
    selectedId = 0;
    isNew = true;
    Contact c;
    c.name = name;
    c.email = address;
    loadForm(c);
    // Set after loadForm, which clears it. Prefilled details count as edits, so leaving the form
    // tries to save them; a blank new form is dropped silently.
    dirty = !name.empty() || !address.empty();
    focusField(name.empty() ? &nameField : &companyField);
    invalidate();
}

// Checks the form, stores it and reloads the book. On failure nothing is stored and the edits
// stay; `quiet` holds back the toast, but the reason still goes to `status`, which onClose shows.
bool BookWindow::saveContact(bool quiet) {
    Contact c;
    c.name = fieldText(nameField, kNameTrim);
    c.email = fieldText(emailField, kEmailTrim);
    c.otherEmails = fieldText(otherField, kNameTrim);
    c.phone = fieldText(phoneField, kNameTrim);
    c.company = fieldText(companyField, kNameTrim);
    c.notes = toUtf8(notesArea.text);

    std::u16string error;
    if (c.name.empty() && c.email.empty()) {
        error = u"Give the contact a name or an email address.";
    } else if (!c.email.empty() &&
               (c.email.find('@') == std::string::npos || c.email.find(' ') != std::string::npos)) {
        error = u"That email address doesn't look right.";
    } else if (!c.email.empty()) {
        const Contact* holder = nullptr;
        for (const Contact& other : contacts) {
            // The contact being edited may keep its own address.
            if (other.id == selectedId) continue;
            for (const std::string& address : contactEmails(other))
                if (iequals(address, c.email)) holder = &other;
        }
        if (holder)
            error = u"That address already belongs to " +
                    toWide(holder->name.empty() ? holder->email : holder->name) + u".";
    }
    if (!error.empty()) {
        status = error;
        statusIsError = true;
        if (!quiet) toast(error, true);
        invalidate();
        return false;
    }
    if (selectedId == 0 && !isNew) return true;
    // This is 0 for a new contact; the id the store returns becomes the selection.
    c.id = selectedId;
    const int64_t id = db.saveContact(c);
    selectedId = id;
    isNew = false;
    dirty = false;
    // Reloads the form and so clears the status, which is why "Saved" is set after it.
    changed(id);
    status = u"Saved";
    statusIsError = false;
    scrollToSelected();
    return true;
}

void BookWindow::changed(int64_t id) {
    owner->contactsChanged();
    loadContacts(id);
}

void BookWindow::deleteContact() {
    if (isNew) {
        // A new contact was never stored, so dropping it needs no question and no call to the
        // store.
        selectedId = 0;
        isNew = false;
        dirty = false;
        const Contact* first = filteredAt(0);
        if (first && first->id != 0) {
            selectedId = first->id;
            loadForm(*first);
            scrollToSelected();
        }
        invalidate();
        return;
    }
    if (selectedId == 0) return;
    const std::u16string label = nameField.text.empty() ? emailField.text : nameField.text;
    MessageBoxRequest ask;
    ask.owner = hwnd;
    ask.caption = "Kivo";
    ask.text = "Delete " + toUtf8(label) + " from your address book?";
    ask.icon = BoxIcon::question;
    ask.buttons = BoxButtons::okCancel;
    // A slip of Enter keeps the contact.
    ask.defaultAnswer = BoxAnswer::cancel;
    if (messageBox(ask) != BoxAnswer::ok) return;
    int64_t next = 0;
    // The neighbour is picked before the delete, while the row numbers still hold: the row after,
    // or the one before when the last goes. Of three rows, deleting 1 picks 2 and deleting 2 picks
    // 1.
    const long at = selectedPosition();
    if (at >= 0 && filtered.size() > 1)
        next = contacts[filtered[size_t(at) + 1 < filtered.size() ? size_t(at) + 1 : size_t(at) - 1]].id;
    db.deleteContact(selectedId);
    owner->contactsChanged();
    // Without this, selectContact below would first save the form and with it the contact just
    // deleted.
    dirty = false;
    selectedId = 0;
    loadContacts(0);
    // With no neighbour to show, the deleted contact's texts must still leave the form.
    if (next == 0 || !selectContact(next)) loadForm(Contact{});
    toast(u"Deleted " + label, false);
}

void BookWindow::findOrAdd(const std::string& name, const std::string& address) {
    bringToFront();
    for (const Contact& c : contacts) {
        for (const std::string& held : contactEmails(c)) {
            if (!iequals(held, address)) continue;
            // The search is emptied so that the contact found has a row to select and scroll to.
            emptyField(searchField);
            applyFilter();
            // The id is copied: selecting may read the contacts again.
            selectContact(int64_t(c.id));
            // Set after selecting, since loading the form clears the status.
            status = u"Already in your address book";
            statusIsError = false;
            invalidate();
            return;
        }
    }
    newContact(name, address);
    status = u"New contact \u2014 check the details and press Save";
}

void BookWindow::writeEmail() {
    // Not quiet, so a failed check shows its toast and explains why no message opens.
    if (dirty && !saveContact(false)) return;
    const std::string address = fieldText(emailField, kNameTrim);
    if (address.empty()) {
        toast(u"This contact has no email address", true);
        return;
    }
    ComposeInit init;
    init.to = joinAddresses({Address{fieldText(nameField, kNameTrim), address}});
    host.openCompose(std::move(init));
}

bool BookWindow::onClose() {
    // The save is quiet because the box shows the same reason, taken from `status`. Any answer but
    // OK keeps the window open with its edits.
    if (dirty && !saveContact(true)) {
        MessageBoxRequest ask;
        ask.owner = hwnd;
        ask.caption = "Kivo";
        ask.text = toUtf8(status) + "\n\nClose without saving this contact?";
        ask.icon = BoxIcon::question;
        ask.buttons = BoxButtons::okCancel;
        if (messageBox(ask) != BoxAnswer::ok) return false;
    }
    savePlacement(kBookPlacement);
    return true;
}

void BookWindow::onDestroy() {
    owner->windowClosed(this);
}

}  // namespace kivo
