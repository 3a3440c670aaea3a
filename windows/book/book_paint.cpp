// Drawing the address book window (the header and toolbar, the contact list with its search box, the
// form or the empty state) and what its clicks do.

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "ui/color_blend.h"
#include "ui/initials.h"
#include "ui/wide_text.h"
#include "windows/book/book_window.h"

namespace kivo {

namespace {

// Also the dividing line by which drawButton tells header buttons from those of the form: a button
// whose top lies above it gets the header's colours.
constexpr float kHeaderBottom = 64;

// The colours of one paint, worked out again from the theme by the methods that need them. Nothing
// is stored, so a change of theme shows with the next paint.
struct BookColours {
    Color page, panel, border, text, muted, accent, accentDark, onAccent, hover, selectedRow, error, field;
    // The header's: the window colours in the "grey" theme, else the page's.
    Color headText, headMuted, headLine, headHover;
};

BookColours bookColours(const Theme& t) {
    const bool grey = t.id == "grey";
    BookColours c;
    c.page = grey ? t[Role::sidebar] : t[Role::background];
    c.panel = t[Role::panel];
    c.border = t[Role::panelBorder];
    c.text = t[Role::text];
    c.muted = t[Role::muted];
    c.accent = t[Role::accent];
    c.accentDark = t[Role::accentDark];
    c.onAccent = t[Role::onAccent];
    c.hover = t[Role::hover];
    // A selection colour with an alpha of 0.2 or less would hardly show on the panel, so the soft
    // accent replaces it; at 0.15 the row uses accentSoft, at 0.3 the theme's own colour.
    c.selectedRow = t[Role::selected].a > 0.2f ? t[Role::selected] : t[Role::accentSoft];
    c.error = t[Role::danger];
    c.field = mix(t[Role::background], t[Role::panel]);
    c.headText = grey ? t[Role::sidebarText] : c.text;
    c.headMuted = grey ? t[Role::sidebarMuted] : c.muted;
    c.headLine = grey ? t[Role::sidebarLine] : c.border;
    c.headHover = grey ? t[Role::sidebarHover] : c.hover;
    return c;
}

std::u16string countText(size_t n) {
    return toWide(std::to_string(n)) + (n == 1 ? u" contact" : u" contacts");
}

Address personOf(const std::string& name, const std::string& email) {
    return Address{name, email};
}

}  // namespace

// Rebuilds the window's picture and its click areas together: the areas of the last paint are
// dropped and the parts register theirs again while drawing. When beginDraw fails, nothing is
// touched and the old areas stay in force.
void BookWindow::paint() {
    if (!canvas.beginDraw()) return;
    hots.clear();
    // The marks are cleared before drawing because the form's empty state draws no fields; without
    // this they would still count as placed from an earlier paint.
    searchField.placed = false;
    for (EditField* f : formFields()) f->placed = false;
    notesArea.placed = false;
    const Rect client = clientRect();
    const BookColours c = bookColours(theme());
    canvas.clear(c.page);
    paintHeader(client.width);
    // The list takes 38% of the width up to 340 px, and the form the rest with 16 px gaps. At 800
    // px the list covers 16 to 320 and the form 336 to 784. The 86 px are 70 above the panels and
    // 16 below.
    const Rect listPanel{16, 70, std::min(0.38f * client.width, 340.0f), client.height - 86};
    paintList(listPanel);
    const float right = listPanel.x + listPanel.width;
    paintForm({right + 16, 70, client.width - right - 32, client.height - 86});
    // Overlays come last so that they lie over both panels.
    drawOverlays();
    canvas.endDraw();
}

// The title and count stand on the left, the three buttons on the right. The count is of the whole
// book, not of the filtered list.
void BookWindow::paintHeader(float width) {
    const Theme& t = theme();
    const BookColours c = bookColours(t);
    canvas.drawIcon("book", 22, 22, 22, c.headText, 2, false);
    const FontSpec titleFont = t.id == "light" ? FontSpec{u"Georgia", 20, 600} : bodyFont(19, 600);
    canvas.drawText(u"Address book", {54, 10, 300, 40}, titleFont, c.headText, kAlignLeft, true, true, false);
    std::u16string line = countText(contacts.size());
    if (busy()) line += u" \u00B7 " + progress;
    canvas.drawText(line, {54, 40, 300, 18}, headFont(11, 400, false), c.headMuted, kAlignLeft, true, true,
                    false);

    const FontSpec buttonFont = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);
    // The label has to be measured in the font drawButton will choose, or it would not fit its
    // button. The extra 52 px hold the icon and margins: an 80 px label makes a 132 px button,
    // whose text starts at 36.
    auto widthOf = [&](const char16_t* label) { return canvas.measureText(label, buttonFont) + 52; };
    const float newWidth = widthOf(u"New contact");
    // The buttons are placed from the right edge inwards, each needing the x of the one before it,
    // with 10 px between them.
    const Rect newButton{width - 22 - newWidth, 15, newWidth, 36};
    const float exportWidth = widthOf(u"Export");
    const Rect exportButton{newButton.x - 10 - exportWidth, 15, exportWidth, 36};
    const float importWidth = widthOf(u"Import");
    const Rect importButton{exportButton.x - 10 - importWidth, 15, importWidth, 36};
    drawButton(newButton, u"New contact", u"Add a contact (Ctrl+N)", kHotBookNew, true, "plus");
    drawButton(exportButton, u"Export", u"Save as vCard (.vcf) or CSV", kHotBookExport, false, "upload");
    drawButton(importButton, u"Import",
               u"From a .vcf or .csv file (Gmail, Outlook, AOL, Yahoo, iCloud\u2026)", kHotBookImport, false,
               "download");
    // While a file is read or written, a bar under the header says so.
    if (busy()) canvas.fillRect({0, kHeaderBottom, width * 0.35f, 2}, c.accent);
}

