#pragma once
// What a painted reader header got wrong, from the marks (texts and icons) the canvas recorded: a mark
// outside the reader's area, below the header, or lying over another one.

#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/wide_text.h"

namespace kivo::test {

// Two marks lie over each other (edges that touch do not count).
inline bool overlaps(const Rect& a, const Rect& b) {
    const float slack = 0.5f;
    return a.x + slack < b.x + b.width && b.x + slack < a.x + a.width && a.y + slack < b.y + b.height &&
           b.y + slack < a.y + a.height;
}

// The marks that reach into the area's columns above `headerBottom`.
inline std::vector<DrawnMark> headerMarks(const std::vector<DrawnMark>& marks, const Rect& area,
                                          float headerBottom) {
    std::vector<DrawnMark> out;
    for (const DrawnMark& m : marks)
        if (m.box.x + m.box.width > area.x && m.box.x < area.x + area.width && m.box.y < headerBottom)
            out.push_back(m);
    return out;
}

// One line per fault, empty when there is none.
inline std::vector<std::string> headerFaults(const std::vector<DrawnMark>& header, const Rect& area,
                                             float headerBottom) {
    std::vector<std::string> faults;
    const float slack = 0.5f;
    for (size_t i = 0; i < header.size(); ++i) {
        const Rect& b = header[i].box;
        const std::string what = '"' + toUtf8(header[i].text) + '"';
        if (b.x < area.x - slack || b.x + b.width > area.x + area.width + slack)
            faults.push_back(what + " leaves the reader's sides");
        if (b.y + b.height > headerBottom + slack) faults.push_back(what + " runs below the header");
        for (size_t j = i + 1; j < header.size(); ++j)
            if (overlaps(b, header[j].box))
                faults.push_back(what + " over \"" + toUtf8(header[j].text) + '"');
    }
    return faults;
}

}  // namespace kivo::test
