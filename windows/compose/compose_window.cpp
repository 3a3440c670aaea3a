// The compose window's model: building it from its record, opening it, its title, edits, whether it holds
// anything worth keeping, which stored draft it edits, the sending mailbox and its signature, and the
// address fields read into an outgoing message.

#include "windows/compose/compose_window.h"

#include <algorithm>

#include "core/error.h"
#include "core/random.h"
#include "core/steady_ms.h"
#include "core/text.h"
#include "format/address_list.h"
#include "format/text_to_html.h"
#include "net/recipients.h"
#include "store/store.h"
#include "sync/replies.h"
#include "ui/wide_text.h"
#include "ui/window_placement.h"

namespace kivo {

namespace {

// Device-independent units, scaled in open by dpi / 96: at 144 dpi the window asks for 1350 by
// 1170 pixels.
constexpr int kComposeWidthDip = 900;
constexpr int kComposeHeightDip = 780;
// Unlike the two sizes above, this step is added in pixels without scaling.
constexpr int kCascadeStep = 28;

// Empty text counts as blank, since all_of holds for an empty range. A character outside these
// four, such as a no-break space, makes the text count as content.
bool isBlankText(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

void setField(EditField& field, const std::string& text, const char16_t* hint) {
    field.setText(toWide(text));
    field.hint = hint;
}

}  // namespace

// The body reads init throughout, because record has already been moved from when it runs.
ComposeWindow::ComposeWindow(SurfaceOwner& owner, ComposeHost& composeHost, ComposeInit record)
    : Surface(owner), surfaceOwner(owner), host(composeHost), init(std::move(record)), clock(steadyMs) {
    accountId = init.accountId;
    setField(toField, init.to, u"Recipients");
    setField(ccField, init.cc, u"Copy to");
    setField(bccField, init.bcc, u"Blind copy to (hidden from the others)");
    setField(subjectField, init.subject, u"Subject");
    showCc = !init.cc.empty();
    showBcc = !init.bcc.empty();
    attachments = init.attachments;

    // Either a uid or a Message-ID is enough to name a stored draft. draftAccount stays 0 when
    // there is none, and editsStoredDraft is derived from that.
    if (init.draftUid != 0 || !init.draftMessageId.empty()) draftAccount = init.accountId;
    draftFolder = init.draftFolder;
    draftUid = init.draftUid;
    draftMessageId = init.draftMessageId;
    editsStoredDraft = draftAccount != 0;
    draftKey = randomHex(10);

    if (init.signature) {
        if (std::optional<Account> a = host.findAccount(accountId))
            signatureText = signatureBlock(a->signature);
    }
    bodyArea.setText(toWide(composeBody(init.mode, signatureText, init.body)));
    bodyArea.caret = bodyArea.anchor = 0;
    bodyArea.modified = false;
    // Taken from the area after setText, so isDirty compares like with like and a prefilled
    // signature or quote does not count as an edit.
    bodyBaseline = bodyArea.text;
}

ComposeWindow::~ComposeWindow() = default;

bool ComposeWindow::open(int n) {
    const WindowHandle main = host.mainWindow();
    const int dpi = main && windowExists(main) ? windowDpi(main) : 96;
    const int width = kComposeWidthDip * dpi / 96;
    const int height = kComposeHeightDip * dpi / 96;
    ShowState state;
    PixelRect mainRect;
    // With no main window to go by, the new window's own size at the origin stands in, so the
    // centring below adds nothing and x equals the cascade step.
    if (!main || !getWindowPlacement(main, state, mainRect)) mainRect = {0, 0, width, height};
    // The cascade wraps after eight windows: n = 7 gives 196 pixels, n = 8 starts again at 0.
    const int step = (n % 8) * kCascadeStep;
    // Centred over the main window, then shifted: a main window from 100 to 1300 at 96 dpi with n
    // = 2 gives 100 + 150 + 56 = 306.
    const int x = mainRect.left + (mainRect.right - mainRect.left - width) / 2 + step;
    const int y = mainRect.top + step + 50;
    // On the work area of the main window's monitor (a small screen, a tall panel): shortened rather than
    // moved while it keeps its least size, so that cascaded windows stay apart.
    int minWidth = 0, minHeight = 0;
    minSize(minWidth, minHeight);
    const PixelRect r = fitOnWorkArea({x, y, x + width, y + height}, workAreaNearest(mainRect),
                                      minWidth * dpi / 96, minHeight * dpi / 96);
    if (!createWindow("New message \u2014 Kivo", r.left, r.top, r.right - r.left, r.bottom - r.top, false))
        return false;
    // Runs once the system window exists, because it shows that window, focuses a field and starts
    // a timer on its handle.
    begin(n);
    return true;
}

void ComposeWindow::begin(int n) {
    if (!restorePlacement("ui_cmpwin", n, true)) showWindow(hwnd);
    bringToFront();
    setTitle();
    switch (firstFocus(init.focusBody, toField.text, subjectField.text, init.mode)) {
        case ComposeFocus::to:
            focusField(&toField);
            break;
        case ComposeFocus::subject:
            focusField(&subjectField);
            break;
        case ComposeFocus::body:
            focusArea(&bodyArea);
            break;
    }
    setWindowTimer(hwnd, kAutosaveTimer, kAutosaveEveryMs);
}

void ComposeWindow::setTitle() {
    if (hwnd) setWindowTitle(hwnd, toUtf8(composeHeading(subjectField.text, init.mode)) + " \u2014 Kivo");
}

void ComposeWindow::onCreate() {
    acceptDroppedFiles(hwnd);
}

// The owner is told last, and no member is touched after that call, because the owner holds this
// object.
void ComposeWindow::onDestroy() {
    killWindowTimer(hwnd, kAutosaveTimer);
    surfaceOwner.windowClosed(this);
}

// Judged from the content, not from the dirty flag, so text typed and removed again does not
// count. A prefilled recipient does count, and a window editing a stored draft is dirty even when
// its fields are blank.
bool ComposeWindow::isDirty() const {
    if (finished) return false;
    for (const EditField* f : {&toField, &ccField, &bccField, &subjectField})
        if (!isBlankText(f->text)) return true;
    if (!attachments.empty() || bodyArea.text != bodyBaseline) return true;
    return editsStoredDraft;
}

bool ComposeWindow::isFor(int64_t account, const std::string& folder, uint64_t uid,
                          const std::string& messageId) const {
    if (account != draftAccount && account != accountId) return false;
    // A uid settles the question alone and the Message-ID is then ignored. The identity from the
    // opening record still matches after the current one changes: opened as uid 12 and now uid 15,
    // the window answers to both, each with its own folder.
    if (uid != 0) {
        return (uid == draftUid && folder == draftFolder) ||
               (uid == init.draftUid && folder == init.draftFolder);
    }
    if (!messageId.empty()) return messageId == draftMessageId || messageId == init.draftMessageId;
    return false;
}

void ComposeWindow::markEdited() {
    ++editCount;
    dirty = true;
    lastEditTick = clock();
    // An error stays readable while the user types on, and the text of a running send or save is
    // left alone.
    if (!statusIsError && busy == ComposeBusy::Idle) status.clear();
}

void ComposeWindow::onAreaChanged(TextArea* area) {
    markEdited();
    invalidate();
}

void ComposeWindow::onFieldChanged(EditField* field) {
    markEdited();
    if (field == &subjectField) setTitle();
    if (isAddressField(field)) refreshSuggestions();
    invalidate();
}

void ComposeWindow::setStatus(const std::u16string& text, bool isError) {
    status = text;
    statusIsError = isError;
    invalidate();
}

// The same mailbox or an unknown id changes nothing. Otherwise the body, signatureText and
// accountId change together, so the next switch knows which block the body holds.
void ComposeWindow::switchSender(int64_t id) {
    if (id == accountId) return;
    std::optional<Account> account = host.findAccount(id);
    if (!account) return;
    const std::string newBlock = init.signature ? signatureBlock(account->signature) : std::string();
    const std::u16string before = bodyArea.text;
    const std::u16string after =
        switchSignature(before, toWide(signatureText), toWide(newBlock), toWide(init.body));
    const uint64_t caret = bodyArea.caret;
    if (after != before) {
        // Only the changed stretch is replaced, so the switch is one step of the body's undo.
        size_t head = 0;
        while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
        // Bounding tail by what head left over keeps the two matches from overlapping: from "aa"
        // to "aaa", head is 2 and tail 0, so a single "a" is inserted.
        size_t tail = 0;
        while (tail < before.size() - head && tail < after.size() - head &&
               before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        // Caret and anchor select the old stretch so that insert replaces it: from "Hi Ann" to "Hi
        // Bob", head is 3 and "Ann" is swapped for "Bob".
        bodyArea.caret = head;
        bodyArea.anchor = before.size() - tail;
        bodyArea.insert(std::u16string_view(after).substr(head, after.size() - tail - head), false);
    }
    signatureText = newBlock;
    accountId = id;
    // The caret returns to its former offset, cut to the new length in case the text became
    // shorter, and no selection remains.
    bodyArea.caret = bodyArea.anchor = std::min<uint64_t>(caret, bodyArea.text.size());
    markEdited();
    invalidate();
}

// An empty field succeeds with an empty list. False comes from the strict mode alone, with error
// filled in and the focus moved to the field at fault.
bool ComposeWindow::readAddressField(EditField& field, std::vector<Address>& list, const char* label,
                                     bool draftMode, std::string& error) {
    list.clear();
    const std::string text = trimAddressText(toUtf8(field.text));
    if (text.empty()) return true;
    if (draftMode) {
        // A draft keeps every address that can be written into a header; the rest stays in the field.
        for (Address& a : parseAddressList(text)) {
            try {
                checkAddress(a.email);
                list.push_back(std::move(a));
            } catch (const Error&) {
            }
        }
        return true;
    }
    try {
        list = parseRecipients(text);
    } catch (const Error& e) {
        error = std::string(label) + ": " + e.what();
        focusField(&field);
        return false;
    }
    return true;
}

// Fills out step by step, so after a false return it may be half filled and must not be used.
bool ComposeWindow::buildOutgoing(OutgoingMessage& out, std::string& error, bool draftMode) {
    Store* store = owner->store();
    std::optional<Account> account = store ? store->account(accountId) : std::nullopt;
    if (!account) {
        error = "Choose a mailbox to send from.";
        return false;
    }
    out.fromName = account->name;
    out.fromEmail = account->email;
    // Evaluation stops at the first field that fails, so the error text and the focus belong to
    // the same field.
    if (!readAddressField(toField, out.to, "To", draftMode, error) ||
        !readAddressField(ccField, out.cc, "Cc", draftMode, error) ||
        !readAddressField(bccField, out.bcc, "Bcc", draftMode, error))
        return false;
    // One address in any of the three fields is enough, so a message with Bcc recipients alone
    // passes.
    if (!draftMode && out.to.empty() && out.cc.empty() && out.bcc.empty()) {
        error = "Add at least one recipient.";
        focusField(&toField);
        return false;
    }
    out.subject = trim(toUtf8(subjectField.text));
    const std::string body = toUtf8(bodyArea.text);
    // A view into body, which must therefore outlive it. After trimming, the text part ends in
    // exactly one newline: "Hi" followed by blank lines becomes "Hi\n", and an empty body becomes
    // "\n".
    const std::string_view kept = trimEnd(body, " \n");
    out.text = std::string(kept) + "\n";
    out.html = textToHtmlMail(kept);
    out.inReplyTo = init.inReplyTo;
    out.references = init.references;
    out.attachments = attachments;
    // A draft has to keep its Bcc list for later editing, while a message being sent must not show
    // it to the other recipients.
    out.includeBcc = draftMode;
    return true;
}

}  // namespace kivo
