// The compose window on a headless window, without a network: what it starts with, what counts as worth
// keeping, which draft it edits, switching the sending mailbox, reading its address fields, attaching files,
// completions and keys, and where things are painted.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <fstream>

#include "tests/windows/compose/compose_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class ComposeWindowTest : public test::ComposeTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Canvas::loadBuiltinFonts()); }

    ComposeInit initFor(int64_t account, const std::string& mode = "new") {
        ComposeInit init;
        init.accountId = account;
        init.mode = mode;
        return init;
    }
    // A file of that many bytes in the test's folder (sparse: quick to make and to read).
    std::string file(const std::string& name, off_t size) {
        const std::string path = dir.file(name);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
    std::vector<const HotRect*> hotsOf(ComposeWindow& w, int kind) {
        std::vector<const HotRect*> out;
        for (const HotRect& h : w.hots)
            if (h.kind == kind) out.push_back(&h);
        return out;
    }
    const HotRect* fieldHot(ComposeWindow& w, const EditField& f) {
        for (const HotRect& h : w.hots)
            if (h.kind == kHotField && h.field == &f) return &h;
        return nullptr;
    }
};

TEST_F(ComposeWindowTest, StartsWithItsBodyCaretAndFocusByMode) {
    const int64_t ann = addMailbox("ann@example.test", "Ann Smith");
    const std::string quote = "On Mon, Bob wrote:\n> hi";
    struct {
        const char* mode;
        bool signature;
        std::string to, subject, body;
        int focusBody;
        std::u16string expected;
        const char* focus;
    } cases[] = {
        {"new", true, "", "", "", 0, u"\n\n-- \nAnn Smith", "to"},
        {"new", false, "", "", "", 0, u"", "to"},
        {"new", true, "bob@example.test", "", "Hello from a link", 1, u"Hello from a link\n\n-- \nAnn Smith",
         "subject"},
        {"reply", true, "bob@example.test", "Re: plans", quote, 1,
         u"\n\n-- \nAnn Smith\n\nOn Mon, Bob wrote:\n> hi", "body"},
        {"reply", false, "bob@example.test", "Re: plans", quote, 1, u"\n\nOn Mon, Bob wrote:\n> hi", "body"},
        {"forward", true, "", "Fwd: plans", "-- fwd --", 0, u"\n\n-- \nAnn Smith\n\n-- fwd --", "to"},
        // A stored draft gets no new signature although its mailbox has one.
        {"draft", false, "bob@example.test", "Plans", "Kept\n\n-- \nAnn Smith", 1, u"Kept\n\n-- \nAnn Smith",
         "body"},
    };
    for (const auto& c : cases) {
        ComposeInit init = initFor(ann, c.mode);
        init.signature = c.signature;
        init.to = c.to;
        init.subject = c.subject;
        init.body = c.body;
        init.focusBody = c.focusBody;
        ComposeWindow& w = open(init);
        EXPECT_EQ(w.bodyArea.text, c.expected) << c.mode;
        EXPECT_EQ(w.bodyArea.caret, 0u);
        EXPECT_EQ(w.bodyArea.anchor, 0u);
        EXPECT_EQ(w.bodyBaseline, c.expected);
        const std::string focus = w.focusedArea == &w.bodyArea        ? "body"
                                  : w.focusedField == &w.toField      ? "to"
                                  : w.focusedField == &w.subjectField ? "subject"
                                                                      : "?";
        EXPECT_EQ(focus, c.focus) << c.mode << " " << c.to;
        EXPECT_EQ(pendingTimer(w.hwnd, kAutosaveTimer), long(kAutosaveEveryMs));
        EXPECT_EQ(w.draftKey.size(), 20u);
    }
    EXPECT_NE(windows[0]->draftKey, windows[1]->draftKey);
}

