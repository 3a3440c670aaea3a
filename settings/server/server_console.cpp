// The server console: an overlay across the top of the main window with the newest events of this PC and
// of the linked Kivo server, and whether the server's background service runs. "~" opens and closes it
// (Esc closes it); while it is open the server is asked every 2 seconds for the log rows after the newest
// one already here. Locking the program closes it, which stops the asking; a change of the link starts the
// server's rows afresh. The server's rows are its own text, drawn as plain text (console_rows.h); their
// times are the server's word and never put a row after this PC's later ones. The server call for them is
// never itself logged.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/app.h"
#include "core/utf8.h"
#include "core/visible_text.h"
#include "settings/server/console_rows.h"
#include "settings/server/server_call.h"
#include "ui/clipboard_text.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kDevlogSec = 15;
constexpr float kRowHeight = 19;
constexpr float kHeaderHeight = 36;
constexpr float kConsoleWheelStep = 105;

// The console's own colours, whatever the theme.
constexpr Color rgb(unsigned v) {
    return {((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f, (v & 0xff) / 255.0f, 1};
}
constexpr Color kBackground = rgb(0x070a10), kEdge = rgb(0x2a3344), kHeaderLine = rgb(0x1d2532),
                kTitle = rgb(0x8fb3ff), kGrey = rgb(0x6b7686), kAmber = rgb(0xffb44c), kGreen = rgb(0x5fd38d),
                kInk = rgb(0xd6deeb), kButtonHover = rgb(0x1b2230), kRowHover = rgb(0x111722),
                kServerSource = rgb(0xb59cff), kOk = rgb(0x7fe0a6), kWarn = rgb(0xffc46b),
                kError = rgb(0xff7b7b), kClose = rgb(0x9aa6b8);

// A server row's time: a server clock ahead of this PC's (or a made-up time) counts as the row's arrival.
double serverRowTime(const Json& ts) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (ts.kind != Json::Kind::Number || !(ts.number > 0)) return 0;
    return std::min(ts.number, now);
}

Color levelColor(const std::string& level) {
    if (level == "ok") return kOk;
    if (level == "warn") return kWarn;
    if (level == "error") return kError;
    return kInk;
}

}  // namespace

void App::toggleConsole() {
    consoleOpen = !consoleOpen;
    consoleScroll = 0;
    if (consoleOpen) {
        setWindowTimer(hwnd, kConsoleTimer, kConsoleEveryMs);
        consolePoll();
    } else {
        killWindowTimer(hwnd, kConsoleTimer);
    }
    invalidate();
}

void App::consolePoll() {
    if (!consoleOpen || consolePolling || locked) return;
    if (!serverLink) {
        serverPush = -1;
        consoleError.clear();
        return;
    }
    consolePolling = true;
    Json args = Json::object();
    args.set("n", static_cast<double>(kConsoleRows));
    args.set("after", static_cast<double>(serverLogLastId));
    callServerFor(*this, serverLink, "devlog", args, kDevlogSec,
                  [this](const Json& reply, const std::string& error) { parseDevlog(reply, error); });
}

