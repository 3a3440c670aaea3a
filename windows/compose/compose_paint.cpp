// Drawing the compose window (toolbar, status, the card with its rows, attachment chips, the body and the
// suggestion list), what its clicks do, and the "Send from" menu.

#include <algorithm>
#include <cmath>

#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/reader/reader_state.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {

namespace {

// Draws the whole window from its current state and records the clickable regions while drawing,
// so a click refers to what was last drawn. The card is laid out from the top down: the fields and
// then the attachments each return the y where the next part begins, and the body takes the height
// that is left. The suggestion list is drawn over them. A click is turned into a call on the
// window by the region's kind and, for chips and suggestions, its index, and then asks for a new
// paint.
constexpr float kRowHeight = 44;
constexpr float kLabelWidth = 78;

// The window's colour roles, taken from the theme: "grey" draws its window colours, the others their page
// colours.
struct ComposeColours {
    Color background, text, muted, accent, pressed, onAccent, card, border, divider, hover, wash, warning,
        error;
};

ComposeColours composeColours(const Theme& t) {
    const bool grey = t.id == "grey";
    ComposeColours c;
    c.background = grey ? t[Role::sidebar] : t[Role::background];
    c.text = grey ? t[Role::sidebarText] : t[Role::text];
    c.muted = grey ? t[Role::sidebarMuted] : t[Role::muted];
    c.accent = t[Role::accent];
    c.pressed = t[Role::accentDark];
    c.onAccent = t[Role::onAccent];
    c.card = t[Role::panel];
    c.border = t[Role::panelBorder];
    c.divider = t[Role::line];
    c.hover = t[Role::hover];
    // This fills the selected suggestion row. A selection colour with an alpha of 0.2 or less
    // would hardly show on the card, so the soft accent takes its place.
    c.wash = t[Role::selected].a <= 0.2f ? t[Role::accentSoft] : t[Role::selected];
    c.warning = t[Role::warning];
    c.error = t[Role::danger];
    return c;
}

}  // namespace

std::u16string ComposeWindow::senderText() const {
    std::optional<Account> a = host.findAccount(accountId);
    if (!a) return u"(no mailbox)";
    if (!a->name.empty()) return toWide(a->name + " <" + a->email + ">");
    return toWide(a->email);
}

void ComposeWindow::paint() {
    // When drawing can't begin, the regions of the last frame are left as they were, because they
    // are cleared only after this check.
    if (!canvas.beginDraw()) return;
    hots.clear();
    // Cleared before anything is drawn, so that a field left out of this frame (a hidden Cc or Bcc
    // row) does not pass for one on screen; paintSuggestions hangs no list on a field that is not
    // placed.
    for (EditField* f : {&toField, &ccField, &bccField, &subjectField}) f->placed = false;
    bodyArea.placed = false;
    const Rect client = clientRect();
    const ComposeColours c = composeColours(theme());
    canvas.clear(c.background);
    paintToolbar(client.width);
    // The card begins 70 down, under the toolbar, and keeps a margin of 16 at the sides and the
    // bottom, hence 86 = 70 + 16.
    const Rect card{16, 70, client.width - 32, client.height - 86};
    canvas.fillRound(card, theme().radius + 2, c.card);
    canvas.strokeRound(card, theme().radius + 2, c.border, 1);
    float below = paintFields(card);
    below = paintAttachments(card, below);
    paintBody(card, below);
    paintSuggestions(client.width, client.height);
    drawOverlays();
    canvas.endDraw();
}