// Draws the search box and then only the rows in sight. It also settles listRect and listScroll,
// which onWheel works with between paints.
void BookWindow::paintList(Rect panel) {
    const Theme& t = theme();
    const BookColours c = bookColours(t);
    canvas.fillRound(panel, t.radius + 2, c.panel);
    canvas.strokeRound(panel, t.radius + 2, c.border, 1);

    const Rect search{panel.x + 12, 82, panel.width - 24, 38};
    editField(searchField, search, t.smallRadius, c.field, c.border, c.accent, c.text, c.muted,
              bodyFont(14, 400), 36, 10);
    canvas.drawIcon("search", search.x + 11, search.y + 11, 16, c.muted, 2, false);

    // The list starts 10 px below the search box and stops 6 px above the panel's lower edge.
    listRect = {panel.x, 130, panel.width, panel.height - 66};
    const size_t n = filtered.size();
    const float largest = std::max(0.0f, kBookRowPitch * float(n) - listRect.height);
    // The offset is limited on every paint because the wheel, a shorter filter result or a taller
    // window can leave it past the end. A list that fits has a largest offset of 0 and goes back
    // to the top.
    listScroll = std::clamp(listScroll, 0.0f, largest);
    // Rows cut by the upper or lower edge must not paint over the search box or the panel's
    // border.
    canvas.pushClip(listRect);
    if (n == 0) {
        // An empty book explains how to fill it; a search without matches repeats the searched
        // text instead.
        const std::u16string message =
            contacts.empty()
                ? u"No contacts yet.\n\nAdd one, import a .vcf / .csv file, or open a message and use "
                  u"its More menu \u2192 Add sender to address book."
                : u"No contacts match \u201C" + searchField.text + u"\u201D";
        canvas.drawText(message, {listRect.x + 18, listRect.y + 16, listRect.width - 36, 140},
                        bodyFont(13.5f, 400), c.muted, kAlignLeft, false, false, true);
    }
    const float bottom = listRect.y + listRect.height;
    // Starts at the first row still partly in view: scrolled by two and a half rows, it begins
    // with row 2, half of it above the edge. The break below ends the loop past the bottom, so a
    // long book costs no more than the visible rows.
    for (size_t i = size_t(std::floor(listScroll / kBookRowPitch)); i < n; ++i) {
        const float y = listRect.y + kBookRowPitch * float(i) - listScroll;
        if (y > bottom) break;
        // filtered holds positions in contacts, not ids, so it has to be rebuilt whenever contacts
        // changes its order or size.
        const Contact& contact = contacts[filtered[i]];
        const Rect row{listRect.x + 6, y, listRect.width - 12, 54};
        // While a new contact is being written no row is marked, even if selectedId still names
        // one.
        if (contact.id == selectedId && !isNew) {
            canvas.fillRound(row, t.smallRadius, c.selectedRow);
            canvas.fillRect({row.x, y + 10, 3, 34}, c.accent);
        } else if (isHot(row)) {
            canvas.fillRound(row, t.smallRadius, c.hover);
        }
        const Rect avatar{row.x + 12, y + 10, 36, 36};
        canvas.fillRound(avatar, t.smallRadius + 2, withAlpha(c.accent, 0.12f));
        canvas.drawText(initials(personOf(contact.name, contact.email)), avatar, headFont(12.5f, 700, false),
                        c.accent, kAlignCentre, true, false, false);
        const float textX = avatar.x + avatar.width + 12;
        const float textWidth = row.x + row.width - textX - 8;
        canvas.drawText(toWide(contact.name.empty() ? contact.email : contact.name),
                        {textX, y + 8, textWidth, 22}, bodyFont(14.5f, 600), c.text, kAlignLeft, true, true,
                        false);
        // The second line avoids repeating the first: without a name the email is already above,
        // so the company stands here. A named contact shows its email, or its phone when it has no
        // email.
        const std::string& second = contact.name.empty()    ? contact.company
                                    : contact.email.empty() ? contact.phone
                                                            : contact.email;
        canvas.drawText(toWide(second), {textX, y + 29, textWidth, 18}, headFont(11.5f, 400, false), c.muted,
                        kAlignLeft, true, true, false);
        // The click carries the contact's id, which stays right even if the list is filtered anew
        // before the click is handled.
        addHot(row, kHotBookRow).id = contact.id;
    }
    canvas.popClip();
    if (largest > 0) {
        // The thumb's share of the track is the visible share of the list, but at least 30 px.
        // With 400 px showing 1000 px of rows it is 160 px long, and scrolled 300 of 600 px it
        // starts 120 px down. The test above also keeps the division by largest from meeting 0.
        const float thumb = std::max(30.0f, listRect.height * listRect.height / (kBookRowPitch * float(n)));
        const float top = listRect.y + (listRect.height - thumb) * listScroll / largest;
        canvas.fillRound({panel.x + panel.width - 8, top, 5, thumb}, 2.5f, withAlpha(c.muted, 0.35f));
    }
}

