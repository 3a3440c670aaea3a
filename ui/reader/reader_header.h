#pragma once
// Where the parts of a reader's header go. Wide enough, the header keeps its usual rows: the subject with
// its tags beside the toolbar, the sender with the date at the right, the address lines beside the reply
// buttons. Where a part would run into another, it moves down to a row of its own instead: the toolbar
// above the subject (in as many rows as it needs), the tags below the subject, the date below the sender's
// name, the reply buttons below the address lines. Nothing is drawn over anything else at any width.

#include <vector>

#include "ui/canvas.h"

namespace kivo {

// What the header holds, measured in the fonts it is drawn in.
struct HeaderMeasures {
    float left = 0;   // where the content starts (after the back button, when shown)
    float right = 0;  // where it ends
    int tools = 0;    // toolbar buttons, 36 wide each
    float subject = 0;
    std::vector<float> tags;  // each tag's width (its text and its padding)
    float name = 0;           // the sender's name (or address) and its 2 of slack
    float address = 0;        // the sender's address beside the name; 0 when it is not shown there
    float date = 0;           // the date and its 4 of slack
    int addressLines = 0;     // the To, Cc, Bcc and Reply-To lines that are drawn (20 high each)
    float draftButton = 0;    // the "Edit draft" button's width; 0 when the reply buttons are shown
    float inset = 0;          // the header is at least this tall
};

struct HeaderLayout {
    std::vector<Rect> tools;
    Rect subject;
    std::vector<Rect> tags;
    Rect avatar;
    Rect name;
    Rect address;  // zero width when there is no room for it
    Rect date;
    bool dateBelowName = false;  // the date starts the line below the name, left-aligned
    float linesTop = 0;          // where the first address line goes
    float linesLeft = 0;
    float linesRight = 0;  // how far the address lines may reach
    Rect reply;            // the three reply buttons, or the "Edit draft" button
    float height = 0;      // the header's height, below which the body scrolls
};

HeaderLayout layoutReaderHeader(const HeaderMeasures& m);

}  // namespace kivo
