// The Devices section of Settings: the browsers signed in to the Kivo server and the PCs linked to it, as
// the server lists them, with a button to sign out any of them but this PC. The list is fetched on a
// worker and kept in the App until the next fetch, across closing the page but not across a change of the
// link: a row names a device of the server that listed it, and a sign-out goes to that server alone.

#include <algorithm>
#include <ctime>
#include <set>
#include <utility>

#include "app/app.h"
#include "core/visible_text.h"
#include "settings/server/device_texts.h"
#include "settings/server/server_call.h"
#include "ui/color_blend.h"
#include "ui/settings_rows.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kSessionsSec = 20;
constexpr int kRevokeSec = 20;

// A device as "session_revoke" names it: its kind and its id.
using DeviceId = std::pair<std::string, int64_t>;

DeviceId deviceIdOf(const Json& entry) {
    return {entry.get("kind").asString("web"), entry.get("id").asInt(0)};
}

// The device in use is the one the list marks current, and every row with its kind and id is that device,
// whatever the row's name says.
std::set<DeviceId> devicesInUse(const Json& list) {
    std::set<DeviceId> inUse;
    for (const Json& entry : list.items())
        if (entry.get("current").asBool(false)) inUse.insert(deviceIdOf(entry));
    return inUse;
}

}  // namespace

void App::loadDevices() {
    if (!serverLink) return;
    devicesLoading = true;
    devicesError.clear();
    callServerFor(*this, serverLink, "sessions", Json::object(), kSessionsSec,
                  [this](const Json& answer, const std::string& error) {
                      devicesLoading = false;
                      devices = error.empty() ? answer.get("sessions") : Json();
                      devicesLink = serverLink;
                      devicesError = toWide(visibleText(error));
                      invalidate();
                  });
}

void App::revokeDevice(int index) {
    if (!(devices.kind == Json::Kind::Array) || index < 0 || static_cast<size_t>(index) >= devices.size())
        return;
    if (!isLinkInUse(devicesLink)) return;
    const Json& entry = devices.at(static_cast<size_t>(index));
    // The device in use is never signed out from here.
    const DeviceId device = deviceIdOf(entry);
    if (devicesInUse(devices).count(device)) return;
    Json args = Json::object();
    args.set("id", static_cast<double>(device.second));
    args.set("kind", device.first);
    devicesLoading = true;
    callServerFor(*this, devicesLink, "session_revoke", args, kRevokeSec,
                  [this](const Json&, const std::string& error) {
                      if (!error.empty()) {
                          devicesLoading = false;
                          toast(u"Couldn't sign it out: " + toWide(visibleText(error)), false);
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
    const std::set<DeviceId> inUse = devicesInUse(devices);
    int row = 0;
    for (const Json& entry : devices.items()) {
        const bool pc = entry.get("kind").asString("") == "pc";
        const bool current = inUse.count(deviceIdOf(entry)) > 0;
        canvas.fillRound({x, y, w, 54}, t.smallRadius, settingsCardColor(t));
        canvas.drawIcon(pc ? "mail" : "cloud", x + 14, y + 18, 18, current ? t[Role::accent] : t[Role::dim],
                        2, false);
        // What the server says of a device is shown as plain text, with nothing in it that acts.
        const std::u16string name = pc ? toWide(visibleText(entry.get("name").asString("PC")))
                                       : deviceLabel(entry.get("ua").asString(""));
        const Rect nameBox{x + 44, y + 7, w - 160, 20};
        if (current) {
            // The mark goes beside the name in the accent colour, so no name can hold it.
            const std::u16string mark = pc ? u"  \u00b7  this PC" : u"  \u00b7  this browser";
            const float markWidth = canvas.measureText(mark, nameFont) + 1;
            const float nameWidth =
                std::min(canvas.measureText(name, nameFont) + 1, std::max(0.0f, nameBox.width - markWidth));
            canvas.drawText(name, {nameBox.x, nameBox.y, nameWidth, nameBox.height}, nameFont, t[Role::text],
                            kAlignLeft, true, true, false);
            canvas.drawText(mark, {nameBox.x + nameWidth, nameBox.y, markWidth, nameBox.height}, nameFont,
                            t[Role::accent], kAlignLeft, true, true, false);
        } else {
            canvas.drawText(name, nameBox, nameFont, t[Role::text], kAlignLeft, true, true, false);
        }
        std::u16string line = pc ? u"Kivo for Linux" : u"Web";
        line += u"  \u00b7  last used " + relativeTime(entry.get("last_seen").asInt(0), now);
        const std::string ip = visibleText(entry.get("ip").asString(""));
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