void ComposeWindow::paintToolbar(float width) {
    const Theme& t = theme();
    const ComposeColours c = composeColours(t);
    const bool sending = busy == ComposeBusy::Sending;

    const FontSpec sendFont = t.capsButtons ? headFont(12.5f, 600, true) : bodyFont(14.5f, 600);
    // 58 is the 42 before the label (the icon and its gaps) and 16 after it. The width is measured
    // with "Send" even while the sending text shows, so the button and the three icons placed
    // leftwards from it do not shift.
    const float sendWidth = 58 + canvas.measureText(u"Send", sendFont);
    const Rect send{width - 22 - sendWidth, 14, sendWidth, 38};
    const bool hovered = !sending && isHot(send);
    // While sending, the button is faded and gets no region below, so it can't be clicked again.
    // While a draft is being saved it keeps its region but does not darken under the pointer.
    Color fill = c.accent;
    if (sending)
        fill = withAlpha(c.accent, 0.55f);
    else if (hovered && busy == ComposeBusy::Idle)
        fill = mix(c.accent, c.pressed);
    canvas.fillRound(send, t.id == "grey" ? 19 : t.smallRadius, fill);
    canvas.drawIcon("send", send.x + 16, send.y + 10, 18, c.onAccent, 2, false);
    canvas.drawText(sending ? kSendingText : u"Send", {send.x + 42, send.y, send.width - 46, send.height},
                    sendFont, c.onAccent, kAlignLeft, true, true, false);
    if (!sending) addHot(send, kHotSend).tooltip = u"Send (Ctrl+Enter)";

    const Rect discardButton{send.x - 12 - 36, 15, 36, 36};
    const Rect saveButton{discardButton.x - 38, 15, 36, 36};
    const Rect attachButton{saveButton.x - 38, 15, 36, 36};
    iconButton("trash", discardButton, kHotDiscard, c.text, u"Discard", false, c.text);
    iconButton("save", saveButton, kHotSaveDraft, c.text, u"Save draft (Ctrl+S)", false, c.text);
    iconButton("clip", attachButton, kHotAttach, c.text, u"Attach files (or drop them here)", false, c.text);

    // The heading and status run from x 24 to 16 before the clip icon; a very narrow window gives
    // them a width of 0, not a negative one.
    const float textWidth = std::max(0.0f, attachButton.x - 16 - 24);
    const FontSpec titleFont = t.id == "light" ? FontSpec{u"Georgia", 20, 600} : bodyFont(19, 600);
    canvas.drawText(composeHeading(subjectField.text, init.mode), {24, 8, textWidth, 30}, titleFont, c.text,
                    kAlignLeft, true, true, false);
    std::u16string line = status;
    // A status text that is already set wins. Without one, a known draft Message-ID and no unsaved
    // edits are enough to say that the draft is saved.
    if (line.empty() && !draftMessageId.empty() && !dirty) line = u"Draft saved";
    canvas.drawText(line, {24, 38, textWidth, 20}, headFont(11, 400, false),
                    statusIsError ? c.error : c.muted, kAlignLeft, true, true, false);
    // A fixed mark over 35% of the width while sending; it does not measure how much has been
    // sent.
    if (sending) canvas.fillRect({0, 64, width * 0.35f, 2}, c.accent);
}

