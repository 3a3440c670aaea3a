// The tasks view's body: the filter's name with a New task button, the quick-add field, and the tasks of
// the filter (in To do, grouped overdue, today, upcoming, no date under headers) with their check rings,
// due texts, reminder bells and linked emails, scrolled in a viewport. The rows' places come from one
// pass over the list; only the rows inside the viewport are drawn and registered.

#include <algorithm>
#include <array>
#include <vector>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/task_state.h"
#include "ui/color_blend.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_pieces.h"
#include "views/calendar/cal_texts.h"
#include "views/notes/mail_ref.h"

namespace kivo {

namespace {

// Draws the task list in two passes over the same groups: the first adds up the heights and holds
// the scroll to them, the second walks down from the scrolled top and draws what falls inside the
// viewport. Both must use the same heights and gaps, or the scroll range drifts from the rows.
// tasksRect and tasksHeight are left for tasksWheel, which moves taskListScroll between paints. A
// row's region is added before those of its email link and check ring, which lie over it.
constexpr float kHeaderHeight = 59;
constexpr float kGroupHeaderHeight = 30;
constexpr float kRowGap = 2;
constexpr float kGroupGap = 10;

// A row has a second line for its due date, its email, or the reminders of a task still to do.
float rowHeight(const CalEvent& task) {
    // These tests mirror the ones that draw the clock, bell and email in drawTaskList. That line
    // runs from 31 to 49 below the row's top, so it wouldn't fit in a row of 42.
    const bool second = task.start > 0 || !task.mail.empty() || (!task.alarms.empty() && task.done == 0);
    return second ? 56 : 42;
}

}  // namespace

void App::drawTaskList(Rect r) {
    // Reloading has to come first, since the groups below hold pointers into taskList.
    if (taskListTick != calendarTick) reloadTasks();
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    canvas.fillRect(r, t[Role::background]);

    // Header: the filter's name and New task.
    canvas.drawText(taskFilterLabel(taskFilter), {x + 24, y, w - 200, kHeaderHeight}, bodyFont(20, 700),
                    t[Role::text], kAlignLeft, true, true, false);
    const FontSpec buttonFont = bodyFont(13, 600);
    const float bw = canvas.measureText(u"New task", buttonFont) + 44;
    const Rect button{x + w - 20 - bw, y + 13.5f, bw, 32};
    canvas.fillRound(
        button, t.smallRadius,
        underPointer(*this, button) ? mix(t[Role::accent], t[Role::accentDark]) : t[Role::accent]);
    canvas.drawIcon("plus", button.x + 12, button.y + 8, 16, t[Role::onAccent], 2, false);
    canvas.drawText(u"New task", {button.x + 34, button.y, bw - 36, 32}, buttonFont, t[Role::onAccent],
                    kAlignLeft, true, true, false);
    addHot(button, kHotNewTask).tooltip = u"New task (N)";

    Rect area{x, y + kHeaderHeight, w, h - kHeaderHeight};
    if (grey) {
        area = {x + 8, y + kHeaderHeight, w - 16, h - kHeaderHeight - 8};
        canvas.fillRound(area, 14, t[Role::panel]);
    } else {
        canvas.line(x, y + kHeaderHeight + 0.5f, x + w, y + kHeaderHeight + 0.5f, t[Role::line], 1);
    }
    // Centred and at most 820 wide, with at least 24 on each side: an area of 1000 gives a column
    // of 820 and margins of 90, one of 600 gives 552 and 24.
    const float column = std::min(area.width - 48, 820.0f);
    const float left = area.x + (area.width - column) / 2;

    // The quick-add field, in every filter but Done.
    float rowsTop = area.y + 18;
    if (taskFilter != kTasksDone) {
        quickAdd.hint = taskFilter == kTasksToday ? u"Add a task for today \u2014 press Enter"
                                                  : u"Add a task \u2014 press Enter";
        editField(quickAdd, {left, area.y + 18, column, 44}, t.smallRadius,
                  mix(t[Role::background], t[Role::panel]), t[Role::panelBorder], t[Role::accent],
                  t[Role::text], t[Role::muted], bodyFont(15, 400), 14, 14);
        rowsTop = area.y + 76;
    }
    const Rect view{area.x, rowsTop, area.width, std::max(area.y + area.height - rowsTop, 0.0f)};
    tasksRect = view;

    // The groups: To do has four under headers, every other filter its own state alone.
    const int64_t now = calendarNow();
    std::vector<int> states;
    if (taskFilter == kTasksToDo)
        states = {kTasksOverdue, kTasksToday, kTasksUpcoming, kTasksNoDate};
    else
        states = {taskFilter};
    // Indexed by state, so each value in states must stay below 6. The pointers go into taskList,
    // which mustn't change until the drawing is done.
    std::array<std::vector<const CalEvent*>, 6> groups;
    for (const CalEvent& task : taskList) {
        const TaskFilter state = taskState(task, now);
        if (std::find(states.begin(), states.end(), int(state)) != states.end())
            groups[size_t(state)].push_back(&task);
    }

    // The content's height, then the scroll held to it.
    float content = 0;
    // In To do, one group with rows of 56 and 42 adds 30 + 58 + 44 + 10 = 142. tasksHeight then
    // drops the trailing 10 and 2 and adds 20, giving 150 where the last row ends at 130.
    for (int state : states) {
        const std::vector<const CalEvent*>& group = groups[size_t(state)];
        if (group.empty()) continue;
        if (taskFilter == kTasksToDo) content += kGroupHeaderHeight;
        for (const CalEvent* task : group) content += rowHeight(*task) + kRowGap;
        content += kGroupGap;
    }
    const bool empty = content == 0;
    // To the last row's bottom, then 20 more.
    tasksHeight = empty ? 0 : content - kGroupGap - kRowGap + 20;
    const float most = std::max(0.0f, tasksHeight - view.height);
    // tasksWheel clamps against the sizes of the last paint. The list or the window may have
    // shrunk since, so the scroll is held again before any row is placed.
    taskListScroll = std::clamp(taskListScroll, 0.0f, most);

    canvas.pushClip(view);
    if (empty) {
        canvas.drawText(taskFilter == kTasksDone
                            ? u"Nothing done in the last 60 days."
                            : u"Nothing here.\nAdd a task above, or make one from an email "
                              u"(right-click it \u2192 New task from email).",
                        {left, view.y + 30, column, 60}, bodyFont(14, 400), t[Role::muted], kAlignCentre,
                        false, false, true);
    }
    const float viewBottom = view.y + view.height;
    // A row partly scrolled out reaches beyond the viewport, so row.contains alone would light it
    // up while the pointer is over the quick-add field.
    const bool pointerInView = view.contains(mouseX, mouseY);
    const FontSpec headFontSpec = headFont(10.5f, 700, true);
    const FontSpec titleFont = bodyFont(15, 500);
    const FontSpec lineFont = bodyFont(12.5f, 400), lineBold = bodyFont(12.5f, 600);
    float top = view.y - taskListScroll;
    for (int state : states) {
        const std::vector<const CalEvent*>& group = groups[size_t(state)];
        if (group.empty()) continue;
        if (taskFilter == kTasksToDo) {
            if (top + kGroupHeaderHeight > view.y && top < viewBottom) {
                const Color ink = state == kTasksOverdue ? t[Role::danger] : t[Role::accent];
                canvas.line(left, top + 14, left + 20, top + 14, ink, 1);
                canvas.drawText(taskFilterLabel(state) + u"  " + taskCountText(group.size()),
                                {left + 30, top, column - 30, kGroupHeaderHeight - 2}, headFontSpec, ink,
                                kAlignLeft, true, true, false);
            }
            top += kGroupHeaderHeight;
        }
        for (const CalEvent* item : group) {
            const CalEvent& task = *item;
            const Rect row{left - 8, top, column + 16, rowHeight(task)};
            // Advanced before the tests below, so a row that isn't drawn still takes up its place.
            top += row.height + kRowGap;
            if (row.y + row.height <= view.y) continue;
            // This leaves only the current group. By then top is past the viewport's bottom, so
            // the headers and first rows of later groups fail their tests as well.
            if (row.y >= viewBottom) break;
            const bool done = task.done != 0;
            const float shownTop = std::max(row.y, view.y);
            // The clip doesn't cut registered regions, so the row's is cut by hand: with the
            // viewport's top at 100, a row at 80 of height 56 gets a region from 100 to 136.
            const Rect shown{row.x, shownTop, row.width, std::min(row.y + row.height, viewBottom) - shownTop};
            if (pointerInView && row.contains(mouseX, mouseY)) canvas.fillRound(row, 10, t[Role::hover]);
            addHot(shown, kHotTaskRow).key = task.sid;

            // The check ring.
            const Rect ring{row.x + 12, row.y + 10, 22, 22};
            const float cx = ring.x + 11, cy = ring.y + 11;
            if (done) {
                canvas.fillCircle(cx, cy, 11, t[Role::accent]);
                canvas.drawIcon("check", cx - 7, cy - 7, 14, Color{1, 1, 1, 1}, 2, false);
            } else if (pointerInView && ring.contains(mouseX, mouseY)) {
                canvas.strokeRound({ring.x + 1, ring.y + 1, 20, 20}, 10, t[Role::accent], 2);
                canvas.drawIcon("check", cx - 7, cy - 7, 14, withAlpha(t[Role::accent], 0.6f), 2, false);
            } else {
                canvas.strokeRound({ring.x + 1, ring.y + 1, 20, 20}, 10, withAlpha(t[Role::muted], 0.8f), 2);
            }

            drawItemTitle(*this, itemTitle(task.title), {row.x + 46, row.y + 9, row.width - 58, 22},
                          titleFont, done);

            // The second line: due, reminders, the email.
            float px = row.x + 46;
            const float ly = row.y + 31;
            if (task.start > 0) {
                const bool overdue = !done && taskDueState(task, now) == kTasksOverdue;
                const Color ink = overdue ? t[Role::danger] : t[Role::muted];
                const FontSpec& font = overdue ? lineBold : lineFont;
                const std::u16string due = relativeDueText(task);
                canvas.drawIcon("clock", px, ly + 2, 13, ink, 2, false);
                const float dw = canvas.measureText(due, font);
                canvas.drawText(due, {px + 18, ly, dw + 2, 18}, font, ink, kAlignLeft, true, false, false);
                // px is where the next item on the line starts: 18 for the icon, the text's width
                // and a gap of 12. Without a due date, the bell or email starts level with the
                // title.
                px += 18 + dw + 12;
            }
            if (!task.alarms.empty() && !done) {
                canvas.drawIcon("bell", px, ly + 2, 13, t[Role::muted], 2, false);
                px += 25;
            }
            if (!task.mail.empty()) {
                const MailRef ref = parseMailRef(task.mail).value_or(MailRef{});
                const std::u16string label = !ref.from.empty()      ? toWide(ref.from)
                                             : !ref.subject.empty() ? toWide(ref.subject)
                                                                    : u"Email";
                canvas.drawIcon("mail", px, ly + 2, 13, t[Role::accent], 2, false);
                // The room for the label, after 18 for the icon and 22 kept free at the right. The
                // max stops it going negative when the due text is long.
                const float room = std::max(row.x + row.width - px - 40, 0.0f);
                const float lw = std::min(canvas.measureText(label, lineFont), room);
                canvas.drawText(label, {px + 18, ly, lw + 2, 18}, lineFont, t[Role::accent], kAlignLeft, true,
                                true, false);
                const Rect link{px, ly, 18 + lw + 2, 18};
                // Unlike the row and the ring, the link's region isn't cut to the viewport: it is
                // added only when wholly inside.
                if (link.y >= view.y && link.y + link.height <= viewBottom) {
                    HotRect& hot = addHot(link, kHotItemMail);
                    hot.key = task.sid;
                    hot.tooltip = u"Open the email: " + toWide(ref.subject);
                }
            }

            // The ring goes last, so it takes the click over the row.
            const Rect ringHit{ring.x, std::max(ring.y, view.y), ring.width,
                               std::min(ring.y + ring.height, viewBottom) - std::max(ring.y, view.y)};
            // A row can still show when its ring has scrolled out. With the row's top 40 above the
            // viewport, the ring's bottom is 8 above it, so the height is -8 and no region is
            // added.
            if (ringHit.height > 0) {
                HotRect& check = addHot(ringHit, kHotTaskCheck);
                check.key = task.sid;
                // The index carries the present state. tasksClick passes index == 0 as the new
                // one, so a click toggles it.
                check.index = done ? 1 : 0;
                check.tooltip = done ? u"Mark not done" : u"Mark done";
            }
        }
        top += kGroupGap;
    }
    canvas.popClip();

    if (tasksHeight > view.height) {
        // A viewport of 400 over a height of 800 gives a thumb of 200; scrolled by 200 of the
        // possible 400, it sits 100 down. The minimum of 30 keeps it visible for long lists, and
        // its travel is the space the thumb leaves free.
        const float thumb = std::max(30.0f, view.height * view.height / tasksHeight);
        const float thumbTop = view.y + (most > 0 ? (view.height - thumb) * taskListScroll / most : 0);
        canvas.fillRound({area.x + area.width - 12, thumbTop, 4, thumb}, 2, withAlpha(t[Role::muted], 0.35f));
    }
}

}  // namespace kivo