// Draws either the empty state or the whole form: avatar and heading, five fields, notes and the
// button row. The fields hang from the top and the buttons from the bottom; the notes take the
// height between.
void BookWindow::paintForm(Rect form) {
    const Theme& t = theme();
    const BookColours c = bookColours(t);
    canvas.fillRound(form, t.radius + 2, c.panel);
    canvas.strokeRound(form, t.radius + 2, c.border, 1);
    const float centreX = form.x + form.width / 2;
    const float centreY = form.y + form.height / 2;
    if (selectedId == 0 && !isNew) {
        canvas.drawIcon("book", centreX - 20, centreY - 60, 40, withAlpha(c.muted, 0.5f), 2, false);
        canvas.drawText(contacts.empty() ? u"Your address book is empty" : u"Select a contact",
                        {form.x, centreY - 6, form.width, 24}, bodyFont(15, 600), c.muted, kAlignCentre, true,
                        true, false);
        canvas.drawText(u"Contacts you add here come first in the To / Cc suggestions.",
                        {form.x, centreY + 20, form.width, 20}, bodyFont(13, 400), c.muted, kAlignCentre,
                        true, true, false);
        return;
    }
    const float x0 = form.x + 28;
    const float width = form.width - 56;
    const Rect avatar{x0, form.y + 24, 56, 56};
    canvas.fillRound(avatar, t.smallRadius + 4, withAlpha(c.accent, 0.12f));
    canvas.strokeRound(avatar, t.smallRadius + 4, withAlpha(c.accent, 0.45f), 1);
    // Initials and heading come from the fields, not from the stored contact, so they follow the
    // typing before anything is saved.
    const std::string name = toUtf8(nameField.text);
    const std::string email = toUtf8(emailField.text);
    canvas.drawText(initials(personOf(name, email)), avatar, headFont(18, 700, false), c.accent, kAlignCentre,
                    true, false, false);
    const std::u16string heading = !nameField.text.empty()    ? nameField.text
                                   : !emailField.text.empty() ? emailField.text
                                                              : u"New contact";
    const float headX = avatar.x + avatar.width + 16;
    canvas.drawText(heading, {headX, avatar.y + 4, width - 72, 30}, bodyFont(20, 700), c.text, kAlignLeft,
                    true, true, false);
    const std::u16string under = isNew ? u"Not saved yet" : companyField.text;
    if (!under.empty())
        canvas.drawText(under, {headX, avatar.y + 32, width - 72, 20}, bodyFont(13, 400), c.muted, kAlignLeft,
                        true, true, false);

    const float y0 = form.y + 104;
    // Two columns with 14 px between them: a width of 500 gives 243 px each. The rows below are 70
    // px apart, of which caption and field use 58.
    const float half = (width - 14) / 2;
    drawLabeledField(nameField, u"Name", x0, y0, half);
    drawLabeledField(companyField, u"Company", x0 + half + 14, y0, half);
    drawLabeledField(emailField, u"Email", x0, y0 + 70, half);
    drawLabeledField(phoneField, u"Phone", x0 + half + 14, y0 + 70, half);
    drawLabeledField(otherField, u"Other email addresses", x0, y0 + 140, width);

    const float bottom = form.y + form.height;
    canvas.drawText(u"Notes", {x0, y0 + 210, width, 16}, headFont(10.5f, 700, true), c.muted, kAlignLeft,
                    true, true, false);
    // The box ends 16 px above the buttons. With y0 = 200 and bottom = 700 it is 190 px high, from
    // 430 to 620, and the buttons start at 636. In a low window it keeps 60 px.
    const Rect notes{x0, y0 + 230, width, std::max(60.0f, bottom - 64 - (y0 + 210) - 36)};
    canvas.fillRound(notes, t.smallRadius, c.field);
    if (focusedArea == &notesArea)
        canvas.strokeRound(notes, t.smallRadius, c.accent, 1.5f);
    else
        canvas.strokeRound(notes, t.smallRadius, c.border, 1);
    // The text is inset from the box, but the returned record gets the whole box as its rect, so
    // the padding belongs to the notes too.
    textArea(notesArea, {notes.x + 12, notes.y + 9, notes.width - 24, notes.height - 18}, c.text,
             withAlpha(c.muted, 0.7f), c.accent, bodyFont(14, 400))
        .rect = notes;

    const FontSpec buttonFont = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);
    auto widthOf = [&](const char16_t* label) { return canvas.measureText(label, buttonFont) + 52; };
    const float rowY = bottom - 64;
    const Rect write{x0, rowY, widthOf(u"Write email"), 40};
    drawButton(write, u"Write email", u"New message to this contact", kHotBookWrite, true, "pen");
    const Rect save{write.x + write.width + 10, rowY, widthOf(u"Save"), 40};
    // Save is a real button only while there are changes. Otherwise the same shape is drawn dimmed
    // and no click area is registered for it.
    if (dirty) {
        drawButton(save, u"Save", u"Save (Ctrl+S or Enter)", kHotBookSave, false, "check");
    } else {
        canvas.strokeRound(save, t.smallRadius, withAlpha(c.border, 0.5f), 1);
        const Color dim = withAlpha(c.muted, 0.6f);
        canvas.drawIcon("check", save.x + 12, save.y + 12, 16, dim, 2, false);
        canvas.drawText(u"Save", {save.x + 36, save.y, save.width - 40, save.height}, buttonFont, dim,
                        kAlignLeft, true, true, false);
    }
    // Cancel and Delete share one place and one kind; a click on either ends in deleteContact.
    const char16_t* removeLabel = isNew ? u"Cancel" : u"Delete";
    const float removeWidth = widthOf(removeLabel);
    // Aligned to the right edge of the fields, so the label's width moves only the button's left
    // side.
    const Rect remove{x0 + width - removeWidth, rowY, removeWidth, 40};
    if (isHot(remove)) canvas.fillRound(remove, t.smallRadius, withAlpha(c.error, 0.1f));
    canvas.strokeRound(remove, t.smallRadius, withAlpha(c.error, 0.6f), 1);
    canvas.drawIcon(isNew ? "x" : "trash", remove.x + 12, remove.y + 12, 16, c.error, 2, false);
    canvas.drawText(removeLabel, {remove.x + 36, remove.y, remove.width - 40, remove.height}, buttonFont,
                    c.error, kAlignLeft, true, true, false);
    addHot(remove, kHotBookDelete).tooltip = isNew ? u"Don't add this contact" : u"Delete this contact";
    if (!status.empty()) {
        const float left = save.x + save.width + 16;
        // The message fits between Save and the right-hand button: if Save ends at 300 and the
        // other starts at 500, it runs from 316 to 494.
        canvas.drawText(status, {left, rowY, remove.x - (save.x + save.width) - 22, 40}, bodyFont(13, 400),
                        statusIsError ? c.error : c.muted, kAlignLeft, true, true, false);
    }
}