// Returns the y of the line under the subject. Hidden rows take no room: with the card at 70 and
// neither Cc nor Bcc shown, the three rows end at 70 + 4 + 3 * 44 = 206; with both shown, at 294.
float ComposeWindow::paintFields(Rect card) {
    const Theme& t = theme();
    const ComposeColours c = composeColours(t);
    const float labelX = card.x + 20;
    const float column = labelX + kLabelWidth;
    const float columnRight = card.x + card.width - 16;
    const FontSpec labelFont = headFont(10.5f, 700, true);
    const FontSpec fieldFont = bodyFont(14.5f, 400);
    float y = card.y + 4;
    auto label = [&](const char16_t* text, float top) {
        canvas.drawText(text, {labelX, top, kLabelWidth, kRowHeight}, labelFont, c.muted, kAlignLeft, true,
                        true, false);
    };
    auto separator = [&](float at) {
        canvas.line(card.x + 14, at, card.x + card.width - 14, at, c.divider, 1);
    };
    auto field = [&](EditField& f, float top, float right) {
        editField(f, {column - 10, top + 4, right - (column - 10), 36}, t.smallRadius, {0, 0, 0, 0},
                  {0, 0, 0, 0}, c.accent, c.text, c.muted, fieldFont, 10, 10);
    };

    // From: the sending mailbox, with the menu when there is a choice.
    label(u"From", y);
    const FontSpec senderFont = bodyFont(14.5f, 400);
    const std::u16string sender = senderText();
    // 64 leaves 30 before the text for the coloured dot and 34 after it for the chevron. The cap
    // makes a long sender end exactly at columnRight, since the box itself starts 10 left of the
    // column.
    senderBox = {column - 10, y + 5,
                 std::min(canvas.measureText(sender, senderFont) + 64, columnRight - column + 10), 34};
    const bool choice = host.shownAccounts().size() >= 2;
    if (choice && isHot(senderBox)) canvas.fillRound(senderBox, t.smallRadius, c.hover);
    std::optional<Account> account = host.findAccount(accountId);
    canvas.fillCircle(senderBox.x + 16, senderBox.y + 17, 4.5f,
                      account ? parseColor(account->color) : c.accent);
    canvas.drawText(sender, {senderBox.x + 30, senderBox.y, senderBox.width - 56, senderBox.height},
                    senderFont, c.text, kAlignLeft, true, true, false);
    canvas.drawIcon("chevron", senderBox.x + senderBox.width - 24, senderBox.y + 9, 16, c.muted, 2, false);
    if (choice) addHot(senderBox, kHotSender).tooltip = u"Send from another mailbox";
    y += kRowHeight;

    // To, with the links that show the Cc and Bcc rows.
    separator(y);
    label(u"To", y);
    const FontSpec linkFont = bodyFont(13, 600);
    float right = columnRight;
    auto link = [&](const char16_t* text, int kind, const char16_t* tooltip) {
        const float w = canvas.measureText(text, linkFont) + 16;
        const Rect r{right - w, y + 9, w, 26};
        if (isHot(r)) canvas.fillRound(r, t.smallRadius, c.hover);
        canvas.drawText(text, r, linkFont, c.accent, kAlignCentre, true, true, false);
        addHot(r, kind).tooltip = tooltip;
        right = r.x - 4;
    };
    // The links are laid from the right edge leftwards, each moving `right` to 4 before itself, so
    // Bcc comes first to stand at the far right.
    if (!showBcc) link(u"Bcc", kHotShowBcc, u"Add blind copy");
    if (!showCc) link(u"Cc", kHotShowCc, u"Add copy");
    // Without links the field takes the full width. Otherwise + 4 undoes the last link's gap and
    // the field ends 10 before that link: a link at x 500 leaves `right` at 496 and the field ends
    // at 490.
    field(toField, y, right == columnRight ? columnRight : right + 4 - 10);
    y += kRowHeight;

    auto row = [&](EditField& f, const char16_t* text) {
        separator(y);
        label(text, y);
        field(f, y, columnRight);
        y += kRowHeight;
    };
    if (showCc) row(ccField, u"Cc");
    if (showBcc) row(bccField, u"Bcc");
    row(subjectField, u"Subject");
    separator(y);
    return y;
}

