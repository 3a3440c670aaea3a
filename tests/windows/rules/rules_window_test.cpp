// The rules window over mailboxes of this PC, on headless windows: saving (empty text, no action, trimmed
// text), the rule selected after a delete, reordering at both ends, finding a rule for a sender or starting
// one, the quiet saves that guard every change of the editor, closing, and what the window paints and
// offers in its menus.

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

#include "platform/keys.h"
#include "tests/windows/rules/rules_fixture.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class RulesWindowTest : public test::RulesTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Canvas::loadBuiltinFonts()); }
    RulesWindowTest() { box = addMailbox("alice@example.test"); }

    // The editor's rule set as a user would: the match text typed over, switches and folder as given.
    void fill(RulesWindow& w, const std::u16string& text, const std::string& folder, bool markRead,
              bool flag) {
        w.matchField.text = text;
        w.onFieldChanged(&w.matchField);
        w.edit.folder = folder;
        w.edit.markRead = markRead;
        w.edit.flag = flag;
    }
    std::vector<int64_t> listedIds(RulesWindow& w) {
        std::vector<int64_t> ids;
        for (const Rule& r : w.rules) ids.push_back(r.id);
        return ids;
    }

    int64_t box = 0;
};

TEST_F(RulesWindowTest, SavingChecksTheTextAndTheActionsAndStoresTheTextTrimmed) {
    struct Case {
        std::u16string typed;
        std::string folder;
        bool markRead, flag;
        const char* status;  // "" when it saves
        const char* stored;
    } cases[] = {
        {u"   \t ", "Archive", false, false, kNeedValueText, nullptr},
        {u"", "Archive", true, true, kNeedValueText, nullptr},
        {u"news", "", false, false, kNeedActionText, nullptr},
        {u"  news@shop.example \t", "Archive", false, false, "", "news@shop.example"},
        {u"only-read", "", true, false, "", "only-read"},
        {u"only-flag", "", false, true, "", "only-flag"},
    };
    RulesWindow& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.typed) + "|" + c.folder);
        w.newRule("from", "");
        fill(w, c.typed, c.folder, c.markRead, c.flag);
        w.toastText.clear();
        const size_t before = store->rules(box).size();
        const bool saved = w.saveRule(false);
        if (*c.status) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(toUtf8(w.status), c.status);
            EXPECT_TRUE(w.statusIsError);
            EXPECT_EQ(w.toastText, w.status);  // an explicit save also warns
            EXPECT_TRUE(w.toastWarning);
            EXPECT_TRUE(w.isNew);
            EXPECT_TRUE(w.dirty);
            EXPECT_EQ(store->rules(box).size(), before);
            // The next edit of the text clears the problem.
            w.matchField.text += u"x";
            w.onFieldChanged(&w.matchField);
            EXPECT_THAT(w.status, IsEmpty());
            w.deleteRule();  // "Cancel": the new rule is dropped without a question
            continue;
        }
        ASSERT_TRUE(saved);
        EXPECT_EQ(w.status, u"Saved \u2014 applies to new mail from now on");
        EXPECT_FALSE(w.statusIsError);
        EXPECT_THAT(w.toastText, IsEmpty());
        EXPECT_FALSE(w.isNew);
        EXPECT_FALSE(w.dirty);
        // The new rule is listed last, selected.
        ASSERT_FALSE(w.rules.empty());
        EXPECT_EQ(w.rules.back().value, c.stored);
        EXPECT_EQ(w.selectedId, w.rules.back().id);
        EXPECT_EQ(store->rules(box).back().value, c.stored);
    }
    EXPECT_THAT(questions, IsEmpty());
}

