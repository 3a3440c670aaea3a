// The address book window opened by the main window (run under Xvfb: the book window is a real one): from
// the reader's "Add sender to address book" and the rail's button, at most one window, and Enter in it
// opening a compose window to the contact.

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "platform/message_box.h"
#include "tests/app/app_fixture.h"
#include "tests/format/contact_lines.h"
#include "ui/wide_text.h"
#include "windows/book/book_window.h"
#include "windows/compose/compose_window.h"

namespace kivo {
namespace {

class AppBook : public test::AppTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
    }
    ~AppBook() override { app.reset(); }

    template <class W>
    std::vector<W*> children() {
        std::vector<W*> out;
        for (ChildWindow& c : app->windows)
            if (auto* w = dynamic_cast<W*>(c.window.get())) out.push_back(w);
        return out;
    }
};

TEST_F(AppBook, TheReaderAndTheRailReachOneBookWindowAndEnterWritesToTheContact) {
    App& a = start();
    a.locked = false;
    Account account;
    account.label = "home";
    account.email = "me@example.test";
    store().saveAccount(account);
    a.loadAccounts();

    // What the reader's "Add sender to address book" asks of its owner.
    SurfaceOwner& owner = a;
    owner.openBook("Ann Smith", "ann@example.org");
    ASSERT_EQ(children<BookWindow>().size(), 1u);
    BookWindow& book = *children<BookWindow>()[0];
    EXPECT_EQ(book.formState(), BookForm::freshEdited);
    EXPECT_EQ(book.nameField.text, u"Ann Smith");
    EXPECT_EQ(app->windows[0].kind, ChildKind::book);
    ASSERT_TRUE(book.saveContact(false));

    // The rail's button and the same sender again reach the same window.
    HotRect rail;
    rail.kind = kHotRailBook;
    a.click(rail);
    owner.openBook("", "ANN@example.org");
    ASSERT_EQ(children<BookWindow>().size(), 1u);
    EXPECT_EQ(book.status, u"Already in your address book");

    // Enter with nothing focused: a compose window to the contact.
    book.focusField(nullptr);
    test::sendKey(book.hwnd, kKeyEnter);
    ASSERT_EQ(children<ComposeWindow>().size(), 1u);
    EXPECT_EQ(children<ComposeWindow>()[0]->toField.text, u"Ann Smith <ann@example.org>");

    // Closed, it leaves the main window's list.
    destroyNativeWindow(book.hwnd);
    settle();
    EXPECT_TRUE(children<BookWindow>().empty());
}

TEST_F(AppBook, QuittingKeepsTheContactBeingEditedAsClosingTheBookDoes) {
    App& a = start();
    a.locked = false;
    store().saveContact(test::makeContact("Ann", "ann@example.org"));
    std::vector<std::string> asked;
    BoxAnswer answer = BoxAnswer::cancel;
    setMessageBoxHandler([&](const MessageBoxRequest& r) {
        asked.push_back(r.text);
        return answer;
    });

    // An edit that saves: stored on the way out, no question.
    static_cast<SurfaceOwner&>(a).openBook("", "");
    ASSERT_EQ(children<BookWindow>().size(), 1u);
    BookWindow& book = *children<BookWindow>()[0];
    book.nameField.setText(u"Ann Smith");
    book.onFieldChanged(&book.nameField);
    ASSERT_EQ(book.formState(), BookForm::edited);
    // An edit that cannot be saved asks first; Cancel keeps everything open.
    book.emailField.setText(u"not an address");
    book.onFieldChanged(&book.emailField);
    a.quit();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "That email address doesn't look right.\n\nClose without saving this contact?");
    EXPECT_TRUE(windowExists(a.hwnd));
    EXPECT_FALSE(a.quitting);

    book.emailField.setText(u"ann@example.org");
    book.onFieldChanged(&book.emailField);
    WindowHandle main = a.hwnd;
    a.quit();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(windowExists(main));
    ASSERT_EQ(store().contacts().size(), 1u);
    EXPECT_EQ(store().contacts()[0].name, "Ann Smith");
    setMessageBoxHandler({});
}

}  // namespace
}  // namespace kivo
