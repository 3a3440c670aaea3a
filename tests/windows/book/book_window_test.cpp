// The address book window on a headless window: opening, the form's states and checks, the search,
// deleting, finding or adding an address, writing to a contact, the keys of its fields, and what it paints.

#include <gmock/gmock.h>

#include "format/contact_emails.h"
#include "platform/keys.h"
#include "tests/windows/book/book_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using testing::ElementsAre;

class BookWindowTest : public test::BookTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Canvas::loadBuiltinFonts()); }

    std::vector<std::string> storedNames() {
        std::vector<std::string> out;
        for (const Contact& c : store->contacts()) out.push_back(c.name.empty() ? c.email : c.name);
        return out;
    }
    std::vector<std::string> shownNames(BookWindow& w) {
        std::vector<std::string> out;
        for (size_t i : w.filtered) out.push_back(w.contacts[i].name);
        return out;
    }
    // Types into a form field as the user does (focus, then characters).
    void typeInto(BookWindow& w, EditField& f, const std::u16string& text) {
        w.focusField(&f);
        type(w, text);
    }
    // The texts the next paint draws.
    std::vector<std::u16string> paintedTexts(BookWindow& w) {
        std::vector<DrawnMark> marks;
        w.canvas.recordMarks(&marks);
        w.paint();
        w.canvas.recordMarks(nullptr);
        std::vector<std::u16string> out;
        for (const DrawnMark& m : marks)
            if (!m.text.empty()) out.push_back(m.text);
        return out;
    }
    bool painted(BookWindow& w, const std::u16string& text) {
        auto texts = paintedTexts(w);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(BookWindowTest, OpensOnTheFirstContactOrEmptyWithTheSearchFocused) {
    BookWindow& empty = open();
    EXPECT_EQ(empty.formState(), BookForm::empty);
    EXPECT_EQ(empty.focusedField, &empty.searchField);
    EXPECT_TRUE(painted(empty,
                        u"No contacts yet.\n\nAdd one, import a .vcf / .csv file, or open a message and "
                        u"use its More menu \u2192 Add sender to address book."));
    EXPECT_TRUE(painted(empty, u"Your address book is empty"));
    EXPECT_TRUE(painted(empty, u"0 contacts"));

    add("zed", "zed@example.org");
    add("Ann", "ann@example.org", "", "", "Acme");
    BookWindow& w = open();
    EXPECT_EQ(w.formState(), BookForm::showing);
    EXPECT_EQ(w.nameField.text, u"Ann");  // the store's order: by lower-cased name
    EXPECT_EQ(w.companyField.text, u"Acme");
    EXPECT_EQ(w.focusedField, &w.searchField);
    EXPECT_TRUE(painted(w, u"2 contacts"));
}

// The five states of the form and the moves between them; a move that would replace a form whose quiet
// save fails is refused and the reason stays in the status line.
TEST_F(BookWindowTest, TheFormMovesBetweenItsFiveStates) {
    add("Ann", "ann@example.org");
    add("Bob", "bob@example.org");
    BookWindow& w = open();
    auto id = [&](const char* name) {
        for (const Contact& c : w.contacts)
            if (c.name == name) return c.id;
        return int64_t(0);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        BookForm state;
        std::vector<std::string> stored;
        std::u16string status;
    };
    const std::u16string bad = u"That email address doesn't look right.";
    Step steps[] = {
        {"opened", [] {}, BookForm::showing, {"Ann", "Bob"}, u""},
        {"edit a field", [&] { typeInto(w, w.nameField, u"e"); }, BookForm::edited, {"Ann", "Bob"}, u""},
        {"select another: the edit is saved quietly",
         [&] { w.selectContact(id("Bob")); },
         BookForm::showing,
         {"Anne", "Bob"},
         u""},
        {"edit again", [&] { typeInto(w, w.phoneField, u"1"); }, BookForm::edited, {"Anne", "Bob"}, u""},
        {"explicit save", [&] { w.saveContact(false); }, BookForm::showing, {"Anne", "Bob"}, u"Saved"},
        {"new contact", [&] { w.newContact("", ""); }, BookForm::fresh, {"Anne", "Bob"}, u""},
        {"type a bad address",
         [&] { typeInto(w, w.emailField, u"cy"); },
         BookForm::freshEdited,
         {"Anne", "Bob"},
         u""},
        {"selecting is refused",
         [&] { EXPECT_FALSE(w.selectContact(id("Bob"))); },
         BookForm::freshEdited,
         {"Anne", "Bob"},
         bad},
        {"a new contact is refused",
         [&] { w.newContact("Dee", "dee@example.org"); },
         BookForm::freshEdited,
         {"Anne", "Bob"},
         bad},
        {"closing asks, Cancel stays",
         [&] {
             answers = {BoxAnswer::cancel};
             EXPECT_FALSE(w.onClose());
         },
         BookForm::freshEdited,
         {"Anne", "Bob"},
         bad},
        {"mend and save",
         [&] {
             typeInto(w, w.emailField, u"@example.org");
             w.saveContact(false);
         },
         BookForm::showing,
         {"Anne", "Bob", "cy@example.org"},
         u"Saved"},
        {"prefilled new contact",
         [&] { w.newContact("Dee", "dee@example.org"); },
         BookForm::freshEdited,
         {"Anne", "Bob", "cy@example.org"},
         u""},
        {"its Cancel abandons it",
         [&] { w.deleteContact(); },
         BookForm::showing,
         {"Anne", "Bob", "cy@example.org"},
         u""},
        {"delete answered OK",
         [&] {
             answers = {BoxAnswer::ok};
             w.deleteContact();
         },
         BookForm::showing,
         {"Bob", "cy@example.org"},
         u""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(w.formState(), s.state);
        EXPECT_EQ(storedNames(), s.stored);
        EXPECT_EQ(w.status, s.status);
    }
    EXPECT_EQ(asked[0].text, toUtf8(bad) + "\n\nClose without saving this contact?");
    // A quiet save shows no toast; only the explicit ones warn.
    EXPECT_EQ(w.toastText, u"Deleted Anne");
    // Deleting until none is left ends in the empty state.
    answers = {BoxAnswer::ok, BoxAnswer::ok};
    w.deleteContact();
    w.deleteContact();
    EXPECT_EQ(w.formState(), BookForm::empty);
    EXPECT_TRUE(store->contacts().empty());
    EXPECT_TRUE(painted(w, u"Your address book is empty"));
    EXPECT_GE(host->changes, 6);
}

TEST_F(BookWindowTest, ChecksTheFormBeforeStoring) {
    add("Ann", "ann@example.org", "Ann.Work@Example.org");
    add("", "zed@example.org");
    struct Case {
        std::u16string name, email;
        std::u16string error;  // empty: stored
        std::string storedEmail;
    } cases[] = {
        {u"Bea", u"  <bea@example.org>; ", u"", "bea@example.org"},
        {u"Bea", u"\"bea@example.org\",", u"", "bea@example.org"},
        {u"Bea", u"", u"", ""},
        {u"", u"bea@example.org", u"", "bea@example.org"},
        {u"", u" \t", u"Give the contact a name or an email address.", ""},
        {u"Bea", u"bea @example.org", u"That email address doesn't look right.", ""},
        {u"Bea", u"bea.example.org", u"That email address doesn't look right.", ""},
        {u"Bea", u"ann.work@EXAMPLE.ORG", u"That address already belongs to Ann.", ""},
        {u"Bea", u"ZED@example.org", u"That address already belongs to zed@example.org.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name + u" " + c.email));
        windows.clear();
        BookWindow& w = open();
        const size_t before = store->contacts().size();
        w.newContact("", "");
        w.nameField.setText(c.name);
        w.emailField.setText(c.email);
        w.dirty = true;
        const bool saved = w.saveContact(false);
        EXPECT_EQ(saved, c.error.empty());
        if (c.error.empty()) {
            EXPECT_EQ(store->contacts().size(), before + 1);
            Contact stored;
            for (const Contact& k : store->contacts())
                if (k.id == w.selectedId) stored = k;
            EXPECT_EQ(stored.email, c.storedEmail);
            answers = {BoxAnswer::ok};
            w.deleteContact();
        } else {
            EXPECT_EQ(w.status, c.error);
            EXPECT_TRUE(w.statusIsError);
            EXPECT_EQ(w.toastText, c.error);
            EXPECT_TRUE(w.toastWarning);
            EXPECT_EQ(store->contacts().size(), before);
        }
    }
    // A contact keeps its own address; with nothing in the form an explicit save stores nothing.
    windows.clear();
    BookWindow& w = open();
    w.dirty = true;
    EXPECT_TRUE(w.saveContact(false));
    w.selectedId = 0;
    w.loadForm(Contact{});
    EXPECT_FALSE(w.saveContact(false));
    EXPECT_EQ(w.status, u"Give the contact a name or an email address.");
}

TEST_F(BookWindowTest, TheSearchLooksAtAddressesNamesCompanyAndPhoneButNotNotes) {
    add("Zo\u00EB \u00C5str\u00F6m", "zoe@example.org", "", "", "", "secret word");
    add("Bob", "bob@example.org", "", "+1 555 0100", "Acme");
    add("Cy", "cy@example.org", "cy@work.example");
    BookWindow& w = open();
    struct {
        std::u16string query;
        std::vector<std::string> shown;
    } cases[] = {
        {u"", {"Bob", "Cy", "Zo\u00EB \u00C5str\u00F6m"}},
        {u"secret", {}},
        {u"ZOE@", {"Zo\u00EB \u00C5str\u00F6m"}},
        {u"\u00C5str", {"Zo\u00EB \u00C5str\u00F6m"}},
        {u"\u00E5str", {}},  // letters outside ASCII match only in the same case
        {u"acme", {"Bob"}},
        {u" 555 ", {"Bob"}},
        {u"WORK.example", {"Cy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.query));
        w.searchField.setText(c.query);
        w.onFieldChanged(&w.searchField);
        EXPECT_EQ(shownNames(w), c.shown);
    }
    // No match: the list says so and the form keeps its contact; the count counts them all.
    w.searchField.setText(u"nobody");
    w.onFieldChanged(&w.searchField);
    EXPECT_TRUE(painted(w, u"No contacts match \u201Cnobody\u201D"));
    EXPECT_TRUE(painted(w, u"3 contacts"));
    EXPECT_EQ(w.formState(), BookForm::showing);
    // Typing selects the first match when the shown contact no longer matches, unless the form is edited.
    w.searchField.setText(u"cy");
    w.onFieldChanged(&w.searchField);
    EXPECT_EQ(w.nameField.text, u"Cy");
    typeInto(w, w.phoneField, u"7");
    w.searchField.setText(u"bob");
    w.onFieldChanged(&w.searchField);
    EXPECT_EQ(w.nameField.text, u"Cy");
}

TEST_F(BookWindowTest, EditingTheSearchShowsWhatAFreshSearchShows) {
    add("Ann Lee", "ann@example.org");
    add("Anna Berg", "anna@example.net", "", "+46 70 555");
    add("Bob Ant", "bob@example.org", "", "", "Plant Co");
    add("Cy", "cy@example.org", "cy.ann@work.example");
    add("", "dee@example.org");
    BookWindow& w = open();
    BookWindow& fresh = open();
    // Each row is the search box's text after one step of typing (a letter), Backspace, or an edit
    // elsewhere in the text (replacing, pasting in the middle, emptying).
    const std::u16string steps[] = {
        u"a",  u"an", u"ann", u"anna",  u"ann",     u"an",  u"ant",   u"an",  u"a",    u"",
        u"a",  u"an", u"ann", u"nn",    u"cy.ann",  u"ann", u" ANN ", u"ann", u"lann", u"ann",
        u"o",  u"or", u"org", u"rg",    u"example", u".",   u"555",   u"5",   u"",     u"x",
        u"xy", u"x",  u"",    u"plant", u"plan",    u"pla", u"pl",    u"p",   u"pl",   u"plant co",
    };
    for (const std::u16string& text : steps) {
        SCOPED_TRACE(toUtf8(text));
        w.searchField.setText(text);
        w.onFieldChanged(&w.searchField);
        // The same text searched with nothing kept from before.
        fresh.searchField.setText(text);
        fresh.loadContacts(0);
        EXPECT_EQ(shownNames(w), shownNames(fresh));
        long position = -1;
        for (size_t i = 0; i < w.filtered.size(); ++i)
            if (w.contacts[w.filtered[i]].id == w.selectedId) position = long(i);
        EXPECT_EQ(w.selectedPosition(), position);
    }
}

TEST_F(BookWindowTest, DeletingAsksWithCancelAsTheDefaultAndShowsTheNextRow) {
    add("Ann", "ann@example.org");
    add("Bob", "bob@example.org");
    add("Cy", "cy@example.org");
    BookWindow& w = open();
    w.moveSelection(5);  // capped at the last row
    ASSERT_EQ(w.nameField.text, u"Cy");
    w.deleteContact();  // the default answer: Cancel
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Delete Cy from your address book?");
    EXPECT_EQ(asked[0].caption, "Kivo");
    EXPECT_EQ(asked[0].buttons, BoxButtons::okCancel);
    EXPECT_EQ(asked[0].defaultAnswer, BoxAnswer::cancel);
    EXPECT_EQ(store->contacts().size(), 3u);
    answers = {BoxAnswer::ok};
    w.deleteContact();  // the last row: the one above follows
    EXPECT_EQ(w.nameField.text, u"Bob");
    EXPECT_EQ(w.toastText, u"Deleted Cy");
    w.moveSelection(-1);
    answers = {BoxAnswer::ok};
    w.deleteContact();  // the first row: the next follows
    EXPECT_EQ(w.nameField.text, u"Bob");
    EXPECT_THAT(storedNames(), ElementsAre("Bob"));
}

TEST_F(BookWindowTest, FindOrAddShowsTheHolderOrStartsAPrefilledContact) {
    add("Ann", "ann@example.org", "ann@home.example");
    add("Bob", "bob@example.org");
    BookWindow& w = open();
    w.searchField.setText(u"bob");
    w.onFieldChanged(&w.searchField);
    w.findOrAdd("Someone", "ANN@HOME.example");
    EXPECT_EQ(w.searchField.text, u"");
    EXPECT_EQ(w.filtered.size(), 2u);
    EXPECT_EQ(w.nameField.text, u"Ann");
    EXPECT_EQ(w.status, u"Already in your address book");

    w.findOrAdd("Cy Young", "cy@example.org");
    EXPECT_EQ(w.formState(), BookForm::freshEdited);
    EXPECT_EQ(w.nameField.text, u"Cy Young");
    EXPECT_EQ(w.emailField.text, u"cy@example.org");
    EXPECT_EQ(w.focusedField, &w.companyField);
    EXPECT_EQ(w.status, u"New contact \u2014 check the details and press Save");
    // Closing stores a prefilled contact that passes the checks; a blank new one is not stored.
    EXPECT_TRUE(w.onClose());
    EXPECT_THAT(storedNames(), ElementsAre("Ann", "Bob", "Cy Young"));
    w.newContact("", "");
    EXPECT_TRUE(w.onClose());
    EXPECT_EQ(store->contacts().size(), 3u);
}

TEST_F(BookWindowTest, WritingToAContactOpensComposeToItsAddress) {
    add("Ann Smith", "ann@example.org");
    add("Nobody", "");
    BookWindow& w = open();
    w.writeEmail();
    ASSERT_EQ(host->composed.size(), 1u);
    EXPECT_EQ(host->composed[0].to, "Ann Smith <ann@example.org>");
    EXPECT_EQ(host->composed[0].accountId, 0);
    EXPECT_EQ(host->composed[0].mode, "new");
    EXPECT_TRUE(host->composed[0].signature);
    w.moveSelection(1);
    w.writeEmail();
    EXPECT_EQ(host->composed.size(), 1u);
    EXPECT_EQ(w.toastText, u"This contact has no email address");
}

TEST_F(BookWindowTest, KeysMoveThroughTheFormAndTheNotes) {
    add("Ann", "ann@example.org");
    BookWindow& w = open();
    key(w, kKeyTab);  // from the search box into the form
    EXPECT_EQ(w.focusedField, &w.nameField);
    std::vector<EditField*> order = w.formFields();
    for (size_t i = 1; i < order.size(); ++i) {
        key(w, kKeyTab);
        EXPECT_EQ(w.focusedField, order[i]);
        EXPECT_EQ(order[i]->caret == order[i]->anchor, order[i]->text.empty());  // whole text selected
    }
    key(w, kKeyTab);
    EXPECT_EQ(w.focusedArea, &w.notesArea);
    key(w, kKeyTab);  // the notes give the focus to the search box instead of taking a tab
    EXPECT_EQ(w.focusedField, &w.searchField);
    EXPECT_EQ(w.notesArea.text, u"");
    w.focusArea(&w.notesArea);
    key(w, kKeyTab, false, true);
    EXPECT_EQ(w.focusedField, &w.otherField);
    key(w, kKeyUp);
    EXPECT_EQ(w.focusedField, &w.phoneField);
    w.focusField(&w.nameField);
    key(w, kKeyTab, false, true);
    EXPECT_EQ(w.focusedField, &w.searchField);
    // Esc in the form leaves nothing focused; J and K then move, and typed into the search box they are text.
    w.focusField(&w.phoneField);
    key(w, kKeyEscape);
    EXPECT_EQ(w.focusedField, nullptr);
    EXPECT_EQ(w.focusedArea, nullptr);
    // A validation error stays when the notes are edited, and goes when a field is.
    w.emailField.setText(u"bad");
    w.dirty = true;
    key(w, 'S', true);
    EXPECT_TRUE(w.statusIsError);
    w.focusArea(&w.notesArea);
    type(w, u"n");
    EXPECT_TRUE(w.statusIsError);
    typeInto(w, w.emailField, u"@x.example");
    EXPECT_EQ(w.status, u"");
    key(w, kKeyEnter);
    EXPECT_EQ(w.status, u"Saved");
    EXPECT_EQ(store->contacts()[0].email, "bad@x.example");
    EXPECT_EQ(store->contacts()[0].notes, "n");
}

TEST_F(BookWindowTest, TheWheelMovesTheListOnlyOverIt) {
    for (int i = 0; i < 40; ++i)
        add("Person " + std::to_string(100 + i), "p" + std::to_string(i) + "@example.org");
    BookWindow& w = open();
    w.paint();
    const Rect list = w.listRect;
    w.onWheel(list.x + 10, list.y + 10, -120);
    EXPECT_FLOAT_EQ(w.listScroll, 84);
    w.onWheel(list.x + list.width + 100, list.y + 10, -120);  // over the form
    EXPECT_FLOAT_EQ(w.listScroll, 84);
    w.onWheel(list.x + 10, list.y + 10, 360);
    EXPECT_FLOAT_EQ(w.listScroll, 0);
    // Moving to the last row scrolls it fully into view.
    w.moveSelection(100);
    EXPECT_FLOAT_EQ(w.listScroll, 40 * kBookRowPitch - list.height);
    w.paint();
    int rows = 0;
    for (const HotRect& h : w.hots) rows += h.kind == kHotBookRow;
    EXPECT_LE(rows, int(list.height / kBookRowPitch) + 2);
}

// At the smallest size the window allows, each part of the form keeps a place of its own: the notes box
// ends above the row of buttons.
TEST_F(BookWindowTest, AtItsSmallestSizeTheNotesStayAboveTheButtons) {
    add("Ann", "ann@example.org");
    int width = 0, height = 0;
    {
        BookWindow probe(*host, *host);
        probe.minSize(width, height);
    }
    BookWindow& w = open(width, height);
    w.paint();
    const HotRect* notes = nullptr;
    std::vector<Rect> buttons;
    for (const HotRect& h : w.hots) {
        if (h.kind == kHotArea && h.area == &w.notesArea) notes = &h;
        if (h.kind == kHotBookWrite || h.kind == kHotBookDelete) buttons.push_back(h.rect);
    }
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(buttons.size(), 2u);
    for (const Rect& b : buttons) EXPECT_LE(notes->rect.y + notes->rect.height, b.y);
}

}  // namespace
}  // namespace kivo