// Draws a button and registers its click area in one go, for the header and the form alike. A
// primary button is filled with the accent; the others are outlined and filled only under the
// pointer.
void BookWindow::drawButton(Rect r, const std::u16string& label, const std::u16string& tooltip, int kind,
                            bool primary, std::string_view icon) {
    const Theme& t = theme();
    const BookColours c = bookColours(t);
    const bool hovered = isHot(r);
    const bool head = r.y < kHeaderBottom;
    Color ink;
    if (primary) {
        canvas.fillRound(r, t.smallRadius, hovered ? mix(c.accent, c.accentDark) : c.accent);
        ink = c.onAccent;
    } else {
        if (hovered) canvas.fillRound(r, t.smallRadius, head ? c.headHover : c.hover);
        canvas.strokeRound(r, t.smallRadius, head ? c.headLine : c.border, 1);
        ink = head ? c.headText : c.text;
    }
    // This choice has to match the fonts paintHeader and paintForm measure with, since the caller
    // fixes the width beforehand.
    const FontSpec font = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);
    canvas.drawIcon(icon, r.x + 12, r.y + (r.height - 16) / 2, 16, ink, 2, false);
    canvas.drawText(label, {r.x + 36, r.y, r.width - 40, r.height}, font, ink, kAlignLeft, true, true, false);
    addHot(r, kind).tooltip = tooltip;
}