void App::parseDevlog(const Json& reply, const std::string& error) {
    consolePolling = false;
    consoleError = error;
    if (error.empty()) {
        if (reply.has("log")) {
            serverPush = reply.get("push").asBool(false) ? 1 : 0;
            for (const Json& item : reply.get("log").items()) {
                LogEvent row;
                row.ts = serverRowTime(item.get("ts"));
                // Cut as this PC's own rows are.
                row.src = cutUtf8(item.get("src").asString(""), kLogTextLimit);
                row.level = cutUtf8(item.get("level").asString("info"), kLogTextLimit);
                row.msg = cutUtf8(item.get("msg").asString(""), kLogTextLimit);
                const Json& ms = item.get("ms");
                row.ms = ms.kind == Json::Kind::Null
                             ? -1
                             : static_cast<int>(std::clamp<int64_t>(ms.asInt(-1), -1, 1'000'000'000));
                serverLog.push_back(std::move(row));
                serverLogLastId = std::max(serverLogLastId, item.get("id").asInt(0));
            }
            if (serverLog.size() > kConsoleRows)
                serverLog.erase(serverLog.begin(),
                                serverLog.end() - static_cast<std::ptrdiff_t>(kConsoleRows));
        } else {
            consoleError = "this server is too old for the console (update Kivo Web)";
        }
    }
    if (consoleOpen) invalidate();
}

std::vector<LogEvent> App::consoleRows() const {
    return mergeConsoleRows(recentEvents(), serverLog);
}

void App::copyConsole() {
    copyText(hwnd, toWide(consoleText(consoleRows())));
    toast(u"Console copied", false);
}

bool App::consoleWheel(float y, float delta) {
    if (!consoleOpen || y >= consoleHeight) return false;
    consoleScroll += delta / 120 * kConsoleWheelStep;
    consoleScroll = std::clamp(consoleScroll, 0.0f,
                               std::max(0.0f, consoleContentHeight - (consoleHeight - kHeaderHeight - 1)));
    invalidate();
    return true;
}

void App::drawConsole(float W, float H) {
    const float P = std::min(0.46f * H, 460.0f);
    consoleHeight = P;
    canvas.fillRect({0, 0, W, P}, kBackground);
    canvas.line(0, P - 0.5f, W, P - 0.5f, kEdge, 1);
    // First, so that the controls and rows registered after it take the clicks where they overlap.
    addHot({0, 0, W, P}, kHotConsolePanel);

    const FontSpec mono = headFont(11.5f, 400, false);
    canvas.drawText(u"CONSOLE", {14, 0, 90, kHeaderHeight}, headFont(11.5f, 700, true), kTitle, kAlignLeft,
                    true, true, false);
    std::u16string status;
    Color statusColor = kGrey;
    if (!consoleError.empty()) {
        status = u"Can't read the server log: " + toWide(visibleText(consoleError));
        statusColor = kAmber;
    } else if (!linked() && !serverKeyUnreadable) {
        // Unlinked, the address kept for the next link or none.
        status = u"this PC only (not linked to a Kivo server)";
    } else if (serverPush < 0) {
        status = u"loading the server log\u2026";
    } else if (serverPush == 1) {
        status = u"server: kivod running";
        statusColor = kGreen;
    } else {
        status = u"server: kivod not running";
        statusColor = kAmber;
    }
    canvas.drawText(status, {106, 0, W - 460, kHeaderHeight}, mono, statusColor, kAlignLeft, true, true,
                    false);
    canvas.drawText(u"last 50 events \u00b7 ~ to close", {W - 360, 0, 200, kHeaderHeight},
                    headFont(11, 400, false), kGrey, kAlignRight, true, true, false);
    const Rect copy{W - 148, 5, 90, 26};
    if (isHot(copy)) canvas.fillRound(copy, 4, kButtonHover);
    canvas.strokeRound(copy, 4, kEdge, 1);
    canvas.drawIcon("copy", copy.x + 9, copy.y + 5, 16, kInk, 2, false);
    canvas.drawText(u"Copy", {copy.x + 32, copy.y, 54, 26}, bodyFont(12.5f, 600), kInk, kAlignLeft, true,
                    true, false);
    addHot(copy, kHotConsoleCopy).tooltip = u"Copy the console as text";
    iconButton("x", {W - 48, 2, 32, 32}, kHotConsoleClose, kClose, u"Close (~ or Esc)", false, {});
    canvas.line(0, kHeaderHeight - 0.5f, W, kHeaderHeight - 0.5f, kHeaderLine, 1);

    const float listHeight = P - kHeaderHeight - 1;
    const Rect list{0, kHeaderHeight, W, listHeight};
    const std::vector<LogEvent> rows = consoleRows();
    const float n = static_cast<float>(rows.size());
    consoleContentHeight = n * kRowHeight + 12;
    consoleScroll = std::clamp(consoleScroll, 0.0f, std::max(0.0f, consoleContentHeight - listHeight));
    canvas.pushClip(list);
    if (rows.empty())
        canvas.drawText(u"Nothing logged yet.", {14, 44, W - 28, 20}, mono, kGrey, kAlignLeft, true, true,
                        false);
    const bool fits = listHeight >= consoleContentHeight;
    const float top = fits ? 42 : kHeaderHeight + listHeight - 6 - kRowHeight * n + consoleScroll;
    for (size_t i = 0; i < rows.size(); ++i) {
        const float y = top + kRowHeight * static_cast<float>(i);
        if (y + kRowHeight <= list.y || y >= list.y + list.height) continue;
        const LogEvent& row = rows[i];
        const Rect line{0, y, W, kRowHeight};
        if (isHot(line)) canvas.fillRect(line, kRowHover);
        canvas.drawText(toWide(consoleClock(row.ts)), {14, y, 70, kRowHeight}, mono, kGrey, kAlignLeft, true,
                        true, false);
        const std::u16string source = toWide(row.src);
        canvas.drawText(source, {86, y, 152, kRowHeight}, mono,
                        row.src.starts_with(kServerSourcePrefix) ? kServerSource : kTitle, kAlignLeft, true,
                        true, false);
        const std::u16string text = toWide(row.msg);
        canvas.drawText(text, {246, y, W - 336, kRowHeight}, mono, levelColor(row.level), kAlignLeft, true,
                        true, false);
        if (row.ms >= 0)
            canvas.drawText(toWide(std::to_string(row.ms) + " ms"), {W - 86, y, 72, kRowHeight}, mono, kGrey,
                            kAlignRight, true, true, false);
        if (canvas.measureText(text, mono) > W - 336) addHot(line, 0).tooltip = text;
    }
    canvas.popClip();
}

}  // namespace kivo
