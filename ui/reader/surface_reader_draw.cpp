// Drawing a reader: the toolbar, the subject and its tags, the sender and the address lines, the reply
// row, and below them the scrolled body with the invitation card, the remote-pictures bar, the message
// and its attachments. Everything is drawn anew on each paint; only the layout of the body is kept, by
// width, in the reader.

#include <algorithm>
#include <cmath>

#include "format/html_to_text.h"
#include "ui/color_blend.h"
#include "ui/dates.h"
#include "ui/initials.h"
#include "ui/reader/link_target.h"
#include "ui/reader/reader_chips.h"
#include "ui/reader/reader_header.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

Color alpha(Color c, float a) {
    c.a = a;
    return c;
}

// The part of a region inside the scrolled area (empty when none): what lies under the header is not
// clickable.
Rect within(const Rect& r, const Rect& vp) {
    // Intersects the two: a button from y 90 to 118 in an area starting at 100 gives y 100 and
    // height 18. Rectangles that merely touch count as not meeting.
    float left = std::max(r.x, vp.x);
    float top = std::max(r.y, vp.y);
    float right = std::min(r.x + r.width, vp.x + vp.width);
    float bottom = std::min(r.y + r.height, vp.y + vp.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// A label beside the subject; its width stays 0 until drawReader has measured the text.
struct Tag {
    std::u16string text;
    Color color;
    float width = 0;
};

// The text of a body that has no usable view: the plain text, or the HTML's text; no carriage returns.
std::u16string fallbackText(const Message& m) {
    // The HTML is converted only when the message brings no plain text of its own.
    std::string text = m.text.empty() ? htmlToText(m.html) : m.text;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return toWide(text);
}

}  // namespace

// Paints the whole reader and records in r what later input needs: area, viewport, body origin,
// content height and the corrected scroll. The header is measured first, then placed by
// layoutReaderHeader, then drawn; the body follows below it, clipped. Regions are registered along
// the way, so what is clickable matches this paint.
void Surface::drawReader(Rect A, ReaderState& r, const ReaderOptions& o) {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    const Color textColor = grey ? t[Role::sidebarText] : t[Role::text];
    const Color mutedColor = grey ? t[Role::sidebarMuted] : t[Role::muted];
    const float R = A.x + A.width;
    r.area = A;
    // Stands for the states without a message, which return early; once a message is shown it is
    // narrowed to the part below the header.
    r.viewport = A;
    float X = A.x + 28;
    // 50 is the left margin of 28 and the right one of 22, the same 22 that hm.right leaves free.
    float W = A.width - 50;

    if (o.showBack) {
        iconButton("back", {A.x + 12, 12, 36, 36}, ReaderHot::back, textColor, u"Back to list (Esc)", false,
                   {});
        // The content moves right by the button's width and loses as much room, so its right end
        // stays put.
        X += 36;
        W -= 36;
    }

    const bool showing = !r.loading && r.error.empty() && r.message;
    if (!showing) {
        if (r.loading) {
            // The loading strip is 2 high and sits on the bottom edge of a header of at least 60;
            // for a lower inset it goes to 58.
            float y0 = o.inset >= 60 ? o.inset - 2 : 58;
            canvas.fillRect({A.x, y0, A.width * 0.35f, 2}, t[Role::accent]);
        }
        if (!r.error.empty())
            canvas.drawText(u"Could not open message: " + toWide(r.error), {X, 80, W, 60}, bodyFont(14, 400),
                            t[Role::danger], kAlignLeft, false, false, true);
        if (o.inset > 0 && !grey) canvas.line(A.x, o.inset - 0.5f, R, o.inset - 0.5f, t[Role::line], 1);
        return;
    }
    const Message& m = *r.message;

    // What the header holds, measured, then placed so that nothing lies over anything else.
    const FontSpec tagFont = headFont(10.5f, 400, false);
    FontSpec subjectFont = bodyFont(21, 600);
    if (t.id == "light") {
        subjectFont.family = u"Georgia";
        subjectFont.size = 22;
    }
    const FontSpec nameFont = bodyFont(15.5f, 700);
    const FontSpec addressFont = headFont(12.5f, 400, false);
    const FontSpec dateFont = headFont(12, 400, false);
    const FontSpec draftFont = t.capsButtons ? headFont(12, 600, true) : bodyFont(13.5f, 600);
    std::vector<Tag> tags;
    if (r.head.flagged) tags.push_back({u"Flagged", t[Role::warning]});
    if (r.head.answered) tags.push_back({u"Replied", t[Role::success]});
    if (o.role == "drafts") tags.push_back({u"Draft", t[Role::accent]});
    if (!m.attachments.empty()) {
        size_t n = m.attachments.size();
        tags.push_back({toWide(std::to_string(n)) + (n == 1 ? u" attachment" : u" attachments"), mutedColor});
    }
    const std::u16string subject = m.subject.empty() ? u"(no subject)" : toWide(m.subject);
    const Address sender = m.from.empty() ? Address{} : m.from.front();
    const std::u16string name = toWide(sender.name.empty() ? sender.email : sender.name);
    const std::u16string address = toWide(sender.email);
    const std::u16string date = longDate(m.date);
    const bool drafts = o.role == "drafts";
    // Compares just the first reply address with the first sender, so a Reply-To that merely
    // repeats the sender takes up no line.
    const bool showReplyTo =
        !m.replyTo.empty() && (m.from.empty() || m.replyTo.front().email != m.from.front().email);

    HeaderMeasures hm;
    hm.left = X;
    hm.right = R - 22;
    // Must equal the number of tool() calls below: six, and the popout button as a seventh. Each
    // call takes the next rectangle of h.tools, so a button added there without raising this would
    // read past the end.
    hm.tools = o.showPopout ? 7 : 6;
    hm.subject = canvas.measureText(subject, subjectFont);
    // Widths go in in the order of tags, since the drawing loop pairs h.tags[i] with tags[i]. The
    // 18 leaves 9 on either side of the centred text.
    for (Tag& tag : tags) {
        tag.width = canvas.measureText(tag.text, tagFont) + 18;
        hm.tags.push_back(tag.width);
    }
    hm.name = canvas.measureText(name, nameFont) + 2;
    // Without a sender name the name field already shows the address, so it is left at 0 and not
    // shown twice.
    if (!sender.name.empty()) hm.address = canvas.measureText(address, addressFont);
    hm.date = canvas.measureText(date, dateFont) + 4;
    // Each true condition adds one line. The sum has to agree with the drawAddressLine calls
    // below, or the reply row and the body would be placed for the wrong number of lines.
    hm.addressLines = !m.to.empty() + !m.cc.empty() + (drafts && !m.bcc.empty()) + showReplyTo;
    // 34 before the text, for the pen icon and its margins, and 12 after it.
    if (drafts) hm.draftButton = canvas.measureText(u"Edit draft", draftFont) + 46;
    hm.inset = o.inset;
    const HeaderLayout h = layoutReaderHeader(hm);

    // Toolbar.
    size_t nextTool = 0;
    auto tool = [&](std::string_view icon, const char16_t* tip, int kind, bool active = false,
                    Color on = {}) {
        iconButton(icon, h.tools[nextTool++], kind, textColor, tip, active, on);
    };
    if (o.showPopout) tool("popout", u"Open in a new window (Enter)", ReaderHot::popout);
    if (o.role == "spam")
        tool("inbox", u"Not spam", ReaderHot::spam);
    else
        tool("spam", u"Spam", ReaderHot::spam);
    tool("move", u"Move to\u2026", ReaderHot::move);
    tool("trash", o.role == "trash" ? u"Delete forever (Del)" : u"Delete (Del)", ReaderHot::remove);
    if (r.head.seen)
        tool("mail", u"Mark unread (U)", ReaderHot::markRead);
    else
        tool("mailOpen", u"Mark read (U)", ReaderHot::markRead);
    if (r.head.flagged)
        tool("star-fill", u"Unflag (S)", ReaderHot::flag, true, t[Role::warning]);
    else
        tool("star", u"Flag (S)", ReaderHot::flag);
    tool("more", u"More", ReaderHot::more);

    // Subject and tags.
    canvas.drawText(subject, h.subject, subjectFont, textColor, kAlignLeft, true, true, false);
    for (size_t i = 0; i < tags.size(); ++i) {
        canvas.strokeRound(h.tags[i], 5, alpha(tags[i].color, 0.7f), 1);
        canvas.drawText(tags[i].text, h.tags[i], tagFont, tags[i].color, kAlignCentre, true, true, false);
    }

    // Sender.
    const Rect& avatar = h.avatar;
    if (grey) {
        canvas.fillRound(avatar, t.smallRadius + 2, {1, 1, 1, 0.08f});
        canvas.strokeRound(avatar, t.smallRadius + 2, {1, 1, 1, 0.18f}, 1);
    } else {
        canvas.fillRound(avatar, t.smallRadius + 2, alpha(o.accent, 0.12f));
        canvas.strokeRound(avatar, t.smallRadius + 2, alpha(o.accent, 0.45f), 1);
    }
    canvas.drawText(initials(sender), avatar, headFont(14, 700, false),
                    grey ? t[Role::sidebarText] : o.accent, kAlignCentre, true, true, false);
    canvas.drawText(name, h.name, nameFont, textColor, kAlignLeft, true, true, false);
    if (!sender.email.empty()) {
        const float N = h.name.width;
        float E = sender.name.empty() ? 0 : std::min(W * 0.35f, hm.address + 12);
        // The clickable part beyond the name covers the address: at most 35% of W, and not past
        // the end of the address box. With W 700 and an address measuring 150, E is 162; if its
        // box is only 100 wide and starts 8 after the name, E falls to 108. With no box it is 0.
        E = std::min(E, h.address.width > 0 ? h.address.x + h.address.width - (h.name.x + N) : 0.0f);
        Rect nameRegion{h.name.x - 2, h.name.y - 1, N + E + 6, 24};
        // Name and avatar open the same card, so pointing at either underlines the name.
        if (nameRegion.contains(mouseX, mouseY) || avatar.contains(mouseX, mouseY))
            canvas.line(h.name.x, h.name.y + 20.5f, h.name.x + N - 2, h.name.y + 20.5f,
                        alpha(textColor, 0.6f), 1);
        HotRect& nameHot = addHot(nameRegion, ReaderHot::person);
        nameHot.key = sender.email;
        nameHot.extra = sender.name;
        nameHot.tooltip = u"Contact details";
        HotRect& avatarHot = addHot(avatar, ReaderHot::person);
        avatarHot.key = sender.email;
        avatarHot.extra = sender.name;
    }
    canvas.drawText(date, h.date, dateFont, mutedColor, h.dateBelowName ? kAlignLeft : kAlignRight, true,
                    true, false);
    if (h.address.width > 0)
        canvas.drawText(address, h.address, addressFont, mutedColor, kAlignLeft, true, true, false);

    // Address lines.
    float y = h.linesTop;
    // y is passed by reference and each line that is drawn pushes the next one down.
    drawAddressLine(h.linesLeft, y, h.linesRight, grey, t, textColor, mutedColor, u"To", m.to);
    drawAddressLine(h.linesLeft, y, h.linesRight, grey, t, textColor, mutedColor, u"Cc", m.cc);
    if (drafts) drawAddressLine(h.linesLeft, y, h.linesRight, grey, t, textColor, mutedColor, u"Bcc", m.bcc);
    if (showReplyTo)
        drawAddressLine(h.linesLeft, y, h.linesRight, grey, t, textColor, mutedColor, u"Reply-To", m.replyTo);

    // Reply row, or the draft button.
    if (!drafts) {
        // The layout gives one box 108 wide; the three buttons split it at 0, 36 and 72.
        const Rect& row = h.reply;
        iconButton("reply", {row.x, row.y, 36, 36}, ReaderHot::reply, textColor, u"Reply (R)", false, {});
        iconButton("replyAll", {row.x + 36, row.y, 36, 36}, ReaderHot::replyAll, textColor, u"Reply all (A)",
                   false, {});
        iconButton("forward", {row.x + 72, row.y, 36, 36}, ReaderHot::forward, textColor, u"Forward (F)",
                   false, {});
    } else {
        const Rect& box = h.reply;
        bool hover = box.contains(mouseX, mouseY);
        canvas.fillRound(box, t.smallRadius,
                         hover ? mix(t[Role::accent], t[Role::accentDark], 0.5f) : t[Role::accent]);
        canvas.drawIcon("pen", box.x + 12, box.y + 8, 16, t[Role::onAccent], 2, false);
        canvas.drawText(u"Edit draft", {box.x + 34, box.y, box.width - 40, 32}, draftFont, t[Role::onAccent],
                        kAlignLeft, true, true, false);
        addHot(box, ReaderHot::editDraft).tooltip = u"Continue writing (Enter)";
    }

    // The scrolled area below the header.
    const float H = h.height;
    Rect vp{A.x, H, A.width, A.height - H};
    r.viewport = vp;
    // Everything from here on is cut to the viewport. The matching popClip is the last statement,
    // so a return added in between would have to pop the clip first.
    canvas.pushClip(vp);
    // The sheet reaches 20 past the left and the bottom, where the clip hides its corners, and
    // stops 10 short of the right edge, so just the top right corner looks rounded. The body width
    // below gives up the same 10.
    if (grey)
        canvas.fillRound({A.x - 20, H, A.width + 10, A.height - H + 20}, 14, t[Role::background]);
    else
        canvas.line(A.x, H - 0.5f, R, H - 0.5f, t[Role::line], 1);

    // A plain-text view is built with a theme's colours, so another theme needs a new one. This
    // comes before the geometry, which must be measured on the view that is going to be drawn.
    if (r.viewFromText && r.viewTheme != t.id) buildHtml(r, false);

    // Body geometry.
    const float BX = vp.x + 22;
    // 22 on either side, and no wider than 1100 so that lines stay readable: a viewport of 800
    // gives 756, or 746 in the grey theme.
    const float BW = std::min(1100.0f, vp.width - 44 - (grey ? 10 : 0));
    // The view may be absent, hold no document or belong to another message; then the text from
    // fallbackText is drawn in its place.
    const bool usable = r.view && r.viewUid == m.uid && r.view->doc;
    const bool realHtml = usable && !r.viewFromText;
    const float P = realHtml ? 22 : 26;
    const float IW = BW - 2 * P;
    FontSpec readingFont = bodyFont(t.id == "light" ? 16.5f : 15, 400);
    readingFont.family = t.readingFont;
    std::u16string fallback;
    float BH;
    if (usable) {
        // Layout is repeated only when the width changed by more than half a unit; otherwise the
        // kept height serves. ReaderState::clear sets layoutWidth to 0, which forces a layout for
        // the next message.
        if (std::fabs(r.layoutWidth - IW) > 0.5f) {
            r.layoutWidth = IW;
            r.bodyHeight = r.view->layout(IW);
        }
        BH = r.bodyHeight;
    } else {
        fallback = fallbackText(m);
        BH = canvas.measureWrapped(fallback, readingFont, IW);
    }
    // The attachments take the rows their chips are laid out in, so the last ones can always be reached.
    ChipLayout chips = layoutChips(canvas, headFont(12, 400, false), m.attachments, BX + P, BX + BW - 20);
    // Chip rows are 38 apart and start 18 below the body. Two rows give 104, and the lower one
    // ends at 86, as a chip is 30 high.
    const float AH = m.attachments.empty() ? 0 : chips.rows * 38.0f + 28;
    // The last argument true asks just for the card's height, needed before anything can be
    // placed; the call with false further down draws it. The 14 is the gap below the card, added
    // only when there is one.
    float C = owner->drawInviteCard(*this, {BX, 0, BW, 0}, r, true);
    if (C > 0) C += 14;
    // The bar's height of 40 and a gap of 8; 0 when no pictures are held back.
    const float G = usable && r.view->remoteCount > 0 && !r.view->allowRemote ? 48 : 0;

    // Scrolling.
    r.contentHeight = G + C + (2 * P + BH + AH) + 40;
    const float M = std::max(0.0f, r.contentHeight - vp.height);
    // The scroll is corrected on every paint that shows a message, as a wider window or new
    // content can shorten the body. With 1500 of content in a viewport of 600, M is 900 and a
    // scroll of 950 becomes 900.
    r.scroll = r.scroll < 0 ? 0 : std::min(r.scroll, M);
    y = vp.y + 20 - r.scroll;

    if (C > 0) {
        owner->drawInviteCard(*this, {BX, y, BW, C - 14}, r, false);
        y += C;
    }
    if (G > 0) {
        Rect bar{BX, y, BW, 40};
        canvas.fillRound(bar, t.smallRadius, alpha(t[Role::warning], 0.12f));
        canvas.strokeRound(bar, t.smallRadius, alpha(t[Role::warning], 0.45f), 1);
        canvas.drawIcon("image", BX + 12, y + 11, 18, t[Role::warning], 2, false);
        int n = r.view->remoteCount;
        std::u16string text =
            toWide(std::to_string(n)) + (n == 1 ? u" remote image" : u" remote images") + u" not loaded";
        canvas.drawText(text, {BX + 40, y, BW - 200, 40}, bodyFont(13.5f, 500), t[Role::text], kAlignLeft,
                        true, true, false);
        Rect button{BX + BW - 132, y + 6, 124, 28};
        canvas.fillRound(button, t.smallRadius, t[Role::accent]);
        canvas.drawText(u"Load images", button, bodyFont(13, 600), t[Role::onAccent], kAlignCentre, true,
                        true, false);
        Rect hot = within(button, vp);
        // A button scrolled wholly out of the viewport gets no region.
        if (hot.width > 0) addHot(hot, ReaderHot::loadImages);
        y += 48;
    }

    // Body panel.
    Rect panel{BX, y, BW, 2 * P + BH + AH};
    // A message's own HTML gets a white panel whatever the theme; plain text takes the theme's
    // panel colour.
    canvas.fillRound(panel, t.radius + 2, realHtml ? Color{1, 1, 1, 1} : t[Role::panel]);
    canvas.strokeRound(panel, t.radius + 2, t[Role::panelBorder], 1);
    if (t.id == "dark" || t.id == "classic") {
        // Filling the whole rounded panel through a clip 3 high gives a coloured strip that
        // follows the rounded corners, which a plain rectangle would not.
        canvas.pushClip({BX, y, BW, 3});
        canvas.fillRound(panel, t.radius + 2, o.accent);
        canvas.popClip();
    } else if (t.id == "light") {
        canvas.fillRect({BX, y, BW, 3}, t[Role::accent]);
    }

    const float Ox = BX + P;
    const float Oy = y + P;
    if (usable) {
        // readerMenu subtracts this origin from the pointer's position to ask the view for a link,
        // so it has to be the very point the view is drawn at.
        r.bodyOrigin[0] = Ox;
        r.bodyOrigin[1] = Oy;
        // The same visible part limits both the drawing and the clickable region; with the body
        // scrolled out of sight there is neither.
        Rect clip = within({Ox, Oy, IW, BH}, vp);
        if (clip.width > 0) {
            r.view->draw(Ox, Oy, clip);
            addHot(clip, kHotHtmlBody);
        }
    } else {
        // No body region is registered for this text, so readerMenu opens nothing over it.
        canvas.drawText(fallback, {Ox, Oy, IW, BH + 4}, readingFont, t[Role::text], kAlignLeft, false, false,
                        true);
    }

    // Attachments.
    if (!m.attachments.empty()) {
        // Fixed dark tones on the white panel of an HTML message, where colours of a dark theme
        // could be hard to read.
        Color nameColor = realHtml ? Color{0x1f / 255.0f, 0x1f / 255.0f, 0x1f / 255.0f, 1} : o.accent;
        Color sizeColor = realHtml ? Color{0x6b / 255.0f, 0x6f / 255.0f, 0x74 / 255.0f, 1} : t[Role::muted];
        Color sepColor = realHtml ? Color{0xe3 / 255.0f, 0xe3 / 255.0f, 0xe3 / 255.0f, 1} : t[Role::line];
        canvas.line(Ox, Oy + BH + 9, BX + BW - P, Oy + BH + 9, sepColor, 1);
        const FontSpec chipFont = headFont(12, 400, false);
        const float top = Oy + BH + 18;
        // Chip i belongs to attachment i. That index goes into the region, and readerClick passes
        // it to attachmentMenu, so the order must not differ.
        for (size_t i = 0; i < chips.chips.size(); ++i) {
            const Chip& chip = chips.chips[i];
            const Attachment& a = m.attachments[i];
            Rect box{chip.x, top + chip.row * 38.0f, chip.width, 30};
            // A chip's box can lie partly under the header, so the pointer must be inside the
            // viewport as well.
            if (box.contains(mouseX, mouseY) && vp.contains(mouseX, mouseY))
                canvas.fillRound(box, t.smallRadius, alpha(o.accent, 0.1f));
            canvas.strokeRound(box, t.smallRadius, alpha(o.accent, 0.6f), 1);
            canvas.drawIcon(a.contentType.rfind("image/", 0) == 0 ? "image" : "clip", box.x + 9, box.y + 7,
                            16, o.accent, 2, false);
            canvas.drawText(chip.name, {box.x + 32, box.y, chip.width - 40 - chip.sizeWidth, 30}, chipFont,
                            nameColor, kAlignLeft, true, true, false);
            canvas.drawText(chip.size,
                            {box.x + chip.width - chip.sizeWidth - 10, box.y, chip.sizeWidth + 4, 30},
                            chipFont, sizeColor, kAlignLeft, true, true, false);
            Rect visible = within(box, vp);
            // A chip out of sight is skipped for clicks only after it has been drawn, so the loop
            // must go on to the next.
            if (visible.width <= 0) continue;
            HotRect& hot = addHot(visible, ReaderHot::attachment);
            hot.index = static_cast<int>(i);
            hot.tooltip = u"Open or save " + chip.name;
        }
    }

    // Scroll thumb.
    if (M > 0) {
        // The thumb takes the visible share of the track, but at least 30. A viewport of 600 over
        // 1500 of content gives 240; scrolled 450 of 900 it starts 180 below the top.
        float TH = std::max(30.0f, vp.height * vp.height / r.contentHeight);
        float top = r.scroll / M * (vp.height - TH) + vp.y;
        canvas.fillRound({R - 8, top, 5, TH}, 2.5f, alpha(t[Role::muted], dragMode == 4 ? 0.7f : 0.35f));
        // The region is 12 wide against the 5 that are drawn, which makes the thumb easier to
        // grab.
        addHot({R - 12, top, 12, TH}, kHotScrollThumb);
    }

    // Where the link under the pointer goes, before it is opened, as a browser shows it: at the foot of
    // the view on the left, or on the right when the pointer is there.
    if (!r.hoverLink.empty() && vp.contains(mouseX, mouseY)) {
        const std::u16string target = toWide(shownLinkTarget(r.hoverLink));
        const FontSpec font = bodyFont(12, 500);
        // The text with 8 on either side, up to 70% of the viewport; a longer target is cut, and
        // the cap itself does not fall below 40.
        const float w = std::min(canvas.measureText(target, font) + 16, std::max(vp.width * 0.7f, 40.0f));
        Rect bubble{vp.x + 4, vp.y + vp.height - 30, w, 26};
        // Moves the bubble aside so that it does not cover the link being pointed at.
        if (bubble.contains(mouseX, mouseY)) bubble.x = vp.x + vp.width - w - 4;
        canvas.fillRound(bubble, t.smallRadius, t[Role::panel]);
        canvas.strokeRound(bubble, t.smallRadius, t[Role::panelBorder], 1);
        canvas.drawText(target, {bubble.x + 8, bubble.y, w - 16, 26}, font, t[Role::text], kAlignLeft, true,
                        true, false);
    }
    canvas.popClip();
}

}  // namespace kivo
