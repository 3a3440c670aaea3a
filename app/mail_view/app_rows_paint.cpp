// The message list's lower part: the column headers, the server-search banner, the progress bar, the
// visible rows with their marks, the empty list's message and the scroll bar.

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/mail_view/mail_view_texts.h"
#include "ui/color_blend.h"
#include "ui/dates.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// The part of `b` inside `clip` (top and bottom only); false when nothing of it is.
bool trimTo(Rect& b, const Rect& clip) {
    // With a clip from y 200, a row at 180 that is 46 high becomes y 200, height 26. A rectangle
    // that merely touches the clip's edge counts as outside and is left unchanged.
    const float top = std::max(b.y, clip.y), bottom = std::min(b.y + b.height, clip.y + clip.height);
    if (bottom <= top) return false;
    b.y = top;
    b.height = bottom - top;
    return true;
}

}  // namespace

// The first state that holds wins: an error hides everything else, and a running sync or search
// comes before any verdict about matches, so "no messages match" is not shown while an answer is
// still awaited.
std::u16string App::emptyListText() const {
    if (!syncError.empty()) return toWide(syncError);
    if (syncing) return u"Loading\u2026";
    if (serverSearching) return u"Searching\u2026";
    if (serverResults) return u"No messages on the server match \"" + serverQuery + u"\"";
    if (!listFilter.empty())
        return u"No cached messages match \"" + listFilter + u"\" \u2014 press Enter to search the server";
    return u"Nothing here";
}

std::u16string App::searchBannerText() const {
    if (serverSearching) return u"Searching the server for \u201c" + serverQuery + u"\u201d\u2026";
    if (!serverResults) return u"Showing cached mail.  Search the whole folder on the server";
    const int64_t shown = static_cast<int64_t>(rows.size());
    // With 340 matches and 200 rows loaded the banner reads "340 matches on the server for …",
    // followed by "(newest 200 shown)". For a total of 0 the suffix is empty, as the row count
    // cannot be below 0.
    const std::u16string suffix =
        shown < serverTotal ? u" (newest " + toWide(std::to_string(shown)) + u" shown)" : std::u16string();
    if (serverTotal == 0) return u"Nothing on the server matches \u201c" + serverQuery + u"\u201d" + suffix;
    return toWide(std::to_string(serverTotal)) + (serverTotal == 1 ? u" match" : u" matches") +
           u" on the server for \u201c" + serverQuery + u"\u201d" + suffix;
}

