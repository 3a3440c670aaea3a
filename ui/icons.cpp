/*
 * Holds the pictograms as a constant table of path strings and looks a row up by name. A caller
 * hands findIcon a name with its length and gets a pointer into the table, whose stroke string
 * gives the outline and whose fill string, when not null, a solid part. The table is made of
 * literals alone, so it needs no set-up and the pointers stay good for the whole run. Including
 * the header matters: its extern declaration gives the const table external linkage.
 */
#include "ui/icons.h"

#include <cstring>

namespace kivo {

// The strings use SVG path syntax: capital letters take absolute coordinates, small ones offsets,
// and y grows downwards. "M12 5v14M5 12h14" is a line from (12,5) to (12,19) and one from (5,12)
// to (19,12). Further pairs after a move are lines, so "m6 9 6 6 6-6" goes (6,9), (12,15), (18,9).
// A full circle takes two half arcs, because an arc that ends where it starts draws nothing.
// Literals split over lines join without a gap, so a split between two numbers must keep its
// space.
const IconRow kIcons[kIconCount] = {
    {"inbox", "M3 13h5l2 3h4l2-3h5M5.5 5h13L21 13v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-5z", nullptr},
    {"send", "M21 3 10 14M21 3l-7 18-4-7-7-4z", nullptr},
    {"spam", "M8 3h8l5 5v8l-5 5H8l-5-5V8zM12 8v5M12 16.5v.5", nullptr},
    {"draft", "M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9zM14 3v6h6M8 13h8M8 17h5", nullptr},
    {"trash", "M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3", nullptr},
    {"folder", "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z", nullptr},
    {"chevron", "m6 9 6 6 6-6", nullptr},
    {"up", "m6 15 6-6 6 6", nullptr},
    {"left", "m15 6-6 6 6 6", nullptr},
    {"right", "m9 6 6 6-6 6", nullptr},
    {"search", "M4 11a7 7 0 1 0 14 0a7 7 0 1 0-14 0zM16 16l5 5", nullptr},
    {"x", "M18 6 6 18M6 6l12 12", nullptr},
    {"refresh", "M20 12a8 8 0 1 1-2.34-5.66M18 2.5v4h-4", nullptr},
    {"reply", "M9 14 4 9l5-5M4 9h10a6 6 0 0 1 6 6v3", nullptr},
    {"replyAll", "M11 14 6 9l5-5M7 14 2 9l5-5M6 9h8a6 6 0 0 1 6 6v3", nullptr},
    {"forward", "m15 14 5-5-5-5M20 9H10a6 6 0 0 0-6 6v3", nullptr},
    {"star",
     "M12.0 2.0 15.09 8.26 22.0 9.27 17.0 14.14 18.18 21.02 12.0 17.77 5.82 21.02 7.0 14.14 2.0 9.27 8.91 "
     "8.26 "
     "12.0 2.0z",
     nullptr},
    {"mail", "M3 7a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2zM3 7l9 6 9-6", nullptr},
    {"mailOpen", "M3 10v9a1 1 0 0 0 1 1h16a1 1 0 0 0 1-1v-9l-9-6zM3 10l9 6 9-6", nullptr},
    {"clip",
     "M21 11.5 12.5 20a5 5 0 0 1-7-7l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7l-8.5 8.5a1.7 1.7 0 0 1-2.4-2.4L15.5 7.5",
     nullptr},
    {"more",
     "M10.8 5.0a1.2 1.2 0 1 0 2.4 0a1.2 1.2 0 1 0 -2.4 0z M10.8 12.0a1.2 1.2 0 1 0 2.4 0a1.2 1.2 0 1 0 -2.4 "
     "0z "
     "M10.8 19.0a1.2 1.2 0 1 0 2.4 0a1.2 1.2 0 1 0 -2.4 0z",
     nullptr},
    {"back", "M19 12H5M11 6l-6 6 6 6", nullptr},
    {"menu", "M4 6h16M4 12h16M4 18h16", nullptr},
    {"settings",
     "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6zM12 5a7 7 0 1 0 0 14a7 7 0 1 0 0-14zM12 2v3M12 19v3M3.3 7l2.6 1.5"
     "M18.1 15.5l2.6 1.5M3.3 17l2.6-1.5M18.1 8.5l2.6-1.5",
     nullptr},
    {"lock",
     "M6 11h12a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-8a1 1 0 0 1 1-1zM8 11V7a4 4 0 0 1 8 0v4",
     nullptr},
    {"plus", "M12 5v14M5 12h14", nullptr},
    {"pen", "M16 3l5 5L8 21H3v-5zM13.5 5.5l5 5", nullptr},
    {"move",
     "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2zM9 13h6M13 10.5l2.5 2.5-2.5 "
     "2.5",
     nullptr},
    {"download", "M12 3v12M7 10l5 5 5-5M4 20h16", nullptr},
    {"check", "M20 6 9 17l-5-5", nullptr},
    {"image", "M3 5h18v14H3zM3 16l5-5 4 4 3-3 6 6M14 9a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0-3 0z", nullptr},
    {"edit", "M11 4H5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2v-6M18.5 2.5l3 3L12 15H9v-3z", nullptr},
    {"moon", "M20 14.5A8.5 8.5 0 1 1 9.5 4a7 7 0 0 0 10.5 10.5z", nullptr},
    {"contrast", "M3.0 12.0a9.0 9.0 0 1 0 18.0 0a9.0 9.0 0 1 0 -18.0 0z", "M12 3a9 9 0 0 1 0 18z"},
    {"sun",
     "M12 8a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2"
     "M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4",
     nullptr},
    {"paneOn", "M3 5h18v14H3zM13 5v14M15.5 9h3M15.5 12h3", nullptr},
    {"paneOff", "M3 5h18v14H3zM7 9h10M7 13h10M7 17h6", nullptr},
    {"filter", "M3 5h18l-7 8v6l-4 2v-8z", nullptr},
    {"sweep", "M14 3l-3 9M6 12h9l2 9H4zM8.5 16v5M12.5 16v5", nullptr},
    {"popout", "M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5", nullptr},
    {"save", "M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM7 3v5h8V3M7 21v-7h10v7", nullptr},
    {"book", "M4 19V5a2 2 0 0 1 2-2h14v14H6a2 2 0 0 0-2 2a2 2 0 0 0 2 2h14v-4M9 7h7", nullptr},
    {"upload", "M12 21V9M7 14l5-5 5 5M4 4h16", nullptr},
    {"user", "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM4 21a8 8 0 0 1 16 0", nullptr},
    {"userPlus", "M10 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM2 21a8 8 0 0 1 16 0M19 8v6M16 11h6", nullptr},
    {"copy", "M9 9h11v11H9zM5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1", nullptr},
    {"link",
     "M10 14a4.2 4.2 0 0 0 6 0l3-3a4.2 4.2 0 0 0-6-6l-1 1M14 10a4.2 4.2 0 0 0-6 0l-3 3a4.2 4.2 0 0 0 6 6l1-1",
     nullptr},
    {"eraser",
     "M7 21h13M5.5 13.5l8.5-8.5a2 2 0 0 1 2.8 0l2.7 2.7a2 2 0 0 1 0 2.8L11 19H8l-2.5-2.5a2 2 0 0 1 0-3z"
     "M9.5 9.5l5.5 5.5",
     nullptr},
    {"cloud", "M7 19a5 5 0 0 1-.5-10A6.5 6.5 0 0 1 19 9.5a4.5 4.5 0 0 1-1 9.5z", nullptr},
    {"note", "M5 3h14v12l-6 6H5zM13 21v-6h6M8 8h8M8 12h5", nullptr},
    {"calendar", "M4 5h16v16H4zM4 10h16M8 3v4M16 3v4", nullptr},
    {"clock", "M3 12a9 9 0 1 0 18 0a9 9 0 1 0-18 0zM12 7v5l3 2", nullptr},
    {"pin", "M12 22s-7-6.5-7-12a7 7 0 0 1 14 0c0 5.5-7 12-7 12zM12 7.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5z",
     nullptr},
    {"bell", "M6 16v-5a6 6 0 0 1 12 0v5l2 2H4zM10 21h4", nullptr},
    {"users",
     "M9 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM2 21a7 7 0 0 1 14 0M16 4.3a3.7 3.7 0 0 1 0 7.4M18.5 14.5A6 6 0 0 1 "
     "22 20",
     nullptr},
    {"tasks", "M4 6l1.5 1.5L8 5M4 12l1.5 1.5L8 11M4 18l1.5 1.5L8 17M11 6h9M11 12h9M11 18h9", nullptr},
    {"repeat", "M17 2l3 3-3 3M4 11V9a4 4 0 0 1 4-4h12M7 22l-3-3 3-3M20 13v2a4 4 0 0 1-4 4H4", nullptr},
};

// Returns the first match in table order, so a repeated name would hide the later row. kIconCount
// has to equal the number of rows: a short table would end in rows with a null name, which strlen
// can't take. Comparing lengths first keeps memcmp inside the row's name and lets `name` be a
// piece of a longer text without a closing zero: "reply" with length 5 passes over "replyAll",
// which has 8.
const IconRow* findIcon(const char* name, std::size_t length) {
    for (const IconRow& row : kIcons)
        if (std::strlen(row.name) == length && std::memcmp(row.name, name, length) == 0) return &row;
    // Reached for a name in other letter case too, and for an empty one, as no row's name is
    // empty.
    return nullptr;
}

}  // namespace kivo
