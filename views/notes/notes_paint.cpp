// The notes view's painting: the list column (header, "New note" or "Back to notes", search, rows, footer
// with the rail and the Trash button) and the editor (toolbar, title, the card of a linked mail, body).
// Only rows inside the list's viewport are measured and drawn.

#include <algorithm>

#include "app/app.h"
#include "core/text.h"
#include "ui/color_blend.h"
#include "ui/dates.h"
#include "ui/wide_text.h"
#include "views/notes/note_mail.h"
#include "views/notes/note_text.h"
#include "views/view_header.h"

namespace kivo {

namespace {

// The step is 2 more than the row's height, which leaves a gap between rows that belongs to no
// row's click region.
constexpr float kNoteRowStep = 58;
constexpr float kNoteRowHeight = 56;
constexpr float kFooterHeight = 56;
constexpr float kFooterStrip = 44;  // above the footer, for its button when the rail leaves no room
constexpr float kToolbarHeight = 59;

Color colour(const Theme& t, int index) {
    return t.colors[static_cast<size_t>(index)];
}

}  // namespace

// Besides drawing, this lays out what the input code relies on: notesListRect and
// notesContentHeight for notesWheel, and the regions whose kind, id and index notesClick reads.
void App::drawNoteList(Rect r) {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    const float x = r.x, w = r.width, h = r.height;
    canvas.fillRect(r, colour(t, 0));
    if (!grey) canvas.line(x + w - 0.5f, 0, x + w - 0.5f, h, colour(t, 4), 1);
    const float left = x + 18, innerW = w - 36;

    // Header: Settings and the way back, then the view's name.
    const float headEnd = viewHeader(*this, left, 20, kHotNotesBack, u"Back to mail (Shift+N)");
    canvas.drawText(notesTrashView ? u"Notes \u00b7 Trash" : u"Notes",
                    {headEnd + 10, 20, left + innerW - headEnd - 10, 32}, headFont(11, 700, true),
                    colour(t, 23), kAlignRight, true, true, false);

    // The big button: "New note", or "Back to notes" in the Trash.
    const float buttonH = grey ? 44 : 38;
    const Rect big{left, 68, innerW, buttonH};
    const bool bigHot = isHot(big);
    const float bigRadius = grey ? 16 : t.smallRadius;
    if (notesTrashView) {
        if (bigHot) canvas.fillRound(big, bigRadius, colour(t, 5));
        canvas.strokeRound(big, bigRadius, colour(t, 4), 1);
        const FontSpec f = bodyFont(14, 600);
        const float lw = canvas.measureText(u"Back to notes", f);
        // Icon and label are centred as one piece: 26 is the 16 of the icon and a gap of 10. In a
        // button 264 wide with a label of 100, the icon starts 69 from the left edge.
        const float ix = big.x + (big.width - lw - 26) / 2;
        canvas.drawIcon("back", ix, big.y + (buttonH - 16) / 2, 16, colour(t, 1), 2, false);
        canvas.drawText(u"Back to notes", {ix + 26, big.y, lw + 2, buttonH}, f, colour(t, 1), kAlignLeft,
                        true, false, false);
        // Index 0 makes notesClick leave the Trash for the notes.
        addHot(big, kHotNotesOrTrash).index = 0;
    } else {
        canvas.fillRound(big, bigRadius, bigHot ? mix(colour(t, 23), colour(t, 24)) : colour(t, 23));
        const FontSpec f = t.capsButtons ? headFont(12.5f, 600, true) : bodyFont(14.5f, 600);
        const float lw = canvas.measureText(t.capsButtons ? u"NEW NOTE" : u"New note", f);
        const float ix = big.x + (big.width - lw - 26) / 2;
        canvas.drawIcon("plus", ix, big.y + (buttonH - 16) / 2, 16, colour(t, 25), 2, false);
        canvas.drawText(u"New note", {ix + 26, big.y, lw + 2, buttonH}, f, colour(t, 25), kAlignLeft, true,
                        false, false);
        addHot(big, kHotNewNote).tooltip = u"New note";
    }

    // Search.
    const Rect search{left, 68 + buttonH + 12, innerW, 36};
    noteSearch.hint = notesTrashView ? u"Search trash\u2026" : u"Search notes\u2026";
    editField(noteSearch, search, t.smallRadius, colour(t, 7), colour(t, 4), colour(t, 23), colour(t, 1),
              withAlpha(colour(t, 3), 0.8f), bodyFont(13.5f, 400), 34, 10);
    canvas.drawIcon("search", search.x + 11, search.y + 10, 16, colour(t, 3), 2, false);

    // The footer's own button, right of the rail: the Trash with its count, or "Empty" in the Trash (none
    // while the Trash is shown empty). Where the rail leaves it no room, it sits on a strip of its own
    // above the footer, taken from the list.
    const auto inTrash =
        std::count_if(noteList.begin(), noteList.end(), [](const Note& n) { return n.trashed != 0; });
    // Stays empty in the Trash view and when no note is trashed; the button's width and its
    // drawing both test it to tell whether a number is shown.
    const std::u16string count =
        !notesTrashView && inTrash > 0 ? toWide(std::to_string(inTrash)) : std::u16string();
    const FontSpec countFont = headFont(11, 700, false), emptyFont = bodyFont(12.5f, 600);
    // The icon's share and the padding are added to the text: the label starts 30 into the box,
    // and the rest is the margin on its right. Without a count, 36 is the icon of 16 with 10 on
    // each side. A width of 0 means no button, which ends the function early further down.
    const float buttonW = notesTrashView  ? (inTrash > 0 ? canvas.measureText(u"Empty", emptyFont) + 40 : 0)
                          : count.empty() ? 36
                                          : canvas.measureText(count, countFont) + 42;
    const float right = x + w - 18;
    // The button keeps to the right edge, so it fits when its left edge does not cross the end of
    // the rail. With x 0, w 300 and a button of 36, the rail may reach 246 at most; beyond that
    // the strip of 44 is used.
    const bool beside = right - buttonW >= railEnd(left, w - 96);
    const float strip = beside ? 0 : kFooterStrip;

    // Rows.
    const float top = 68 + buttonH + 12 + 48;
    // What is left between the search field and the footer: for h 700 and top 166 that is 478, or
    // 434 when the button needs its strip.
    notesListRect = {x, top, w, h - top - kFooterHeight - strip};
    const float viewH = notesListRect.height;
    std::vector<Note*> shown = visibleNotes();
    notesContentHeight = static_cast<float>(shown.size()) * kNoteRowStep + 10;
    // Clamped again at each paint because the list may have become shorter, through a search or a
    // deletion, or the viewport taller, since the wheel last moved it.
    notesScroll = std::clamp(notesScroll, 0.0f, std::max(0.0f, notesContentHeight - viewH));
    canvas.pushClip(notesListRect);
    if (shown.empty()) {
        // The search is tested first, so that a search without matches in the Trash does not claim
        // that the Trash is empty.
        const char16_t* empty = !noteSearch.text.empty() ? u"No notes match"
                                : notesTrashView ? u"Trash is empty.\nDeleted notes stay here for 30 days."
                                                 : u"No notes yet.";
        canvas.drawText(empty, {left, top + 30, innerW, 60}, bodyFont(13.5f, 400), colour(t, 3), kAlignCentre,
                        false, false, true);
    }
    // Rows wholly above the viewport are skipped by division. A scroll of 130 gives index 2, whose
    // row starts 14 above the top and is still partly visible.
    const size_t first = static_cast<size_t>(std::max(0.0f, notesScroll / kNoteRowStep));
    for (size_t i = first; i < shown.size(); ++i) {
        const Rect row{x + 10, top - notesScroll + kNoteRowStep * static_cast<float>(i), w - 20,
                       kNoteRowHeight};
        // Rows run downwards, so the first one that starts below the viewport ends the loop.
        if (row.y >= top + viewH) break;
        // Needed when the top edge falls into the gap between rows: at a scroll of 115 the first
        // index is 1, and that row already ends 1 above the top.
        if (row.y + row.height <= top) continue;
        const Note& n = *shown[i];
        const bool selected = n.id == selectedNote;
        if (selected) {
            canvas.fillRound(row, grey ? 12 : t.smallRadius + 2, colour(t, 6));
            if (!grey)
                canvas.strokeRound(row, grey ? 12 : t.smallRadius + 2, withAlpha(colour(t, 23), 0.35f), 1);
        } else if (row.y >= top && isHot(row)) {
            canvas.fillRound(row, t.smallRadius + 2, colour(t, 5));
        }
        const std::u16string date = shortDate(n.updated);
        const FontSpec dateFont = headFont(10.5f, 400, false);
        // Measured before the title is drawn, because the title gets only the width that the date
        // leaves free.
        const float d = canvas.measureText(date, dateFont) + 4;
        canvas.drawText(date, {row.x + row.width - 12 - d, row.y + 8, d, 20}, dateFont, colour(t, 3),
                        kAlignRight, true, false, false);
        // A title of nothing but spaces counts as none. The text from noteDisplayTitle is then
        // drawn in a lighter weight than a real title.
        const bool titled = !trimView(n.title).empty();
        canvas.drawText(noteDisplayTitle(n), {row.x + 12, row.y + 8, row.width - 24 - d - 8, 20},
                        bodyFont(14, titled ? 600 : 500), colour(t, selected ? 1 : 2), kAlignLeft, true, true,
                        false);
        float px = row.x + 12;
        if (!n.mail.empty()) {
            // The icon marks a note linked to a mail, and the preview moves right by 19 to make
            // room: 13 for the icon and 6 of gap.
            canvas.drawIcon("mail", row.x + 12, row.y + 32, 13, colour(t, 23), 2, false);
            px += 19;
        }
        canvas.drawText(toWide(notePreview(n)), {px, row.y + 28, row.x + row.width - 12 - px, 20},
                        bodyFont(12.5f, 400), colour(t, 3), kAlignLeft, true, true, false);
        const float visibleTop = std::max(row.y, top);
        const float visibleBottom = std::min(row.y + row.height, top + viewH);
        // The region is cut to the viewport, since the clip affects only drawing and a click on
        // the search field or the footer must not reach a row scrolled beneath it. A row starting
        // 14 above the top keeps a region 42 high.
        addHot({row.x, visibleTop, row.width, visibleBottom - visibleTop}, kHotNoteRow).id = n.id;
    }
    canvas.popClip();
    if (notesContentHeight > viewH) {
        // The thumb takes the share of the viewport that the viewport takes of the content, but at
        // least 30. With a viewport of 400 and content of 1000 it is 160 high.
        const float thumb = std::max(viewH * viewH / notesContentHeight, 30.0f);
        const float span = notesContentHeight - viewH;
        // The thumb travels only over the height it does not fill itself. In the same example a
        // scroll of 300, out of 600, puts it 120 down its path of 240. The test on span keeps the
        // division away from values near zero.
        const float thumbTop = top + (span > 1 ? (viewH - thumb) * notesScroll / span : 0);
        canvas.fillRound({x + w - 7, thumbTop, 4, thumb}, 2, withAlpha(colour(t, 3), 0.35f));
    }

    // Footer: the rail, then the Trash button (or "Empty" in the Trash).
    canvas.line(x, h - kFooterHeight + 0.5f, x + w, h - kFooterHeight + 0.5f, colour(t, 4), 1);
    drawRail(left, h - kFooterHeight, w - 96, 1);
    // The Trash is on show and empty, so there is nothing to delete and no region is added.
    if (buttonW <= 0) return;
    // Either place centres the height of 30: 13 above and below in the footer of 56, or 7 above
    // and below in the strip of 44.
    const Rect box{right - buttonW, beside ? h - kFooterHeight + 13 : h - kFooterHeight - strip + 7, buttonW,
                   30};
    if (isHot(box)) canvas.fillRound(box, t.smallRadius, colour(t, 5));
    canvas.strokeRound(box, t.smallRadius, colour(t, 4), 1);
    if (!notesTrashView) {
        canvas.drawIcon("trash", box.x + 10, box.y + 7, 16, colour(t, 3), 2, false);
        if (!count.empty())
            canvas.drawText(count, {box.x + 30, box.y, box.width - 32, 30}, countFont, colour(t, 3),
                            kAlignLeft, true, false, false);
        HotRect& hot = addHot(box, kHotNotesOrTrash);
        // Index 1 makes notesClick open the Trash.
        hot.index = 1;
        hot.tooltip = u"Deleted notes (kept 30 days)";
    } else {
        canvas.drawIcon("sweep", box.x + 9, box.y + 7, 16, colour(t, 29), 2, false);
        canvas.drawText(u"Empty", {box.x + 30, box.y, box.width - 32, 30}, emptyFont, colour(t, 1),
                        kAlignLeft, true, false, false);
        addHot(box, kHotNotesEmptyTrash).tooltip = u"Delete everything in Trash forever";
    }
}

// One labelled button of the toolbar of a note in the Trash, right to left from `right`; returns where
// the next one ends.
static float noteToolbarButton(App& app, float right, float top, const std::u16string& label,
                               std::string_view icon, Color iconColour, int kind) {
    const Theme& t = app.theme();
    const FontSpec f = app.bodyFont(13, 600);
    // The label starts at 33, after the icon, and 11 remain on its right.
    const float bw = app.canvas.measureText(label, f) + 44;
    const Rect box{right - bw, top, bw, 32};
    if (app.isHot(box)) app.canvas.fillRound(box, t.smallRadius, colour(t, 11));
    app.canvas.strokeRound(box, t.smallRadius, colour(t, 22), 1);
    app.canvas.drawIcon(icon, box.x + 11, box.y + 8, 16, iconColour, 2, false);
    app.canvas.drawText(label, {box.x + 33, box.y, bw - 35, 32}, f, colour(t, 19), kAlignLeft, true, false,
                        false);
    app.addHot(box, kind);
    // Leaves a gap of 8 to the next button. With right at 784 and a label of 90, the box is 134
    // wide, starts at 650, and the next button ends at 642.
    return box.x - 8;
}

// Draws the selected note in one of two ways: outside the Trash through the live fields noteTitle
// and noteBody, in the Trash as plain text that cannot take the focus. Without a note only the
// toolbar's line and a hint appear.
void App::drawNoteEditor(Rect r) {
    const Theme& t = theme();
    if (t.id == "grey") {
        canvas.fillRect(r, colour(t, 0));
        // The rectangle itself is replaced, so everything below is laid out inside the card and
        // its margin of 8.
        r = {r.x + 8, r.y + 8, r.width - 16, r.height - 16};
        canvas.fillRound(r, 14, colour(t, 8));
    } else {
        canvas.fillRect(r, colour(t, 8));
    }
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    canvas.line(x, y + kToolbarHeight - 0.5f, x + w, y + kToolbarHeight - 0.5f, colour(t, 22), 1);
    Note* note = currentNote();
    if (!note) {
        canvas.drawText(notesTrashView ? u"Nothing in the trash." : u"Jot something down.",
                        {x, y + h / 2 - 50, w, 24}, bodyFont(15, 400), colour(t, 21), kAlignCentre, true,
                        false, false);
        // The Trash gets the hint alone, since a note cannot be started there. Elsewhere the
        // button shares its region kind with the one in the list column.
        if (!notesTrashView) {
            const Rect box{x + w / 2 - 70, y + h / 2 - 12, 140, 36};
            canvas.fillRound(box, t.smallRadius,
                             isHot(box) ? mix(colour(t, 23), colour(t, 24)) : colour(t, 23));
            canvas.drawIcon("plus", box.x + 16, box.y + 10, 16, colour(t, 25), 2, false);
            canvas.drawText(u"New note", {box.x + 40, box.y, box.width - 46, 36}, bodyFont(14, 600),
                            colour(t, 25), kAlignLeft, true, false, false);
            addHot(box, kHotNewNote);
        }
        return;
    }
    const bool trashed = note->trashed != 0;

    // Toolbar: the save status, then the buttons from the right.
    canvas.drawText(noteStatus, {x + 20, y, 200, kToolbarHeight}, headFont(11, 400, true), colour(t, 21),
                    kAlignLeft, true, false, false);
    if (trashed) {
        const float top = y + (kToolbarHeight - 32) / 2;
        // Drawn first because it sits furthest right; the edge it returns is where "Restore" has
        // to end.
        float right = noteToolbarButton(*this, x + w - 16, top, u"Delete forever", "trash", colour(t, 29),
                                        kHotNotePurge);
        noteToolbarButton(*this, right, top, u"Restore", "refresh", colour(t, 19), kHotNoteRestore);
    } else {
        const float top = y + (kToolbarHeight - 36) / 2;
        iconButton("trash", {x + w - 16 - 36, top, 36, 36}, kHotNoteToTrash, colour(t, 21),
                   u"Delete (to Trash)", false, colour(t, 21));
        // 76 is two buttons of 36 with a gap of 4 between them.
        iconButton("copy", {x + w - 16 - 76, top, 36, 36}, kHotNoteCopy, colour(t, 21),
                   u"Copy the whole note", false, colour(t, 21));
    }

    // The column: title, the mail card, body.
    const float c = std::min(w - 40, 860.0f), L = x + (w - c) / 2, T = y + kToolbarHeight + 22;
    const FontSpec titleFont = bodyFont(26, 600);
    if (trashed) {
        const bool untitled = note->title.empty();
        canvas.drawText(untitled ? u"(no title)" : toWide(note->title), {L, T, c, 40}, titleFont,
                        colour(t, untitled ? 21 : 19), kAlignLeft, true, true, false);
    } else {
        noteTitle.hint = u"Title";
        // The field is 2 wider on each side and has 2 of padding, so its text starts at L like the
        // drawn title of a trashed note. The transparent colours leave the field without a box.
        editField(noteTitle, {L - 2, T, c + 4, 40}, 0, Color{0, 0, 0, 0}, Color{0, 0, 0, 0},
                  Color{0, 0, 0, 0}, colour(t, 19), withAlpha(colour(t, 21), 0.7f), titleFont, 2, 2);
    }
    canvas.line(L, T + 46.5f, L + c, T + 46.5f, colour(t, 22), 1);

    float M = T + 58;
    // B is where the body starts. A mail card moves it down by 52, which is the card's height of
    // 40 and 12 more.
    float B = M + 4;
    // Text that does not parse as a mail reference, including none, draws no card and takes no
    // room.
    if (std::optional<MailRef> ref = parseMailRef(note->mail)) {
        canvas.fillRound({L, M, c, 40}, 10, colour(t, 17));
        canvas.strokeRound({L, M, c, 40}, 10, colour(t, 18), 1);
        canvas.drawIcon("mail", L + 12, M + 12, 16, colour(t, 23), 2, false);
        canvas.drawText(u"From", {L + 38, M, 50, 40}, headFont(10, 700, true), colour(t, 21), kAlignLeft,
                        true, false, false);
        // The card is filled from the right: each item drawn moves this edge left, and the sender
        // and the date share what remains.
        float right = L + c - 8;
        // A trashed note is read-only, so its link cannot be removed, though the mail can still be
        // opened.
        if (!trashed) {
            iconButton("x", {right - 30, M + 5, 30, 30}, kHotNoteUnlinkMail, colour(t, 21),
                       u"Unlink the email", false, colour(t, 21));
            right -= 36;
        }
        // The button appears only when the mailbox is found here. Otherwise a text in its place
        // gives the reason, taken from whether the reference carries a pc value.
        if (mailRefMailbox(*this, *ref)) {
            const FontSpec f = bodyFont(12.5f, 600);
            const float bw = canvas.measureText(u"Open email", f) + 22;
            const Rect box{right - bw, M + 6, bw, 28};
            if (isHot(box)) canvas.fillRound(box, t.smallRadius, colour(t, 11));
            canvas.strokeRound(box, t.smallRadius, colour(t, 22), 1);
            canvas.drawText(u"Open email", box, f, colour(t, 19), kAlignCentre, true, false, false);
            addHot(box, kHotNoteOpenMail).tooltip = toWide(ref->subject);
            right -= bw + 10;
        } else {
            const std::u16string away = ref->pc != 0 ? u"Email on another PC" : u"Mailbox not on this PC";
            const FontSpec f = bodyFont(12, 400);
            const float aw = canvas.measureText(away, f);
            canvas.drawText(away, {right - aw, M, aw + 1, 40}, f, colour(t, 21), kAlignLeft, true, false,
                            false);
            right -= aw + 14;
        }
        const std::u16string date = ref->date != 0 ? shortDate(ref->date) : std::u16string();
        const FontSpec dateFont = headFont(11, 400, false);
        const float e = date.empty() ? 0 : canvas.measureText(date, dateFont) + 4;
        const std::u16string from = ref->from.empty() ? u"(unknown sender)" : toWide(ref->from);
        const FontSpec fromFont = bodyFont(13.5f, 400);
        // The date's width is set aside first, and the sender is cut to the rest. With right at
        // 700, L at 100 and a date of 50, the sender gets at most 456. A narrow card can make this
        // negative, hence the max with 0 where it is used.
        const float fw = std::min(right - (L + 84) - e - 10, canvas.measureText(from, fromFont) + 4);
        canvas.drawText(from, {L + 84, M, std::max(fw, 0.0f), 40}, fromFont, colour(t, 19), kAlignLeft, true,
                        true, false);
        if (e > 0)
            canvas.drawText(date, {L + 84 + std::max(fw, 0.0f) + 8, M, e, 40}, dateFont, colour(t, 21),
                            kAlignLeft, true, false, false);
        B += 52;
    }

    const Rect body{L, B, c, (y + h) - B - 24};
    // In a very low window the body is left out altogether.
    if (body.height <= 20) return;
    const FontSpec bodyText = bodyFont(15.5f, 400);
    if (trashed) {
        // The trashed body is plain text without scrolling, so the clip cuts off whatever does not
        // fit.
        canvas.pushClip(body);
        canvas.drawText(toWide(note->body), body, bodyText, colour(t, 20), kAlignLeft, false, false, true);
        canvas.popClip();
        return;
    }
    noteBody.hint = u"Start writing\u2026";
    textArea(noteBody, body, colour(t, 19), withAlpha(colour(t, 21), 0.7f), colour(t, 23), bodyText);
    const float content = noteBody.contentHeight(canvas, body.width);
    if (content > body.height) {
        const float H = body.height;
        const float thumb = std::max(H * H / content, 30.0f);
        // The scroll range counts 8 beyond the overflow, which also keeps the divisor above zero.
        // With content 900 in a height of 500, a scrollY of 204 out of 408 gives 0.5, so the thumb
        // stands halfway. The clamp keeps it on its track.
        const float p = std::clamp(noteBody.scrollY / (content - H + 8), 0.0f, 1.0f);
        canvas.fillRound({L + c + 10, B + (H - thumb) * p, 5, thumb}, 2.5f, withAlpha(colour(t, 21), 0.35f));
    }
}

}  // namespace kivo