float ComposeWindow::paintAttachments(Rect card, float top) {
    if (attachments.empty()) return top;
    const Theme& t = theme();
    const ComposeColours c = composeColours(t);
    const FontSpec chipFont = headFont(12, 400, false);
    const float left = card.x + 20;
    const float limit = card.x + card.width - 16;
    float x = left, y = top + 10;
    for (size_t i = 0; i < attachments.size(); ++i) {
        const OutgoingAttachment& a = attachments[i];
        const std::u16string name = toWide(a.name);
        const std::u16string size = attachmentSizeText(a.data.size(), true);
        const float nameWidth = std::min(canvas.measureText(name, chipFont), 240.0f);
        const float sizeWidth = canvas.measureText(size, chipFont);
        // 78 is the 32 before the name for the icon, 8 between name and size, and 38 at the end
        // for the remove button and its gap.
        const float width = nameWidth + sizeWidth + 78;
        // The first chip of a row never wraps, so one wider than the card stays where it is and
        // leaves no empty row above it.
        if (x > left && x + width > limit) {
            x = left;
            y += 38;
        }
        const Rect chip{x, y, width, 30};
        canvas.strokeRound(chip, t.smallRadius, withAlpha(c.accent, 0.55f), 1);
        canvas.drawIcon(a.mimeType.rfind("image/", 0) == 0 ? "image" : "clip", chip.x + 9, chip.y + 7, 16,
                        c.accent, 2, false);
        canvas.drawText(name, {chip.x + 32, chip.y, nameWidth, chip.height}, chipFont, c.text, kAlignLeft,
                        true, true, false);
        canvas.drawText(size, {chip.x + 32 + nameWidth + 8, chip.y, sizeWidth + 2, chip.height}, chipFont,
                        c.muted, kAlignLeft, true, false, false);
        const Rect remove{chip.x + chip.width - 28, chip.y + 3, 24, 24};
        if (isHot(remove)) canvas.fillRound(remove, t.smallRadius, c.hover);
        canvas.drawIcon("x", remove.x + 5, remove.y + 5, 14, c.muted, 2, false);
        HotRect& h = addHot(remove, kHotRemoveAttachment);
        // The index is the attachment's position at this paint; removeAttachment ignores one that
        // is past the end.
        h.index = static_cast<int>(i);
        h.tooltip = u"Remove";
        x += width + 8;
    }
    float line = y + 30 + 10;
    // The warning takes 18 more, and the body moves down with it: one row of chips under a top of
    // 206 ends at 256, or at 274 with the warning.
    if (attachedBytes() > kLargeAttachments) {
        canvas.drawText(toWide(kLargeAttachmentsText), {left, line - 4, card.width - 40, 18},
                        bodyFont(12, 400), c.warning, kAlignLeft, true, true, false);
        line += 18;
    }
    canvas.line(card.x + 14, line, card.x + card.width - 14, line, c.divider, 1);
    return line;
}

void ComposeWindow::paintBody(Rect card, float top) {
    const Theme& t = theme();
    const ComposeColours c = composeColours(t);
    bodyRect = {card.x + 20, top + 14, card.width - 40, card.y + card.height - 14 - (top + 14)};
    // With 20 or less left, the body is not drawn and stays marked as not placed by paint.
    if (bodyRect.height <= 20) return;
    const FontSpec reading{t.readingFont, t.id == "light" ? 16.0f : 15.0f, 400};
    textArea(bodyArea, bodyRect, c.text, c.muted, c.accent, reading);
    const float content = bodyArea.contentHeight(canvas, bodyRect.width);
    if (content > bodyRect.height) {
        // The thumb's share of the track is the visible share of the text, but at least 30. A
        // height of 400 and a content of 1000 give a thumb of 160 and a range of 608; scrolled to
        // 304, it stands halfway along the free 240, at 120.
        const float thumb = std::max(30.0f, bodyRect.height * bodyRect.height / content);
        const float range = content - bodyRect.height + 8;
        const float at = std::clamp(bodyArea.scrollY / range, 0.0f, 1.0f) * (bodyRect.height - thumb);
        canvas.fillRound({card.x + card.width - 9 - 5, bodyRect.y + at, 5, thumb}, 2.5f,
                         withAlpha(c.muted, 0.35f));
    }
}