TEST_F(RulesWindowTest, DeletingSelectsTheNextRuleOrTheOneBeforeTheLast) {
    struct Case {
        int deleted;   // position in the list of three
        int selected;  // position selected afterwards
    } cases[] = {{0, 1}, {1, 2}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        for (const Rule& r : store->rules(box)) store->deleteRule(r.id);
        const std::vector<int64_t> ids = {addRule(box, "from", "a"), addRule(box, "from", "b"),
                                          addRule(box, "from", "c")};
        windows.clear();
        RulesWindow& w = open();
        ASSERT_TRUE(w.selectRule(ids[c.deleted]));
        answers = {BoxAnswer::ok};
        w.deleteRule();
        EXPECT_EQ(store->rules(box).size(), 2u);
        EXPECT_EQ(w.selectedId, ids[c.selected]);
        EXPECT_EQ(w.edit.value, std::string(1, static_cast<char>('a' + c.selected)));
    }
    // The question names the rule; Cancel is its default, and it keeps the rule.
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back(), "Delete the rule \"From contains \"c\"\"?");
    EXPECT_EQ(defaults.back(), BoxAnswer::cancel);
    EXPECT_EQ(icons.back(), BoxIcon::question);
    RulesWindow& w = windows.back().operator*();
    const size_t before = store->rules(box).size();
    w.deleteRule();  // answered by the default
    EXPECT_EQ(store->rules(box).size(), before);

    // The only rule: nothing is selected afterwards.
    for (const Rule& r : store->rules(box)) store->deleteRule(r.id);
    const int64_t only = addRule(box, "from", "only");
    windows.clear();
    RulesWindow& single = open();
    EXPECT_EQ(single.selectedId, only);  // the first rule is shown on opening
    answers = {BoxAnswer::ok};
    single.deleteRule();
    EXPECT_THAT(single.rules, IsEmpty());
    EXPECT_EQ(single.selectedId, 0);
}

TEST_F(RulesWindowTest, ReorderingMovesOnePlaceAndStopsAtEitherEnd) {
    const int64_t a = addRule(box, "from", "a");
    const int64_t b = addRule(box, "from", "b");
    const int64_t c = addRule(box, "from", "c");
    RulesWindow& w = open();
    ASSERT_EQ(w.selectedId, a);
    w.moveRule(-1);  // the first rule up: nothing
    EXPECT_THAT(listedIds(w), ElementsAre(a, b, c));
    w.moveRule(1);
    EXPECT_THAT(listedIds(w), ElementsAre(b, a, c));
    EXPECT_EQ(w.selectedId, a);
    ASSERT_TRUE(w.selectRule(c));
    w.moveRule(1);  // the last rule down: nothing
    EXPECT_THAT(listedIds(w), ElementsAre(b, a, c));
    w.moveRule(-1);
    EXPECT_THAT(listedIds(w), ElementsAre(b, c, a));
    EXPECT_THAT(storedValues(box), ElementsAre("b", "c", "a"));

    // A changed rule is saved before it moves; one that cannot be saved does not move.
    fill(w, u"c2", "Archive", false, false);
    w.moveRule(-1);
    EXPECT_THAT(storedValues(box), ElementsAre("c2", "b", "a"));
    fill(w, u"c3", "", false, false);
    w.moveRule(1);
    EXPECT_EQ(toUtf8(w.status), kNeedActionText);
    EXPECT_EQ(toUtf8(w.toastText), kNeedActionText);
    EXPECT_THAT(storedValues(box), ElementsAre("c2", "b", "a"));
}

TEST_F(RulesWindowTest, FindOrAddSelectsTheSendersRuleInAnyCaseOrStartsOne) {
    const int64_t subject = addRule(box, "subject", "boss@example.org");
    const int64_t from = addRule(box, "from", "boss@example.org");
    RulesWindow& w = open();
    w.findOrAdd(box, "from", "Boss@Example.ORG");
    EXPECT_EQ(w.selectedId, from);
    EXPECT_FALSE(w.isNew);

    // Another field with the same text does not count; a new rule is started, prefilled and changed.
    w.findOrAdd(box, "to", "boss@example.org");
    EXPECT_TRUE(w.isNew);
    EXPECT_TRUE(w.dirty);
    EXPECT_EQ(w.edit.field, "to");
    EXPECT_EQ(w.matchField.text, u"boss@example.org");
    EXPECT_EQ(w.status, u"New rule \u2014 choose what should happen, then Save");
    EXPECT_EQ(w.focusedField, &w.matchField);
    EXPECT_EQ(w.matchField.anchor, 0u);
    EXPECT_EQ(w.matchField.caret, w.matchField.text.size());
    (void)subject;
}