TEST_F(ComposeWindowTest, WorthKeepingAndWhichDraftItEdits) {
    const int64_t ann = addMailbox("ann@example.test", "Ann Smith");
    const int64_t work = addMailbox("ann@work.test");

    ComposeWindow& fresh = open(initFor(ann));
    EXPECT_FALSE(fresh.isDirty());  // only its signature
    type(fresh, u" ");
    EXPECT_FALSE(fresh.isDirty());  // a space in To is no content
    type(fresh, u"b");
    EXPECT_TRUE(fresh.isDirty());
    fresh.toField.text.clear();
    EXPECT_FALSE(fresh.isDirty());
    fresh.bodyArea.text += u"x";
    EXPECT_TRUE(fresh.isDirty());
    fresh.finished = true;
    EXPECT_FALSE(fresh.isDirty());

    ComposeInit reply = initFor(ann, "reply");
    reply.to = "bob@example.test";
    reply.subject = "Re: plans";
    EXPECT_TRUE(open(reply).isDirty());

    ComposeWindow& attached = open(initFor(ann));
    attached.attachments.push_back({"a.txt", "text/plain", "a"});
    EXPECT_TRUE(attached.isDirty());

    ComposeInit stored = initFor(ann, "draft");
    stored.signature = false;
    stored.draftFolder = "Drafts";
    stored.draftUid = 7;
    stored.draftMessageId = "<d1@example.test>";
    ComposeWindow& draft = open(stored);
    EXPECT_TRUE(draft.isDirty());
    EXPECT_TRUE(draft.editsStoredDraft);
    EXPECT_EQ(draft.draftAccount, ann);

    // Saved again under a new uid and Message-ID: it answers for the old and the new copy.
    test::TestComposeHost* h = host.get();
    DraftSaved saved;
    saved.accountId = ann;
    saved.folder = "Drafts";
    saved.uid = 9;
    saved.messageId = "<d2@example.test>";
    saved.previousAccount = ann;
    ++draft.savesInFlight;
    draft.busy = ComposeBusy::Saving;
    draft.onDraftSaved(saved, true, {});
    EXPECT_EQ(draft.busy, ComposeBusy::Idle);
    EXPECT_THAT(h->changed, ElementsAre(std::pair<int64_t, std::string>(ann, "Drafts")));
    struct {
        int64_t account;
        const char* folder;
        uint64_t uid;
        const char* messageId;
        bool answers;
    } cases[] = {
        {ann, "Drafts", 7, "", true},
        {ann, "Drafts", 9, "", true},
        {ann, "Other", 9, "", false},
        {ann, "Drafts", 8, "", false},
        {ann, "", 0, "<d1@example.test>", true},
        {ann, "", 0, "<d2@example.test>", true},
        {ann, "", 0, "<d3@example.test>", false},
        {work, "Drafts", 9, "", false},
        {ann, "Drafts", 0, "", false},
        // A uid decides alone: a matching Message-ID beside a foreign uid does not count.
        {ann, "Drafts", 8, "<d1@example.test>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(draft.isFor(c.account, c.folder, c.uid, c.messageId), c.answers)
            << c.account << " " << c.folder << " " << c.uid << " " << c.messageId;
}

TEST_F(ComposeWindowTest, SwitchingTheSenderCarriesTheSignature) {
    const int64_t ann = addMailbox("ann@example.test", "Ann");
    const int64_t work = addMailbox("ann@work.test", "Ann at work\nACME");
    const int64_t plain = addMailbox("ann@plain.test");
    Account gone;
    gone.email = "gone@example.test";
    const int64_t hidden = store->saveAccount(gone);  // in the store, not shown

    ComposeInit init = initFor(ann, "reply");
    init.to = "bob@example.test";
    init.subject = "Re: plans";
    init.body = "On Mon, Bob wrote:\n> hi";
    ComposeWindow& w = open(init);
    const int edits = w.editCount;
    w.switchSender(work);
    EXPECT_EQ(w.bodyArea.text, u"\n\n-- \nAnn at work\nACME\n\nOn Mon, Bob wrote:\n> hi");
    EXPECT_EQ(w.accountId, work);
    EXPECT_EQ(w.editCount, edits + 1);
    w.switchSender(plain);
    EXPECT_EQ(w.bodyArea.text, u"\n\nOn Mon, Bob wrote:\n> hi");
    w.switchSender(ann);
    EXPECT_EQ(w.bodyArea.text, u"\n\n-- \nAnn\n\nOn Mon, Bob wrote:\n> hi");
    w.switchSender(hidden);  // not known to the main window: nothing happens
    EXPECT_EQ(w.accountId, ann);
    // Undo takes the last switch back in one step.
    ASSERT_TRUE(w.bodyArea.undo());
    EXPECT_EQ(w.bodyArea.text, u"\n\nOn Mon, Bob wrote:\n> hi");

    // Edited away: the body is left alone, the caret kept within it.
    ComposeWindow& edited = open(initFor(ann));
    edited.bodyArea.setText(u"Short");
    edited.bodyArea.caret = edited.bodyArea.anchor = 5;
    edited.switchSender(work);
    EXPECT_EQ(edited.bodyArea.text, u"Short");
    EXPECT_EQ(edited.signatureText, "-- \nAnn at work\nACME");
    // Without a signature wanted (a stored draft), none comes with a switch.
    ComposeInit stored = initFor(ann, "draft");
    stored.signature = false;
    stored.body = "Kept";
    ComposeWindow& draft = open(stored);
    draft.switchSender(work);
    EXPECT_EQ(draft.bodyArea.text, u"Kept");
    // A caret beyond the shorter body ends at its end.
    ComposeWindow& caret = open(initFor(work));
    caret.bodyArea.caret = caret.bodyArea.anchor = caret.bodyArea.text.size();
    caret.switchSender(plain);
    EXPECT_EQ(caret.bodyArea.text, u"");
    EXPECT_EQ(caret.bodyArea.caret, 0u);
}

TEST_F(ComposeWindowTest, AddressFieldsReadStrictlyForSendingAndLenientlyForDrafts) {
    const int64_t ann = addMailbox("ann@example.test", "", "Ann Smith");
    struct {
        const char* to;
        const char* cc;
        const char* bcc;
        const char* error;  // strict reading; "" when it passes
        const char* focus;
        size_t strictCount;
        size_t draftCount;
    } cases[] = {
        {"bob@example.test;", "", "", "", "", 1, 1},
        {"Bob <bob@example.test>, carol@example.test, ", "", "", "", "", 2, 2},
        {"", "", "dan@example.test", "", "", 1, 1},
        {" , ;, ", "", "", "Add at least one recipient.", "to", 0, 0},
        {"", "", "", "Add at least one recipient.", "to", 0, 0},
        {"bob", "", "", "To: Invalid address in: bob", "to", 0, 0},
        {"bob@", "", "", "To: Invalid address: bob@", "to", 0, 1},
        {"bob@example.test", "carol smith@example.test", "",
         "Cc: Invalid address in: carol smith@example.test", "cc", 0, 1},
        // Line breaks never reach a header: what is read are clean addresses.
        {"bob@example.test", "", "<x@y>\r\nBcc: evil@z", "", "", 2, 2},
    };
    for (const auto& c : cases) {
        ComposeWindow& w = open(initFor(ann));
        w.toField.text = toWide(c.to);
        w.ccField.text = toWide(c.cc);
        w.bccField.text = toWide(c.bcc);
        w.focusField(nullptr);
        OutgoingMessage strict;
        std::string error;
        EXPECT_EQ(w.buildOutgoing(strict, error, false), std::string(c.error).empty())
            << c.to << c.cc << c.bcc;
        EXPECT_EQ(error, c.error);
        if (*c.focus) {
            EXPECT_EQ(w.focusedField, std::string(c.focus) == "to"   ? &w.toField
                                      : std::string(c.focus) == "cc" ? &w.ccField
                                                                     : &w.bccField);
        } else {
            EXPECT_EQ(strict.to.size() + strict.cc.size() + strict.bcc.size(), c.strictCount);
            EXPECT_EQ(strict.fromName, "Ann Smith");
            EXPECT_FALSE(strict.includeBcc);
        }
        OutgoingMessage draft;
        EXPECT_TRUE(w.buildOutgoing(draft, error, true));
        EXPECT_EQ(draft.to.size() + draft.cc.size() + draft.bcc.size(), c.draftCount)
            << c.to << c.cc << c.bcc;
        for (const auto* list : {&draft.to, &draft.cc, &draft.bcc})
            for (const Address& a : *list) EXPECT_EQ(a.email.find_first_of(" <>\r\n"), std::string::npos);
        EXPECT_TRUE(draft.includeBcc);
    }

    // The text part ends in one line feed; the subject is trimmed; the HTML leaves the line feed out.
    ComposeWindow& w = open(initFor(ann));
    w.toField.text = u"bob@example.test";
    w.subjectField.text = u"  Plans \t";
    w.bodyArea.setText(u"Hi Bob,\n\nsee you.  \n\n \n\n");
    OutgoingMessage out;
    std::string error;
    ASSERT_TRUE(w.buildOutgoing(out, error, false));
    EXPECT_EQ(out.subject, "Plans");
    EXPECT_EQ(out.text, "Hi Bob,\n\nsee you.\n");
    EXPECT_THAT(out.html, HasSubstr("see you."));

    // No mailbox in the store: nothing can be built.
    ComposeWindow& orphan = open(initFor(ann + 100));
    EXPECT_FALSE(orphan.buildOutgoing(out, error, true));
    EXPECT_EQ(error, "Choose a mailbox to send from.");
}

TEST_F(ComposeWindowTest, AttachmentsWithinTheCap) {
    const int64_t ann = addMailbox("ann@example.test");
    ComposeWindow& w = open(initFor(ann));
    const int edits = w.editCount;

    // Exactly at the cap over two files: accepted; one byte more: refused, with the file named.
    w.attachFiles({file("half.bin", 20 << 20), file("rest.pdf", kAttachmentCap - (20 << 20))});
    ASSERT_EQ(w.attachments.size(), 2u);
    EXPECT_EQ(w.attachedBytes(), kAttachmentCap);
    EXPECT_EQ(w.attachments[1].name, "rest.pdf");
    EXPECT_EQ(w.attachments[1].mimeType, "application/pdf");
    EXPECT_EQ(w.editCount, edits + 1);
    w.attachFiles({file("one.txt", 1)});
    EXPECT_EQ(w.attachments.size(), 2u);
    EXPECT_EQ(w.toastText, u"Couldn't attach one.txt (too large or unreadable)");

    // Counted over earlier files: 10 MiB more than 30 MiB is refused, 5 MiB is taken.
    ComposeWindow& v = open(initFor(ann));
    v.attachFiles({file("thirty.bin", 30 << 20)});
    v.attachFiles({file("ten.bin", 10 << 20), file("five.bin", 5 << 20)});
    ASSERT_EQ(v.attachments.size(), 2u);
    EXPECT_EQ(v.attachments[1].name, "five.bin");
    EXPECT_EQ(v.toastText, u"Couldn't attach ten.bin (too large or unreadable)");

    // A folder and a file dropped together: the file is attached and the folder warned about; a missing
    // path is passed over without a word; a pipe is refused without waiting for a writer; an empty file is
    // taken.
    ComposeWindow& u = open(initFor(ann));
    const std::string folder = dir.file("photos");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(dir.file("note.png")) << "png";
    WindowMessage drop;
    drop.code = MsgCode::dropFiles;
    drop.files = {folder, dir.file("note.png"), dir.file("missing.txt"), file("empty.txt", 0)};
    deliverMessage(u.hwnd, drop);
    ASSERT_EQ(u.attachments.size(), 2u);
    EXPECT_EQ(u.attachments[0].data, "png");
    EXPECT_EQ(u.attachments[0].mimeType, "image/png");
    EXPECT_EQ(u.attachments[1].data, "");
    EXPECT_EQ(u.toastText, u"Folders can't be attached (zip it first): photos");
    u.attachFiles({pipe});
    EXPECT_EQ(u.toastText, u"Couldn't attach pipe (too large or unreadable)");
    EXPECT_EQ(u.attachments.size(), 2u);

    // Removing a chip moves the later ones up and counts as an edit.
    const int before = u.editCount;
    u.removeAttachment(0);
    ASSERT_EQ(u.attachments.size(), 1u);
    EXPECT_EQ(u.attachments[0].name, "empty.txt");
    EXPECT_EQ(u.editCount, before + 1);
}

TEST_F(ComposeWindowTest, CompletionsFollowTheTypingAndTheKeys) {
    const int64_t ann = addMailbox("ann@example.test");
    host->book = {{"Bob Brown", "bob@example.test", 0, true},
                  {"Bobby Tables", "bobby@example.test", 0, false},
                  {"", "bo@example.test", 0, false},
                  {"Carol", "carol@example.test", 0, true}};
    ComposeWindow& w = open(initFor(ann));
    ASSERT_EQ(w.focusedField, &w.toField);
    type(w, u"carol@example.test, bo");
    EXPECT_EQ(host->fragments.back(), "bo");  // only the entry being typed
    ASSERT_EQ(w.suggestions.size(), 3u);
    EXPECT_EQ(w.suggestionField, &w.toField);

    // Down and Up wrap.
    key(w, kKeyUp);
    EXPECT_EQ(w.suggestionIndex, 2u);
    key(w, kKeyDown);
    EXPECT_EQ(w.suggestionIndex, 0u);
    key(w, kKeyDown);
    key(w, kKeyDown);
    key(w, kKeyDown);
    EXPECT_EQ(w.suggestionIndex, 0u);
    key(w, kKeyDown);

    // Enter takes the highlighted one in place of the typed piece.
    key(w, kKeyEnter);
    EXPECT_EQ(w.toField.text, u"carol@example.test, Bobby Tables <bobby@example.test>, ");
    EXPECT_EQ(w.toField.caret, w.toField.text.size());
    EXPECT_TRUE(w.suggestions.empty());
    EXPECT_EQ(w.focusedField, &w.toField);

    // A selection shows nothing; an address typed in full that is the only match hides the list.
    w.toField.text.clear();
    w.toField.caret = w.toField.anchor = 0;
    type(w, u"carol@example.tes");
    EXPECT_EQ(w.suggestions.size(), 1u);
    type(w, u"t");
    EXPECT_TRUE(w.suggestions.empty());
    w.toField.anchor = 0;
    type(w, u"b");  // replaces the selection, then the caret equals the anchor again
    EXPECT_EQ(w.toField.text, u"b");
    EXPECT_EQ(w.suggestions.size(), 3u);
    w.toField.anchor = 0;
    w.refreshSuggestions();
    EXPECT_TRUE(w.suggestions.empty());

    // "<" means a name with its address is typed: nothing to complete.
    w.toField.text.clear();
    w.toField.caret = w.toField.anchor = 0;
    type(w, u"Bob <bo");
    EXPECT_TRUE(w.suggestions.empty());

    // Esc closes the list first; a second Esc asks to close the window.
    w.toField.text.clear();
    w.toField.caret = w.toField.anchor = 0;
    type(w, u"bo");
    ASSERT_FALSE(w.suggestions.empty());
    key(w, kKeyEscape);
    EXPECT_TRUE(w.suggestions.empty());
    EXPECT_TRUE(questions.empty());
    answers = {BoxAnswer::cancel};
    key(w, kKeyEscape);
    EXPECT_THAT(questions, ElementsAre("Save this message as a draft?"));
    EXPECT_NE(w.hwnd, 0u);

    // Tab takes a completion too; without a list it moves on, Shift+Tab back.
    type(w, u"c");
    ASSERT_EQ(w.suggestions.size(), 0u);  // "boc" matches nothing
    key(w, kKeyTab);
    EXPECT_EQ(w.focusedField, &w.subjectField);
    key(w, kKeyTab, false, true);
    EXPECT_EQ(w.focusedField, &w.toField);
    key(w, kKeyDown);
    EXPECT_EQ(w.focusedField, &w.subjectField);
    key(w, kKeyDown);
    EXPECT_EQ(w.focusedArea, &w.bodyArea);
    key(w, kKeyTab, false, true);
    EXPECT_EQ(w.focusedField, &w.subjectField);
    EXPECT_EQ(w.subjectField.caret, w.subjectField.text.size());
}

TEST_F(ComposeWindowTest, TabOrderFollowsTheShownRows) {
    const int64_t ann = addMailbox("ann@example.test");
    ComposeWindow& w = open(initFor(ann));
    EXPECT_EQ(w.nextField(&w.toField, false), &w.subjectField);
    EXPECT_EQ(w.nextField(&w.toField, true), &w.toField);
    EXPECT_EQ(w.nextField(&w.subjectField, false), nullptr);
    w.showBccRow();
    EXPECT_EQ(w.focusedField, &w.bccField);
    EXPECT_EQ(w.nextField(&w.toField, false), &w.bccField);
    w.showCcRow();
    EXPECT_EQ(w.nextField(&w.toField, false), &w.ccField);
    EXPECT_EQ(w.nextField(&w.ccField, false), &w.bccField);
    EXPECT_EQ(w.nextField(&w.subjectField, true), &w.bccField);

    // Keys that reach the window: Tab focuses To; Ctrl+W asks to close.
    w.focusField(nullptr);
    key(w, kKeyTab);
    EXPECT_EQ(w.focusedField, &w.toField);
    w.focusField(nullptr);
    key(w, 'W', true);
    EXPECT_EQ(w.hwnd, 0u);  // nothing typed: closed without a question
    EXPECT_TRUE(questions.empty());
}

TEST_F(ComposeWindowTest, PaintsRowsLinksChipsAndTheSuggestionList) {
    const int64_t ann = addMailbox("ann@example.test");
    ComposeWindow& w = open(initFor(ann));
    w.paint();
    // One mailbox: the sender box takes no clicks. The To field ends 10 before the "Cc" link.
    EXPECT_TRUE(hotsOf(w, kHotSender).empty());
    ASSERT_EQ(hotsOf(w, kHotShowCc).size(), 1u);
    ASSERT_EQ(hotsOf(w, kHotShowBcc).size(), 1u);
    const Rect cc = hotsOf(w, kHotShowCc)[0]->rect, bcc = hotsOf(w, kHotShowBcc)[0]->rect;
    EXPECT_FLOAT_EQ(cc.x + cc.width + 4, bcc.x);
    const Rect toBox = fieldHot(w, w.toField)->rect;
    EXPECT_FLOAT_EQ(toBox.x + toBox.width, cc.x - 10);
    EXPECT_FALSE(w.ccField.placed);

    // Both rows shown: both links gone and the To field as wide as the Subject field.
    w.showCcRow();
    w.showBccRow();
    addMailbox("ann@work.test");
    w.paint();
    EXPECT_TRUE(hotsOf(w, kHotShowCc).empty());
    EXPECT_TRUE(hotsOf(w, kHotShowBcc).empty());
    EXPECT_FLOAT_EQ(fieldHot(w, w.toField)->rect.width, fieldHot(w, w.subjectField)->rect.width);
    EXPECT_LT(fieldHot(w, w.ccField)->rect.y, fieldHot(w, w.bccField)->rect.y);
    ASSERT_EQ(hotsOf(w, kHotSender).size(), 1u);  // two mailboxes: the menu opens under the box
    const HotRect sender = *hotsOf(w, kHotSender)[0];
    w.click(sender);
    ASSERT_TRUE(w.menuOpen);
    ASSERT_EQ(w.menuItems.size(), 3u);
    EXPECT_TRUE(w.menuItems[0].section);
    EXPECT_EQ(w.menuItems[1].label, u"ann  \u00b7  ann@example.test");
    EXPECT_EQ(w.menuItems[1].icon, "check");
    EXPECT_EQ(w.menuItems[2].icon, "mail");

    // Chips wrap to a second row 38 lower; a chip wider than the row stays alone on its row.
    for (int i = 0; i < 6; ++i)
        w.attachments.push_back({"quarterly-report-" + std::to_string(i) + ".pdf", "application/pdf", "x"});
    w.attachments.push_back({std::string(400, 'w') + ".png", "image/png", "x"});
    w.toField.text = u"Bob Brown <bob@example.test>, carol@example.test";
    w.subjectField.text = u"Quarterly figures";
    w.status = u"Draft saved 10:15";
    w.paint();
    std::vector<const HotRect*> removes = hotsOf(w, kHotRemoveAttachment);
    ASSERT_EQ(removes.size(), 7u);
    std::vector<float> rows;
    for (const HotRect* h : removes)
        if (rows.empty() || rows.back() != h->rect.y) rows.push_back(h->rect.y);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_FLOAT_EQ(rows[1] - rows[0], 38);
    EXPECT_FLOAT_EQ(removes.back()->rect.y, rows.back());
    EXPECT_NE(removes[5]->rect.y, removes[6]->rect.y);
    EXPECT_TRUE(w.bodyArea.placed);

    // So many rows that the body would be 20 high or less: it is not drawn, the fields still are.
    for (int i = 0; i < 40; ++i) w.attachments.push_back({std::string(300, 'a'), "text/plain", "x"});
    w.paint();
    EXPECT_FALSE(w.bodyArea.placed);
    EXPECT_TRUE(w.subjectField.placed);

    // While sending, Send takes no clicks and the bar shows.
    w.attachments.clear();
    w.busy = ComposeBusy::Sending;
    w.paint();
    EXPECT_TRUE(hotsOf(w, kHotSend).empty());
    w.busy = ComposeBusy::Idle;
    w.paint();
    ASSERT_EQ(hotsOf(w, kHotSend).size(), 1u);
    EXPECT_EQ(hotsOf(w, kHotSend)[0]->tooltip, u"Send (Ctrl+Enter)");
}

TEST_F(ComposeWindowTest, SuggestionListOpensAboveAFieldNearTheBottom) {
    const int64_t ann = addMailbox("ann@example.test");
    for (int i = 0; i < 6; ++i)
        host->book.push_back({"Bea " + std::to_string(i), "bea" + std::to_string(i) + "@x.test", 0, true});
    // A roomy window: the list opens under To.
    ComposeWindow& tall = open(initFor(ann));
    type(tall, u"be");
    tall.paint();
    std::vector<const HotRect*> rows = hotsOf(tall, kHotSuggestion);
    ASSERT_EQ(rows.size(), 6u);
    const Rect to = fieldHot(tall, tall.toField)->rect;
    EXPECT_FLOAT_EQ(rows[0]->rect.y, to.y + to.height + 4 + 4);
    EXPECT_GE(rows[0]->rect.width, 360);
    // A window of the least height: under the Bcc field the list would end below the window's bottom, so
    // it opens above, and there it would run over the top: it keeps to the rows that fit in the window.
    ComposeWindow& low = open(initFor(ann), 900, 460);
    low.showCcRow();
    low.showBccRow();
    type(low, u"be");
    low.paint();
    rows = hotsOf(low, kHotSuggestion);
    ASSERT_GE(rows.size(), 2u);
    ASSERT_LT(rows.size(), 6u);
    const Rect bccBox = fieldHot(low, low.bccField)->rect;
    EXPECT_FLOAT_EQ(rows.back()->rect.y + 44 + 4, bccBox.y - 4);
    auto withinWindow = [&] {
        const std::vector<const HotRect*> shown = hotsOf(low, kHotSuggestion);
        return shown.front()->rect.y - 4 >= 0 && shown.back()->rect.y + 44 + 4 <= 460;
    };
    EXPECT_TRUE(withinWindow());
    // The selected row stays shown as the arrow keys move past the last row shown, and back.
    for (int i = 0; i < 5; ++i) key(low, kKeyDown);
    low.paint();
    EXPECT_EQ(hotsOf(low, kHotSuggestion).back()->index, 5);
    EXPECT_TRUE(withinWindow());
    for (int i = 0; i < 5; ++i) key(low, kKeyUp);
    low.paint();
    EXPECT_EQ(hotsOf(low, kHotSuggestion).front()->index, 0);
    // A click on a row takes it; moving the focus away hides the list without clearing it.
    low.focusField(&low.subjectField);
    low.paint();
    EXPECT_TRUE(hotsOf(low, kHotSuggestion).empty());
    EXPECT_EQ(low.suggestions.size(), 6u);
    low.focusField(&low.bccField);
    low.paint();
    const HotRect row = *hotsOf(low, kHotSuggestion)[2];
    low.click(row);
    EXPECT_EQ(low.bccField.text, u"Bea 2 <bea2@x.test>, ");
}

}  // namespace
}  // namespace kivo