// The caption takes the first 16 px and the field starts 20 px below y, so one labelled field is
// 58 px high.
void BookWindow::drawLabeledField(EditField& field, const std::u16string& caption, float x, float y,
                                  float width) {
    const Theme& t = theme();
    const BookColours c = bookColours(t);
    canvas.drawText(caption, {x, y, width, 16}, headFont(10.5f, 700, true), c.muted, kAlignLeft, true, true,
                    false);
    editField(field, {x, y + 20, width, 38}, t.smallRadius, c.field, c.border, c.accent, c.text,
              withAlpha(c.muted, 0.7f), bodyFont(14, 400), 12, 10);
}

// Runs the same methods as the keys in onKey, so a button and its shortcut cannot drift apart. The
// repaint at the end follows any kind, including those not handled here.
void BookWindow::click(const HotRect& hot) {
    switch (hot.kind) {
        case kHotBookNew:
            newContact("", "");
            break;
        case kHotBookImport:
            importContacts();
            break;
        case kHotBookExport:
            exportContacts();
            break;
        case kHotBookRow:
            selectContact(hot.id);
            break;
        case kHotBookSave:
            saveContact(false);
            break;
        case kHotBookDelete:
            deleteContact();
            break;
        case kHotBookWrite:
            writeEmail();
            break;
        default:
            break;
    }
    invalidate();
}

}  // namespace kivo
