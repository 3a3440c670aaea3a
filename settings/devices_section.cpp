// The Devices section of Settings: the browsers signed in to the Kivo server and the PCs linked to it, as
// the server lists them, with a button to sign out any of them but this PC. The list is fetched on a
// worker and kept in the App until the next fetch, across closing the page.

#include <ctime>

#include "app/app.h"
#include "settings/device_texts.h"
#include "settings/server_call.h"
#include "ui/color_blend.h"
#include "ui/settings_rows.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kSessionsSec = 20;
constexpr int kRevokeSec = 20;

}  // namespace

void App::loadDevices() {
    if (!serverLink) return;
    devicesLoading = true;
    devicesError.clear();
    callServerFor(workers, hwnd, serverLink, "sessions", Json::object(), kSessionsSec,
                  [this](const Json& answer, const std::string& error) {
                      devicesLoading = false;
                      devices = error.empty() ? answer.get("sessions") : Json();
                      devicesError = toWide(error);
                      invalidate();
                  });
}

void App::revokeDevice(int index) {
    if (!(devices.kind == Json::Kind::Array) || index < 0 || static_cast<size_t>(index) >= devices.size())
        return;
    const Json& entry = devices.at(static_cast<size_t>(index));
    // The device in use is never signed out from here.
    if (entry.get("current").asBool(false)) return;
    if (!serverLink) return;
    Json args = Json::object();
    args.set("id", static_cast<double>(entry.get("id").asInt(0)));
    args.set("kind", entry.get("kind").asString("web"));
    devicesLoading = true;
    callServerFor(workers, hwnd, serverLink, "session_revoke", args, kRevokeSec,
                  [this](const Json&, const std::string& error) {
                      if (!error.empty()) {
                          devicesLoading = false;
                          toast(u"Couldn't sign it out: " + toWide(error), false);
                      } else {
                          toast(u"Signed out", false);
                          loadDevices();
                      }
                      invalidate();
                  });
    invalidate();
}

void App::drawDevicesSection(float x, float& y, float w) {
    const Theme& t = theme();
    drawSectionHeading(*this, x, y, w, u"Devices");
    if (!linked()) {
        drawNeedsServer(*this, x, y, w, u"The list of signed-in browsers and PCs", kHotSettingsTab).index = 4;
        return;
    }
    drawParagraph(*this, x, y, w,
                  u"Browsers signed in to " + settingsReadings.linkAddress +
                      u" and PCs linked to it. Sign out anything you don't recognise.",
                  t[Role::dim]);
    drawCardButton(*this, {x, y, 130, 34}, devicesLoading ? u"Loading\u2026" : u"Refresh", "refresh",
                   kHotReloadDevices, false);
    y += 48;
    if (!devicesError.empty())
        drawParagraph(*this, x, y, w, u"Couldn't load the list: " + devicesError, t[Role::danger]);
    if (!(devices.kind == Json::Kind::Array)) return;

    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const FontSpec nameFont = bodyFont(14.5f, 600), lineFont = bodyFont(12.5f, 400),
                   buttonFont = bodyFont(13, 600);
    int row = 0;
    for (const Json& entry : devices.items()) {
        const bool pc = entry.get("kind").asString("") == "pc";
        const bool current = entry.get("current").asBool(false);
        canvas.fillRound({x, y, w, 54}, t.smallRadius, settingsCardColor(t));
        canvas.drawIcon(pc ? "mail" : "cloud", x + 14, y + 18, 18, current ? t[Role::accent] : t[Role::dim],
                        2, false);
        // What the server says of a device is shown as plain text.
        std::u16string name =
            pc ? toWide(entry.get("name").asString("PC")) : deviceLabel(entry.get("ua").asString(""));
        if (current) name += pc ? u"  \u00b7  this PC" : u"  \u00b7  this browser";
        canvas.drawText(name, {x + 44, y + 7, w - 160, 20}, nameFont, t[Role::text], kAlignLeft, true, true,
                        false);
        std::u16string line = pc ? u"Kivo for Linux" : u"Web";
        line += u"  \u00b7  last used " + relativeTime(entry.get("last_seen").asInt(0), now);
        const std::string ip = entry.get("ip").asString("");
        if (!ip.empty()) line += u"  \u00b7  " + toWide(ip);
        canvas.drawText(line, {x + 44, y + 28, w - 160, 18}, lineFont, t[Role::muted], kAlignLeft, true, true,
                        false);
        if (!current) {
            const Rect button{x + w - 104, y + 11, 92, 32};
            if (isHot(button)) canvas.fillRound(button, t.smallRadius, t[Role::hover]);
            canvas.strokeRound(button, t.smallRadius, t[Role::panelBorder], 1);
            canvas.drawText(pc ? u"Unlink" : u"Sign out", button, buttonFont, t[Role::danger], kAlignCentre,
                            true, true, false);
            HotRect& hot = addHot(button, kHotSignOutDevice);
            hot.index = row;
            // Which device, so that a double click's second press on the row moved up under it does nothing.
            hot.key = entry.get("kind").asString("web") + " " + std::to_string(entry.get("id").asInt(0));
            hot.tooltip = pc ? u"This PC loses access to the server" : u"Signs this browser out";
        }
        y += 60;
        ++row;
    }
}

}  // namespace kivo