// Works downwards with listTop as the running edge: 30 for the headers, then 40 more if the banner
// shows. What remains is the list area L, to which rows, empty message and scroll bar are clipped.
// Painting also registers the clickable areas and corrects listScroll, so both match what was last
// drawn.
void App::drawListRows(Rect r, float headerY) {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    const bool pane = paneOn();
    const float x = r.x, w = r.width, h = r.height;
    const std::string role = folderRole(curAccount, curFolder);
    // In these folders the recipients are shown in place of the sender; the same flag picks the
    // header's words and the names in the rows, which keeps them in step.
    const bool showTo = role == "sent" || role == "drafts";
    const float rowH = pane ? 70 : 46;
    // 22% of the width within limits: a list 1000 wide gives 220, one of 600 gives 170 rather than
    // 132, and one of 1400 gives 280 rather than 308.
    const float colW = std::clamp(0.22f * w, 170.0f, 280.0f);

    // Column headers; in the grey theme the list is a card with rounded top corners.
    if (grey) {
        canvas.pushClip({x, headerY, w, h - headerY});
        // The shape reaches 20 past the right and bottom edges, where the clip cuts it off, so the
        // radius of 14 shows at the top left corner only.
        canvas.fillRound({x, headerY, w + 20, h - headerY + 20}, 14, t[Role::listBackground]);
        canvas.popClip();
        canvas.pushClip({x, headerY, w, 30});
        // Drawn 50 high but clipped to 30, which gives the header a straight lower edge.
        canvas.fillRound({x, headerY, w + 20, 50}, 14, t[Role::listHeader]);
        canvas.popClip();
    } else {
        canvas.fillRect({x, headerY, w, 30}, t[Role::listHeader]);
    }
    const FontSpec headerFont = headFont(10.5f, 700, true);
    if (pane) {
        canvas.drawText(showTo ? u"To / Subject" : u"From / Subject", {x + 52, headerY, 200, 30}, headerFont,
                        t[Role::listHeaderText], kAlignLeft, true, true, false);
    } else {
        canvas.drawText(showTo ? u"To" : u"From", {x + 52, headerY, colW, 30}, headerFont,
                        t[Role::listHeaderText], kAlignLeft, true, true, false);
        canvas.drawText(u"Subject", {x + 52 + colW + 16, headerY, 200, 30}, headerFont,
                        t[Role::listHeaderText], kAlignLeft, true, true, false);
    }
    canvas.drawText(u"Date", {x + w - 116, headerY, 100, 30}, headerFont, t[Role::listHeaderText],
                    kAlignRight, true, true, false);
    float listTop = headerY + 30;

    // The banner that offers (or reports) a search of the whole folder on the server.
    if (!listFilter.empty() || serverResults || serverSearching) {
        const Rect banner{x, listTop, w, 40};
        canvas.fillRect(banner, t[Role::accentSoft]);
        canvas.line(x, listTop + 39.5f, x + w, listTop + 39.5f, t[Role::line], 1);
        canvas.drawIcon("search", x + 18, listTop + 12, 16, t[Role::accent], 2, false);
        canvas.drawText(shownPart(searchBannerText()), {x + 44, listTop, w - 140, 40}, bodyFont(13, 600),
                        t[Role::text], kAlignLeft, true, true, false);
        const bool searched = serverResults || serverSearching;
        // Before a server search the whole banner starts one. Afterwards only the pill reacts, and
        // it clears the search instead.
        if (!searched) addHot(banner, kHotServerSearch).tooltip = u"Search on the server (Enter)";
        const Rect pill{x + w - 84, listTop + 6, 72, 28};
        if (pill.contains(mouseX, mouseY)) canvas.fillRound(pill, t.smallRadius, t[Role::hover]);
        canvas.drawText(searched ? u"Clear" : u"Enter \u21b5", pill, headFont(11, 700, false),
                        t[Role::accent], kAlignCentre, true, false, false);
        if (searched)
            addHot(pill, kHotClearSearch).tooltip = u"Back to the folder (Esc)";
        else
            addHot(pill, kHotServerSearch).tooltip = u"Search on the server";
        listTop += 40;
    }

    // A sign of activity, not a measure: the length stays at 35% of the width, and the bar takes
    // no height from the list.
    if (syncing) canvas.fillRect({x, listTop, 0.35f * w, 2}, t[Role::accent]);

    const Rect L{x, listTop, w, h - listTop};
    canvas.pushClip(L);
    const int rowCount = static_cast<int>(rows.size());
    // 100 rows of 46 in an area 600 high can scroll by 4600 - 600 = 4000; a list that fits gives
    // 0, which also leaves out the scroll bar.
    const float maxScroll = std::max(0.0f, rowCount * rowH - L.height);
    if (!(listScroll >= 0)) listScroll = 0;  // negative, or not a number
    // Stored back, so that a list that became shorter, or a window that grew, does not stay
    // scrolled past its end.
    listScroll = std::min(listScroll, maxScroll);
    const float offset = listScroll;

    const FontSpec dateFont = headFont(11.5f, 400, false);
    const FontSpec nameRead = bodyFont(pane ? 15 : 14.5f, 400), nameUnread = bodyFont(pane ? 15 : 14.5f, 700);
    const FontSpec subjectRead = bodyFont(pane ? 14 : 14.5f, 400),
                   subjectUnread = bodyFont(pane ? 14 : 14.5f, 600);
    // Starts at the first row in view and stops below the area, so the work depends on the visible
    // rows, not on the folder's size. At offset 100 with rows of 46 it starts at row 2, placed 8
    // above the area's top. The cut toward zero needs the offset to be at least 0, as ensured
    // above.
    for (int i = static_cast<int>(offset / rowH); i < rowCount; ++i) {
        const float rowY = i * rowH + listTop - offset;
        if (rowY > L.y + L.height) break;
        const MsgHead& m = rows[i];
        const Rect R{x, rowY, w, rowH};
        const bool current = m.uid == curUid, ticked = tickedUids.count(m.uid) > 0;
        bool hover = R.contains(mouseX, mouseY);
        // A row also counts as hovered when the hovered area is a message row with its uid, even
        // if the pointer is outside R. The index is checked against both ends of hots before it is
        // used.
        if (!hover && hovered >= 0 && hovered < static_cast<int>(hots.size()))
            hover = hots[hovered].kind == kHotMessageRow && hots[hovered].uid == m.uid;
        // The order decides when several states apply: a ticked row that is also the current one
        // gets the ticked fill, and the accent bar below still marks it as current.
        const Color fill = ticked    ? t[Role::ticked]
                           : current ? t[Role::selected]
                           : hover   ? t[Role::hover]
                           : m.seen  ? t[Role::rowRead]
                                     : t[Role::rowUnread];
        // Outside the grey theme an opaque read or unread colour is not painted; the list
        // background that drawMailList laid down stays visible.
        if (grey || fill.a < 1 || ticked || current || hover) canvas.fillRect(R, fill);
        canvas.line(x, rowY + rowH - 0.5f, x + w, rowY + rowH - 0.5f, t[Role::line], 1);
        if (current) canvas.fillRect({x, rowY, 3, rowH}, t[Role::accent]);
        checkBox({x + 18, rowY + 15, 16, 16}, ticked, false, t[Role::muted], t[Role::accent]);

        const std::u16string names = rowNames(m, showTo);
        const std::u16string subject = m.subject.empty() ? u"(no subject)" : shownPart(toWide(m.subject));
        const std::u16string date = shortDate(m.date);
        const float dw = canvas.measureText(date, dateFont) + 4;
        // Room for exactly the three marks tested below; a fourth needs larger arrays.
        const char* marks[3];
        Color markColours[3];
        int markCount = 0;
        // The colour is stored first because the second assignment moves markCount on. The marks
        // are later placed from right to left, so the star is the rightmost.
        if (m.flagged) markColours[markCount] = t[Role::warning], marks[markCount++] = "star";
        if (m.attach) markColours[markCount] = t[Role::muted], marks[markCount++] = "clip";
        if (m.answered) markColours[markCount] = t[Role::muted], marks[markCount++] = "reply";
        const float marksW = 22.0f * markCount;
        const bool unread = !m.seen;
        float markX, markY;
        if (!pane) {
            const float cy = rowY + (rowH - 26) / 2;
            if (unread) canvas.fillCircle(x + 55, rowY + rowH / 2, 3.5f, t[Role::accent]);
            // The names start at 66 whether or not there is a dot at 55, so they line up, and they
            // end at 52 + colW, 16 before the subject.
            canvas.drawText(names, {x + 66, cy, colW - 14, 26}, unread ? nameUnread : nameRead, t[Role::text],
                            kAlignLeft, true, true, false);
            canvas.drawText(date, {x + w - 16 - dw, cy, dw, 26}, dateFont,
                            unread ? t[Role::dim] : t[Role::muted], kAlignRight, true, false, false);
            const float sx = x + 52 + colW + 16;
            // Stops short of the date and the marks: at x 0 and w 1000, with a date 40 wide and
            // two marks, the subject ends at 884, while the marks stand at 914 and 892.
            canvas.drawText(subject, {sx, cy, x + w - 16 - dw - 16 - marksW - sx, 26},
                            unread ? subjectUnread : subjectRead, unread ? t[Role::text] : t[Role::dim],
                            kAlignLeft, true, true, false);
            markX = x + w - 16 - dw - 12 - 18;
            markY = rowY + (rowH - 17) / 2;
        } else {
            // Here a read row's name moves left into the place of the missing dot.
            const float start = unread ? x + 66 : x + 52;
            if (unread) canvas.fillCircle(x + 55, rowY + 23, 3.5f, t[Role::accent]);
            canvas.drawText(names, {start, rowY + 10, x + w - 16 - dw - 10 - start, 26},
                            unread ? nameUnread : nameRead, t[Role::text], kAlignLeft, true, true, false);
            canvas.drawText(date, {x + w - 16 - dw, rowY + 10, dw, 26}, dateFont, t[Role::muted], kAlignRight,
                            true, false, false);
            // The date is on the line above, so only the marks shorten the subject here.
            canvas.drawText(subject, {x + 52, rowY + 36, w - 52 - 16 - marksW - 6, 24},
                            unread ? subjectUnread : subjectRead, unread ? t[Role::dim] : t[Role::muted],
                            kAlignLeft, true, true, false);
            markX = x + w - 34;
            markY = rowY + 39;
        }
        // Each further mark goes 22 to the left, 17 for the icon and 5 for the gap. The last
        // argument is true for the star alone, since a flagged message has it at index 0.
        for (int k = 0; k < markCount; ++k)
            canvas.drawIcon(marks[k], markX - 22.0f * k, markY, 17, markColours[k], 2, k == 0 && m.flagged);

        // Only the visible part of a row is clickable: a row half scrolled away never lies over the banner.
        Rect rowHot = R, tickHot{x + 8, rowY + 5, 36, 36};
        if (trimTo(rowHot, L)) {
            HotRect& row = addHot(rowHot, kHotMessageRow);
            row.uid = m.uid;
            row.index = i;
        }
        // The area reaches 10 beyond the drawn box on each side. It is trimmed apart from the row,
        // as it can be out of view alone: with 44 of a row scrolled away, the row keeps a strip
        // but the tick area, which ends at 41, gets no entry.
        if (trimTo(tickHot, L)) {
            HotRect& tick = addHot(tickHot, kHotRowTick);
            tick.uid = m.uid;
            tick.index = i;
        }
    }

    if (rowCount == 0) {
        const Color muted = t[Role::muted];
        canvas.drawIcon(listFilter.empty() ? "inbox" : "search", x + w / 2 - 14, listTop + 60, 28, muted, 2,
                        false);
        // emptyListText puts syncError first, so the danger colour appears exactly when the text
        // is the error.
        canvas.drawText(shownPart(emptyListText()), {x + 20, listTop + 100, w - 40, 60}, bodyFont(14, 400),
                        syncError.empty() ? muted : t[Role::danger], kAlignCentre, false, false, true);
    }

    if (maxScroll > 0) {
        // The thumb's share of the area equals the visible share of the rows: 600 of 4600 gives
        // about 78, and very long lists stop at 30 so that it can still be grabbed.
        const float th = std::max(30.0f, L.height * L.height / (rowCount * rowH));
        // Scrolling maps onto the way left to the thumb, L.height - th, so it touches the bottom
        // exactly at maxScroll. The test above keeps this from dividing by 0.
        const float ty = offset / maxScroll * (L.height - th) + L.y;
        canvas.fillRound({x + w - 8, ty, 5, th}, 2.5f,
                         withOpacity(t[Role::muted], dragMode == 3 ? 0.7f : 0.35f));
        // Wider than the 5 that are drawn, and flush with the list's right edge, so the thin thumb
        // is easier to catch.
        addHot({x + w - 12, ty, 12, th}, kHotListThumb);
    }
    canvas.popClip();
}

}  // namespace kivo
