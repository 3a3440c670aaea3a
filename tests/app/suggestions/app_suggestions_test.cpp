// The main window's suggestion source: the cache is built on a worker after the window unlocks, answers
// each keystroke from then on, leaves out the user's own mailboxes, and is built again at once when the
// address book changes.

#include <gtest/gtest.h>

#include "app/suggestions/suggestion_cache.h"
#include "tests/app/mail_view_fixture.h"

namespace kivo {
namespace {

using test::folder;

class AppSuggestions : public test::MailViewTest {};

std::vector<std::string> emails(const std::vector<Suggestion>& list) {
    std::vector<std::string> out;
    for (const Suggestion& s : list) out.push_back(s.email);
    return out;
}

TEST_F(AppSuggestions, BuiltOffTheUiThreadAndAgainWhenTheBookChanges) {
    const int64_t id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX"), folder("Sent", "/", {"\\Sent"})});
    MsgHead sent;
    sent.uid = 1;
    sent.from = {{"Me", "me@example.test"}};
    sent.to = {{"Anna Berg", "anna@example.org"}, {"", "andy@example.org"}};
    addRows(id, "Sent", {sent});
    MsgHead got;
    got.uid = 1;
    got.from = {{"Andy", "andy@example.org"}};
    got.to = {{"Me", "me@example.test"}};
    addRows(id, "INBOX", {got});

    App& a = unlocked();
    // Andy was written to and wrote back (4 + 1), Anna only written to (4).
    pumpUi(5000, [&] { return a.suggestionCache != nullptr; });
    ASSERT_NE(a.suggestionCache, nullptr);
    EXPECT_EQ(emails(a.suggestRecipients("an", 6)),
              (std::vector<std::string>{"andy@example.org", "anna@example.org"}));
    // The user's own address never comes from mail; a blank fragment asks for nothing.
    EXPECT_TRUE(a.suggestRecipients("me@", 6).empty());
    EXPECT_TRUE(a.suggestRecipients("   ", 6).empty());

    Contact c;
    c.name = "Ansel Adams";
    c.email = "ansel@example.net";
    store().saveContact(c);
    const auto before = a.suggestionCache;
    a.contactsChanged();
    pumpUi(5000, [&] { return a.suggestionCache != before; });
    EXPECT_EQ(emails(a.suggestRecipients("an", 1)), std::vector<std::string>{"ansel@example.net"});
}

}  // namespace
}  // namespace kivo