void ComposeWindow::paintSuggestions(float width, float height) {
    EditField* field = suggestionField;
    // Suggestions can outlast the focus or the row they belong to; then nothing is drawn and no
    // row can be clicked.
    if (suggestions.empty() || !field || field != focusedField || !field->placed) return;
    const Theme& t = theme();
    const ComposeColours c = composeColours(t);
    // The field's box: its text is drawn 10 inside it.
    const Rect box{field->textRect.x - 10, field->textRect.y, field->textRect.width + 20,
                   field->textRect.height};
    const float w = std::clamp(box.width, 360.0f, 560.0f);
    // Under the field when the whole list fits there, else above it; with as many rows as fit in the
    // window (the selected one among them) where the whole list does not.
    const size_t count = suggestions.size();
    const float roomBelow = height - 8 - (box.y + box.height + 4);
    const float roomAbove = box.y - 4 - 8;
    // Above is chosen only when the whole list does not fit below and at least one row fits above.
    // Five suggestions need 228: with 150 below and 300 above, the list goes above.
    const bool below = 44 * static_cast<float>(count) + 8 <= roomBelow || roomAbove < 44 + 8;
    const float room = below ? roomBelow : roomAbove;
    // A room of 150 holds (150 - 8) / 44 = 3 rows. The inner maximum keeps a negative room from
    // being converted to an unsigned number, and one row is shown even where none fits.
    const size_t shown = std::clamp(static_cast<size_t>(std::max(0.0f, (room - 8) / 44)), size_t(1), count);
    // Scrolls just far enough to make the selected row the last one shown: index 4 with 3 rows
    // starts at 2. The index must be below the count, or the loop would read past the suggestions.
    const size_t first = suggestionIndex >= shown ? suggestionIndex - shown + 1 : 0;
    const float h = 44 * static_cast<float>(shown) + 8;
    const Rect list{box.x - 10, below ? box.y + box.height + 4 : box.y - 4 - h, w, h};
    canvas.fillRound({list.x + 2, list.y + 5, list.width, list.height}, t.radius, {0, 0, 0, 0.25f});
    canvas.fillRound(list, t.radius, c.card);
    canvas.strokeRound(list, t.radius, c.border, 1);
    for (size_t i = first; i < first + shown; ++i) {
        const Suggestion& s = suggestions[i];
        const Rect row{list.x, list.y + 4 + 44 * static_cast<float>(i - first), list.width, 44};
        if (i == suggestionIndex)
            canvas.fillRect(row, c.wash);
        else if (isHot(row))
            canvas.fillRect(row, c.hover);
        canvas.drawText(toWide(s.name.empty() ? s.email : s.name),
                        {row.x + 12, row.y + 3, row.width - 24, 22}, bodyFont(14, 600), c.text, kAlignLeft,
                        true, true, false);
        canvas.drawText(toWide(s.email), {row.x + 12, row.y + 22, row.width - 24, 18},
                        headFont(11.5f, 400, false), c.muted, kAlignLeft, true, true, false);
        // The index counts from the start of the suggestions, not from the first row shown, so a
        // click in a scrolled list picks the right one.
        addHot(row, kHotSuggestion).index = static_cast<int>(i);
    }
}

void ComposeWindow::click(const HotRect& hot) {
    switch (hot.kind) {
        case kHotSend:
            send();
            break;
        case kHotAttach:
            attachDialog();
            break;
        case kHotSaveDraft:
            saveDraft(false);
            break;
        case kHotDiscard:
            discard();
            break;
        case kHotSender:
            fromMenu(hot.rect.x, hot.rect.y + hot.rect.height + 4);
            break;
        case kHotShowCc:
            showCcRow();
            break;
        case kHotShowBcc:
            showBccRow();
            break;
        case kHotRemoveAttachment:
            removeAttachment(static_cast<size_t>(hot.index));
            break;
        case kHotSuggestion:
            pickSuggestion(static_cast<size_t>(hot.index));
            break;
        case kHotToast:
            toastText.clear();
            break;
        default:
            break;
    }
    invalidate();
}

void ComposeWindow::fromMenu(float x, float y) {
    std::vector<MenuItem> items;
    MenuItem title;
    title.label = u"Send from";
    title.section = true;
    items.push_back(title);
    for (const Account& a : host.shownAccounts()) {
        MenuItem item;
        item.label = toWide(a.label + "  \u00b7  " + a.email);
        item.icon = a.id == accountId ? "check" : "mail";
        // The action runs after this loop's list of accounts is gone, so it holds a copy of the id
        // and no reference to the account.
        const int64_t id = a.id;
        item.action = [this, id] { switchSender(id); };
        items.push_back(std::move(item));
    }
    openMenu(x, y, std::move(items));
}

}  // namespace kivo
