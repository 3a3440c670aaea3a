// The view rail at the foot of the left column: mail, calendar, address book, tasks, notes and lock.

#include <algorithm>

#include "app/app.h"

namespace kivo {

namespace {

// The rail's pitch and its buttons' width, from the width it is given.
float railStep(float width) {
    return std::min((width + 12) / 6, 40.0f);
}
float railButton(float width) {
    return std::min((width + 12) / 6, 36.0f);
}

}  // namespace

float App::railEnd(float x, float width) {
    return x - 6 + 5 * railStep(width) + railButton(width);
}

void App::drawRail(float x, float y, float width, int activeView) {
    const Theme& t = theme();
    const float step = railStep(width), size = railButton(width);
    struct Button {
        const char* icon;
        int kind;
        const char16_t* tooltip;
        int view;  // the view it stands for (0 mail, 1 notes, 2 calendar, 3 tasks), -1 none
        const char16_t* back;
    };
    static constexpr Button buttons[] = {
        {"inbox", kHotRailMail, u"Mail", 0, nullptr},
        {"calendar", kHotRailCalendar, u"Calendar (Shift+C)", 2, u"Back to mail (Shift+C)"},
        {"book", kHotRailBook, u"Address book (Ctrl+B)", -1, nullptr},
        {"tasks", kHotRailTasks, u"Tasks (Shift+T)", 3, u"Back to mail (Shift+T)"},
        {"note", kHotRailNotes, u"Notes (Shift+N)", 1, u"Back to mail (Shift+N)"},
        {"lock", kHotRailLock, u"Lock (Ctrl+L)", -1, nullptr},
    };
    float bx = x - 6;
    for (const Button& b : buttons) {
        const bool active = b.view == activeView;
        iconButton(b.icon, {bx, y + 10, size, 36}, b.kind, t[Role::sidebarMuted],
                   active && b.back ? b.back : b.tooltip, active, t[Role::accent]);
        bx += step;
    }
}

}  // namespace kivo
