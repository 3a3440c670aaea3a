// The tasks view's left column: the Settings and "Mail" buttons with the title, New task, the six filters
// with the number of tasks each holds (counted from the list in memory on every paint), and the rail.

#include <array>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/task_state.h"
#include "ui/color_blend.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"
#include "views/view_header.h"

namespace kivo {

namespace {

// The filters' icons, To do to Done.
constexpr std::array<const char*, 6> kFilterIcons{"tasks", "clock", "calendar", "right", "draft", "check"};

}  // namespace

// Paints the column from top to bottom and registers the clickable areas as it goes. The head, the
// New task button, the filter rows and the rail share d and e, the left edge and width left by an
// 18 px margin on both sides. The filter rows are wider, with 10 px margins.
void App::drawTasksBar(Rect r) {
    // reloadTasks sets the two ticks equal even after a failed read, so painting reads the
    // database only once for a change of calendarTick.
    if (taskListTick != calendarTick) reloadTasks();
    const Theme& t = theme();
    const float x = r.x, w = r.width, h = r.height;
    const float d = x + 18, e = w - 36;
    const bool grey = t.id == "grey";
    canvas.fillRect(r, t[Role::sidebar]);
    if (!grey) canvas.line(x + w - 0.5f, r.y, x + w - 0.5f, r.y + h, t[Role::sidebarLine], 1);

    // The title gets what the two buttons leave free and is aligned to the right margin. A wider
    // "Mail" label therefore narrows the title's box instead of pushing it out of the column.
    const float right = viewHeader(*this, d, 20, kHotTasksBack, u"Back to mail (Shift+T)");
    canvas.drawText(u"Tasks", {right + 10, 20, d + e - right - 10, 32}, headFont(11, 700, true),
                    t[Role::accent], kAlignRight, true, true, false);

    const Rect button{d, 68, e, grey ? 44.0f : 38.0f};
    newItemButton(*this, button, u"New task", kHotNewTask, u"New task (N)");

    // The counts: one pass over the list.
    std::array<size_t, 6> counts{};
    // One moment serves the whole pass, so no two tasks are judged by different clocks.
    const int64_t now = calendarNow();
    for (const CalEvent& task : taskList) {
        const TaskFilter state = taskState(task, now);
        ++counts[size_t(state)];
        // An open task counts under its own state and again under To do: one overdue task adds 1
        // to both. A done task adds to Done alone.
        if (state != kTasksDone) ++counts[kTasksToDo];
    }

    const float top = button.y + button.height + 16;
    const FontSpec selectedFont = bodyFont(14, 600), plainFont = bodyFont(14, 500);
    const FontSpec badgeFont = headFont(10.5f, 700, false);
    // The value is row position, index into counts and icons, and filter number at once, so the
    // icon array has to stay in the enum's order.
    for (int value = kTasksToDo; value <= kTasksDone; ++value) {
        const Rect row{x + 10, top + 36 * float(value), w - 20, 34};
        const bool selected = value == taskFilter;
        if (selected) {
            canvas.fillRound(row, grey ? 12 : t.smallRadius, t[Role::sidebarSelected]);
            if (!grey) canvas.strokeRound(row, t.smallRadius, withAlpha(t[Role::accent], 0.35f), 1);
        } else if (underPointer(*this, row)) {
            canvas.fillRound(row, grey ? 12 : t.smallRadius, t[Role::sidebarHover]);
        }
        canvas.drawIcon(kFilterIcons[size_t(value)], row.x + 10, row.y + 9, 16,
                        selected ? t[Role::accent] : t[Role::sidebarMuted], 2, false);
        float labelEnd = row.x + row.width - 10;
        const size_t count = counts[size_t(value)];
        // Done shows no badge although it is counted, and an empty filter shows none either.
        if (value != kTasksDone && count > 0) {
            const std::u16string text = taskCountText(count);
            // The badge grows to the left: its right edge stays 10 px inside the row, with 7 px on
            // either side of the number.
            const float bw = canvas.measureText(text, badgeFont) + 14;
            const Rect badge{row.x + row.width - 10 - bw, row.y + 8, bw, 18};
            const bool overdue = value == kTasksOverdue;
            canvas.fillRound(badge, 9, overdue ? t[Role::danger] : withAlpha(t[Role::sidebarMuted], 0.18f));
            canvas.drawText(text, badge, badgeFont, overdue ? Color{1, 1, 1, 1} : t[Role::sidebarDim],
                            kAlignCentre, true, false, false);
            labelEnd = badge.x - 6;
        }
        // The label ends 6 px before the badge. In a 240 px row it has 194 px without a badge, and
        // 164 px beside one 24 px wide.
        canvas.drawText(taskFilterLabel(value), {row.x + 36, row.y, labelEnd - row.x - 36, row.height},
                        selected ? selectedFont : plainFont,
                        selected ? t[Role::sidebarText] : t[Role::sidebarDim], kAlignLeft, true, true, false);
        addHot(row, kHotTaskFilter).index = value;
    }

    canvas.line(x, r.y + h - 55.5f, x + w, r.y + h - 55.5f, t[Role::sidebarLine], 1);
    drawRail(d, h - 56, e, 3);
}

}  // namespace kivo