TEST_F(RulesWindowTest, ARuleFromASenderOnAnotherMailboxSwitchesToItAndStartsThere) {
    const int64_t other = addMailbox("bob@example.test");
    addRule(box, "from", "x");
    RulesWindow& w = open();
    ASSERT_EQ(w.accountId, box);
    // The reader's "Make a rule for this sender…" on a message of the other mailbox, which has no rules.
    w.findOrAdd(other, "from", "news@shop.example");
    EXPECT_EQ(w.accountId, other);
    EXPECT_THAT(w.rules, IsEmpty());
    EXPECT_TRUE(w.isNew);
    EXPECT_EQ(w.edit.value, "news@shop.example");
    w.edit.folder = "Newsletters";
    ASSERT_TRUE(w.saveRule(false));
    ASSERT_EQ(store->rules(other).size(), 1u);
    EXPECT_EQ(store->rules(other)[0].accountId, other);
    // Back to the first mailbox without a value: its first rule is shown.
    w.findOrAdd(box, "", "");
    EXPECT_EQ(w.accountId, box);
    EXPECT_EQ(w.edit.value, "x");
}

TEST_F(RulesWindowTest, AChangeOfRuleSavesQuietlyAndIsRefusedWhenThatFails) {
    const int64_t a = addRule(box, "from", "a");
    const int64_t b = addRule(box, "from", "b");
    RulesWindow& w = open();
    fill(w, u"a2", "", false, false);  // no action
    w.toastText.clear();
    EXPECT_FALSE(w.selectRule(b));
    EXPECT_EQ(w.selectedId, a);
    EXPECT_EQ(toUtf8(w.status), kNeedActionText);
    EXPECT_THAT(w.toastText, IsEmpty());  // quiet: the status line only
    w.newRule("from", "");
    EXPECT_FALSE(w.isNew);
    // With an action it saves on the way to the other rule.
    w.edit.flag = true;
    EXPECT_TRUE(w.selectRule(b));
    EXPECT_EQ(w.selectedId, b);
    EXPECT_THAT(storedValues(box), ElementsAre("a2", "b"));
    EXPECT_TRUE(store->rules(box)[0].flag);
}

TEST_F(RulesWindowTest, ClosingSavesAChangedRuleOrAsksWhenItCannot) {
    addRule(box, "from", "a");
    RulesWindow& w = open();
    fill(w, u"a2", "Archive", false, false);
    EXPECT_TRUE(w.onClose());
    EXPECT_THAT(questions, IsEmpty());
    EXPECT_THAT(storedValues(box), ElementsAre("a2"));
    EXPECT_NE(store->getSetting("ui_ruleswin", ""), "");

    fill(w, u"a3", "", false, false);
    answers = {BoxAnswer::cancel};
    EXPECT_FALSE(w.onClose());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], std::string(kNeedActionText) + "\n\nClose without saving this rule?");
    EXPECT_EQ(defaults[0], BoxAnswer::ok);
    answers = {BoxAnswer::ok};
    EXPECT_TRUE(w.onClose());
    EXPECT_THAT(storedValues(box), ElementsAre("a2"));

    // A blank new rule is dropped without a question.
    windows.clear();
    RulesWindow& again = open();
    again.newRule("from", "");
    questions.clear();
    EXPECT_TRUE(again.onClose());
    EXPECT_THAT(questions, IsEmpty());
}

// The texts one paint drew, in order.
std::vector<std::u16string> drawnTexts(RulesWindow& w) {
    std::vector<DrawnMark> marks;
    w.canvas.recordMarks(&marks);
    w.paint();
    w.canvas.recordMarks(nullptr);
    std::vector<std::u16string> texts;
    for (const DrawnMark& m : marks) texts.push_back(m.text);
    return texts;
}

