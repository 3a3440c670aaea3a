// The Server section of Settings: the Kivo server's own check of its installation (facts, findings and
// the commands it suggests), fetched on a worker and kept in the App until the next fetch or a change of
// the link. The commands are the server's text: drawn as plain text under a line naming the server, never
// run, and offered for copying only when the report came over an https link, where nobody on the way can
// have put them there. Nothing in the server's text that acts (a line break, an escape, a direction
// override) is shown or copied as it came.

#include "app/app.h"
#include "core/text.h"
#include "core/visible_text.h"
#include "settings/server/server_call.h"
#include "ui/clipboard_text.h"
#include "ui/settings_rows.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kReportSec = 30;

// A check's commands, one a line: a line break inside a command shows as such and cannot pass for the
// start of another.
std::string commandLines(const Json& check) {
    std::string text;
    for (const Json& command : check.get("commands").items()) {
        if (!text.empty()) text += "\n";
        text += visibleText(command.asString(""));
    }
    return text;
}

std::u16string shownText(const Json& value) {
    return toWide(visibleText(value.asString("")));
}

}  // namespace

bool App::commandsCopyable() const {
    return isLinkInUse(reportLink) && istartsWith(reportLink->url, "https://");
}

void App::loadServerReport() {
    if (!serverLink) return;
    reportLoading = true;
    reportError.clear();
    callServerFor(*this, serverLink, "setup_report", Json::object(), kReportSec,
                  [this](const Json& answer, const std::string& error) {
                      reportLoading = false;
                      serverReport = error.empty() ? answer : Json();
                      reportLink = serverLink;
                      reportError = toWide(visibleText(error));
                      invalidate();
                  });
}

void App::copyCheckCommands(int index) {
    if (!commandsCopyable()) return;
    const Json& checks = serverReport.get("checks");
    if (index < 0 || static_cast<size_t>(index) >= checks.size()) return;
    copyText(hwnd, toWide(commandLines(checks.at(static_cast<size_t>(index)))));
    toast(u"Commands copied", false);
}

void App::drawServerCheckSection(float x, float& y, float w) {
    const Theme& t = theme();
    drawSectionHeading(*this, x, y, w, u"Server");
    if (!linked()) {
        drawNeedsServer(*this, x, y, w, u"The server check", kHotSettingsTab).index = 4;
        return;
    }
    const std::u16string server = settingsReadings.linkAddress;
    drawParagraph(*this, x, y, w, u"What " + server + u" runs on, and the commands still to run on it.",
                  t[Role::dim]);
    drawCardButton(*this, {x, y, 130, 34}, reportLoading ? u"Checking\u2026" : u"Check again", "refresh",
                   kHotReloadServerCheck, false);
    y += 48;
    if (!reportError.empty())
        drawParagraph(*this, x, y, w, u"Couldn't check the server: " + reportError, t[Role::danger]);
    if (serverReport.kind != Json::Kind::Object || !isLinkInUse(reportLink)) return;
    // The report names the server it came from.
    const std::u16string origin = addressLabel(reportLink->url);

    // Everything below is the server's text, drawn as plain text.
    const int64_t fail = serverReport.get("fail").asInt(0), warn = serverReport.get("warn").asInt(0);
    std::u16string summary = u"Everything checks out";
    Color summaryColor = t[Role::success];
    if (fail != 0) {
        summary = countedNoun(fail, u" thing needs fixing", u" things need fixing");
        summaryColor = t[Role::danger];
    } else if (warn != 0) {
        summary = countedNoun(warn, u" thing to look at", u" things to look at");
        summaryColor = t[Role::warning];
    }
    canvas.drawText(summary, {x, y, w, 22}, bodyFont(15, 700), summaryColor, kAlignLeft, true, true, false);
    y += 32;

    const FontSpec labelFont = bodyFont(12.5f, 400), valueFont = headFont(11.5f, 400, false);
    for (const Json& fact : serverReport.get("facts").items()) {
        canvas.drawText(shownText(fact.at(0)), {x, y, 170, 20}, labelFont, t[Role::muted], kAlignLeft, true,
                        true, false);
        canvas.drawText(shownText(fact.at(1)), {x + 176, y, w - 176, 20}, valueFont, t[Role::text],
                        kAlignLeft, true, true, false);
        y += 22;
    }
    y += 14;

    const bool copyable = commandsCopyable();
    const FontSpec titleFont = bodyFont(14.5f, 600), detailFont = bodyFont(13, 400),
                   originFont = bodyFont(11.5f, 500);
    int k = 0;
    for (const Json& check : serverReport.get("checks").items()) {
        const std::string status = check.get("status").asString("");
        const Color color = status == "fail"   ? t[Role::danger]
                            : status == "warn" ? t[Role::warning]
                                               : t[Role::success];
        canvas.fillCircle(x + 6, y + 11, 4.5f, color);
        canvas.drawText(shownText(check.get("title")), {x + 20, y, w - 20, 22}, titleFont, t[Role::text],
                        kAlignLeft, true, true, false);
        y += 24;
        const std::u16string detail = shownText(check.get("detail"));
        if (!detail.empty()) {
            const float h = canvas.measureWrapped(detail, detailFont, w - 20);
            canvas.drawText(detail, {x + 20, y, w - 20, h + 4}, detailFont, t[Role::dim], kAlignLeft, false,
                            false, true);
            y += h + 8;
        }
        const std::u16string commands = toWide(commandLines(check));
        if (!commands.empty()) {
            // The box says whose commands these are, above them.
            const FontSpec commandFont = headFont(11.5f, 400, false);
            const float h = canvas.measureWrapped(commands, commandFont, w - 80);
            const Rect box{x + 20, y, w - 20, h + 20 + 18};
            canvas.fillRound(box, t.smallRadius, settingsCardColor(t));
            canvas.strokeRound(box, t.smallRadius, t[Role::line], 1);
            canvas.drawText(copyable ? u"From " + origin + u" \u00b7 read them, then run them yourself"
                                     : u"From " + origin + u" \u00b7 not offered for copying over plain http",
                            {x + 32, y + 6, w - 80, 16}, originFont, t[Role::muted], kAlignLeft, true, true,
                            false);
            canvas.drawText(commands, {x + 32, y + 28, w - 80, h + 4}, commandFont, t[Role::text], kAlignLeft,
                            false, false, true);
            if (copyable) {
                iconButton("copy", {x + w - 42, y + 6, 34, 30}, kHotCopyCheckCommands, t[Role::dim],
                           u"Copy the commands", false, {});
                hots.back().index = k;
            }
            y += h + 26 + 18;
        }
        y += 12;
        ++k;
    }
}

}  // namespace kivo
