#include "ui/reader/reader_header.h"

#include <algorithm>

namespace kivo {

namespace {

constexpr float kButton = 36;
// The least room the subject keeps beside the toolbar, and beside its tags, before they move below it (a
// subject that needs less keeps them beside it; beside the tags it also keeps most of its row).
constexpr float kSubjectRoom = 160;
// The least room the address lines keep beside the reply buttons before the buttons move below them.
constexpr float kLinesRoom = 150;
// The reply buttons: three boxes from 102 left of the content's end to 6 past it.
constexpr float kReplyLeft = 102;
constexpr float kReplyWidth = 3 * kButton;
// An address with less room than this is left out rather than shown as a lone ellipsis.
constexpr float kLeastAddress = 24;

}  // namespace

HeaderLayout layoutReaderHeader(const HeaderMeasures& m) {
    HeaderLayout h;
    const float X = m.left, right = m.right;
    const float width = std::max(0.0f, right - X);

    // The toolbar, at the right of the first row when the subject keeps its room beside it; else in rows
    // of its own (right-aligned) above the subject.
    const float toolWidth = m.tools * kButton;
    const float besideTools = width - toolWidth - 12;
    float subjectTop = 13;
    float subjectRoom = besideTools;
    if (besideTools >= std::min(m.subject + 2, kSubjectRoom)) {
        for (int i = 0; i < m.tools; ++i)
            h.tools.push_back({right - toolWidth + i * kButton, 13, kButton, kButton});
    } else {
        const int perRow = std::max(1, static_cast<int>(width / kButton));
        for (int i = 0; i < m.tools; ++i) {
            const int row = i / perRow;
            const int inRow = std::min(perRow, m.tools - row * perRow);
            h.tools.push_back({right - (inRow - i % perRow) * kButton, 13 + row * kButton, kButton, kButton});
        }
        subjectTop = 13 + static_cast<float>((m.tools + perRow - 1) / perRow) * kButton;
        subjectRoom = width;
    }

    // The subject with its tags after it on its row when the subject fits there whole, or keeps most of
    // the row; else the subject takes the row and the tags wrap on rows below it.
    float tagsWidth = 0;
    for (float t : m.tags) tagsWidth += t + 8;
    const float besideTags = subjectRoom - tagsWidth;
    float below;
    if (m.tags.empty() || besideTags >= m.subject + 2 ||
        besideTags >= std::max(kSubjectRoom, subjectRoom * 0.6f)) {
        const float S = std::max(0.0f, subjectRoom - tagsWidth);
        h.subject = {X, subjectTop, S, 36};
        float x = X + std::min(m.subject + 14, S);
        for (float t : m.tags) {
            h.tags.push_back({x, subjectTop + 6, t, 24});
            x += t + 8;
        }
        below = subjectTop + 36;
    } else {
        h.subject = {X, subjectTop, subjectRoom, 36};
        float x = X, y = subjectTop + 36;
        for (float t : m.tags) {
            const float w = std::min(t, width);
            if (x > X && x + w > right) {
                x = X;
                y += 30;
            }
            h.tags.push_back({x, y, w, 24});
            x += w + 8;
        }
        below = y + 24;
    }

    // The sender: the avatar, the name, the address after it and the date at the right; the date starts
    // the next line when it would meet the name.
    const float top = std::max(55.0f, below + 6);
    h.avatar = {X, top + 2, 42, 42};
    const float nameX = X + 56;
    const float nameRoom = std::max(0.0f, right - nameX);
    float N = std::min(width * 0.5f, m.name);
    float addressRight;
    h.dateBelowName = nameX + N + 16 > right - m.date;
    if (!h.dateBelowName) {
        h.date = {right - m.date, top, m.date, 22};
        addressRight = right - m.date - 16;
    } else {
        N = std::min(m.name, nameRoom);
        h.date = {nameX, top + 22, std::min(m.date, nameRoom), 22};
        addressRight = right;
    }
    h.name = {nameX, top, N, 22};
    if (m.address > 0) {
        const float ax = nameX + N + 8;
        const float aw = addressRight - ax;
        if (aw >= kLeastAddress) h.address = {ax, top, aw, 22};
    }

    // The address lines, and the reply buttons (or "Edit draft") at their right when the lines keep their
    // room there; else below them.
    h.linesTop = top + (h.dateBelowName ? 45 : 23);
    h.linesLeft = nameX;
    const float linesBottom = h.linesTop + 20 * static_cast<float>(m.addressLines);
    const bool draft = m.draftButton > 0;
    const float besideRight = right - std::max(130.0f, draft ? m.draftButton + 28 : 0.0f);
    const bool beside =
        besideRight - nameX >= kLinesRoom && (!h.dateBelowName || h.date.x + h.date.width <= besideRight);
    if (beside) {
        h.linesRight = besideRight;
        h.reply = draft ? Rect{right - m.draftButton, top + 28, m.draftButton, 32}
                        : Rect{right - kReplyLeft, top + 26, kReplyWidth, kButton};
        h.height = std::max(linesBottom + 10, top + 74);
    } else {
        h.linesRight = right;
        const float after = std::max(linesBottom, top + 44);
        h.reply = draft ? Rect{right - m.draftButton, after + 8, m.draftButton, 32}
                        : Rect{right - kReplyLeft, after + 6, kReplyWidth, kButton};
        h.height = h.reply.y + h.reply.height + 12;
    }
    h.height = std::max(h.height, m.inset);
    return h;
}

}  // namespace kivo