bool drew(RulesWindow& w, const std::u16string& text) {
    const std::vector<std::u16string> texts = drawnTexts(w);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(RulesWindowTest, TheListAndTheEditorShowWhatTheRulesDo) {
    RulesWindow& w = open();
    EXPECT_TRUE(
        drew(w,
             u"No rules for this mailbox yet.\n\nAdd one with \"New rule\", or open a message, click the "
             u"sender and choose \"Make a rule for this address\"."));
    EXPECT_TRUE(drew(w, u"Sort your mail automatically"));
    EXPECT_FALSE(hasHot(w, kHotRulesMailbox));  // one mailbox: nothing to choose

    host->roles["Archive"] = "";
    Rule everything;
    everything.accountId = box;
    everything.field = "subject";
    everything.value = "Sale";
    everything.folder = "Archive";
    everything.markRead = everything.flag = true;
    everything.enabled = false;
    const int64_t first = store->saveRule(everything);
    const int64_t flagOnly = addRule(box, "body", "urgent", "", false, true);
    store->addRuleHits(flagOnly, 1);
    w.loadRules(0);
    EXPECT_TRUE(drew(w, u"Select a rule"));
    EXPECT_TRUE(drew(w, u"off  \u00b7  \u2192 Archive  \u00b7  mark read  \u00b7  flag"));
    EXPECT_TRUE(drew(w, u"flag"));
    EXPECT_TRUE(drew(w, u"Subject contains \"Sale\""));

    ASSERT_TRUE(clickKind(w, kHotRuleRow, flagOnly));
    EXPECT_EQ(w.selectedId, flagOnly);
    EXPECT_TRUE(drew(w, u"Matched 1 message so far"));
    EXPECT_TRUE(drew(w, u"Searches the message text (the server does the search)"));
    EXPECT_TRUE(drew(w, u"Don't move"));
    EXPECT_FALSE(hasHot(w, kHotSaveRule));  // a clean stored rule has nothing to save
    ASSERT_TRUE(clickKind(w, kHotFlagIt));
    EXPECT_FALSE(w.edit.flag);
    EXPECT_TRUE(w.dirty);
    EXPECT_TRUE(hasHot(w, kHotSaveRule));
    key(w, kKeyUp);  // saves quietly first: without an action it stays
    EXPECT_EQ(w.selectedId, flagOnly);
    ASSERT_TRUE(clickKind(w, kHotMarkRead));
    key(w, kKeyUp);
    EXPECT_EQ(w.selectedId, first);
    EXPECT_TRUE(drew(w, u"Matched 0 messages so far"));

    // A blank new rule can be saved (and says why not); its row is listed after the rules.
    key(w, 'N', true);
    EXPECT_TRUE(w.isNew);
    EXPECT_TRUE(hasHot(w, kHotSaveRule));
    EXPECT_TRUE(drew(w, u"not saved yet"));
    EXPECT_TRUE(drew(w, u"Cancel"));

    // While a run is under way its button says so and takes no click.
    w.deleteRule();
    w.running = true;
    EXPECT_TRUE(drew(w, kRunningText));
    EXPECT_FALSE(hasHot(w, kHotRunNow));
    w.running = false;
    EXPECT_TRUE(hasHot(w, kHotRunNow));
}

TEST_F(RulesWindowTest, TheCountOfMatchesAndTheStatusLieUnderNoControlAtAnySize) {
    const int64_t rule = addRule(box, "from", "ann@example.org");
    store->addRuleHits(rule, 3);
    const struct {
        int width, height;
        const char16_t* status;
    } cases[] = {{1000, 660, u""}, {1000, 660, u"Saved"}, {760, 500, u""}, {760, 500, u"Saved"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " status \"" << toUtf8(c.status) << "\"");
        windows.clear();
        RulesWindow& w = open(c.width, c.height);
        ASSERT_TRUE(clickKind(w, kHotRuleRow, rule));
        w.status = c.status;
        std::vector<DrawnMark> marks;
        w.canvas.recordMarks(&marks);
        w.paint();
        w.canvas.recordMarks(nullptr);
        auto boxOf = [&](const std::u16string& text) -> std::optional<Rect> {
            for (const DrawnMark& m : marks)
                if (m.text == text) return m.box;
            return std::nullopt;
        };
        const std::optional<Rect> matched = boxOf(u"Matched 3 messages so far");
        const std::optional<Rect> status = boxOf(u"Saved");
        // Where the window is short the count gives way to the status.
        EXPECT_EQ(status.has_value(), *c.status != u'\0');
        EXPECT_TRUE(matched || status);
        // Nor under a control: the toggles and the buttons.
        for (const HotRect& h : w.hots) {
            if (matched) {
                EXPECT_FALSE(matched->meets(h.rect)) << "region of kind " << h.kind;
            }
            if (status) {
                EXPECT_FALSE(status->meets(h.rect)) << "region of kind " << h.kind;
            }
        }
        if (matched && status) {
            EXPECT_FALSE(matched->meets(*status));
        }
    }
}

TEST_F(RulesWindowTest, TheMoveToMenuOffersOnlyFoldersThatHoldMailOfTheirOwn) {
    auto folder = [](const std::string& name, std::vector<std::string> flags = {}) {
        Folder f;
        f.name = name;
        f.display = name;
        f.delim = "/";
        f.flags = std::move(flags);
        return f;
    };
    host->folderLists[box] = {folder("INBOX"),
                              folder("Archive"),
                              folder("Parent", {"\\Noselect"}),
                              folder("Parent/Child"),
                              folder("All Mail", {"\\All"}),
                              folder("Junk", {"\\Junk"}),
                              folder("Trash", {"\\Trash"}),
                              folder("inbox")};
    host->roles = {{"Junk", "spam"}, {"Trash", "trash"}};
    const int64_t id = addRule(box, "from", "a", "Parent/Child");
    RulesWindow& w = open();
    ASSERT_EQ(w.selectedId, id);
    EXPECT_TRUE(drew(w, u"Parent/Child"));
    ASSERT_TRUE(clickKind(w, kHotRuleFolder));
    ASSERT_TRUE(w.menuOpen);
    EXPECT_THAT(menuLabels(w),
                ElementsAre(u"Move to", u"Don't move", u"Archive", u"Parent/Child", u"Spam", u"Trash"));
    std::vector<std::string> icons;
    for (const MenuItem& m : w.menuItems) icons.push_back(m.icon);
    EXPECT_THAT(icons, ElementsAre("", "x", "folder", "check", "spam", "trash"));
    EXPECT_TRUE(w.menuItems[0].section);
    choose(w, u"Spam");
    EXPECT_EQ(w.edit.folder, "Junk");
    EXPECT_TRUE(w.dirty);

    ASSERT_TRUE(clickKind(w, kHotRuleField));
    EXPECT_THAT(menuLabels(w), ElementsAre(u"Look at", u"From", u"To", u"Subject", u"Body"));
    EXPECT_EQ(w.menuItems[1].icon, "check");
    choose(w, u"Body");
    EXPECT_EQ(w.edit.field, "body");

    // "Don't move" is checked when no folder is set.
    choose(w, u"Body");
    ASSERT_TRUE(clickKind(w, kHotRuleFolder));
    choose(w, u"Don't move");
    ASSERT_TRUE(clickKind(w, kHotRuleFolder));
    EXPECT_EQ(w.menuItems[1].icon, "check");
}

TEST_F(RulesWindowTest, TheMailboxMenuSwitchesMailboxes) {
    const int64_t other = addMailbox("bob@example.test");
    addRule(other, "from", "b");
    RulesWindow& w = open();
    ASSERT_TRUE(clickKind(w, kHotRulesMailbox));
    EXPECT_THAT(menuLabels(w), ElementsAre(u"Mailbox", u"alice  \u00b7  alice@example.test",
                                           u"bob  \u00b7  bob@example.test"));
    EXPECT_EQ(w.menuItems[1].icon, "check");
    EXPECT_EQ(w.menuItems[2].icon, "mail");
    choose(w, u"bob  \u00b7  bob@example.test");
    EXPECT_EQ(w.accountId, other);
    EXPECT_EQ(w.edit.value, "b");
    EXPECT_TRUE(drew(w, u"bob  \u00b7  bob@example.test"));
}

TEST_F(RulesWindowTest, KeysInTheMatchTextAndInTheWindow) {
    addRule(box, "from", "a");
    const int64_t b = addRule(box, "from", "b");
    RulesWindow& w = open();
    w.focusField(&w.matchField);
    key(w, kKeyEnd);
    key(w, kKeyDelete);  // in the text: a character, not the rule
    key(w, kKeyBackspace);
    EXPECT_EQ(w.matchField.text, u"");
    type(w, u"a2");
    key(w, 'S', true);  // Ctrl+S with the text focused
    EXPECT_THAT(storedValues(box), ElementsAre("a2", "b"));
    key(w, kKeyEscape);  // leaves the text only
    EXPECT_EQ(w.focusedField, nullptr);
    EXPECT_EQ(host->closed, 0);
    key(w, kKeyDown);
    EXPECT_EQ(w.selectedId, b);
    key(w, kKeyDown);  // the last: nothing
    EXPECT_EQ(w.selectedId, b);
    answers = {BoxAnswer::ok};
    key(w, kKeyDelete);
    EXPECT_THAT(storedValues(box), ElementsAre("a2"));
    key(w, kKeyEscape);  // closes the window
    EXPECT_TRUE(settle(2000, [&] { return host->closed == 1; }));
}

}  // namespace
}  // namespace kivo
