// The link form: linking this PC to a Kivo server with the server's address and the user's web PIN. The
// PC gets a device key of its own (stored sealed, never shown or logged; the PIN is neither stored nor
// logged), and the server mailbox picker follows. A plain-http address is used only after a warning and a
// second press of Link with exactly the same address.

#include <exception>

#include "app/app.h"
#include "core/error.h"
#include "core/text.h"
#include "net/device_linking.h"
#include "platform/computer_name.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr const char16_t* kExampleAddress = u"mail.example.com/kivo";
constexpr int kBootstrapAfterLinkSec = 40;
constexpr int kGiveBackKeySec = 15;

// What the link thread hands the UI thread: the new link and the server's mailboxes, or why it failed.
struct LinkAttempt {
    ServerLink link;
    Json accounts;
    std::string error;
    bool needsConfirm = false;  // the unencrypted-address warning: a second press may go ahead
};

LinkAttempt linkThisPc(const std::string& address, const std::string& pin, const std::string& device,
                       bool allowHttp) {
    LinkAttempt out;
    try {
        std::string key;
        ServerLink link{linkServer(address, pin, device, allowHttp, key), key};
        // The new key is kept only once the server answers with it.
        out.accounts = link.call("bootstrap", Json::object(), kBootstrapAfterLinkSec).get("accounts");
        out.link = std::move(link);
    } catch (const LinkError& e) {
        out.error = e.what();
        out.needsConfirm = e.status == kUnconfirmedHttpStatus;
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// A key this PC will not use goes back to the server that issued it, which then forgets this device (best
// effort: its answer does not matter).
void giveBackKey(App& app, const ServerLink& link) {
    app.workers.start([link](const std::atomic<bool>&) {
        try {
            link.call("device_unlink", Json::object(), kGiveBackKeySec);
        } catch (const std::exception&) {
            // The server keeps listing the device until it is signed out on the web.
        }
    });
}

// The link thread's result on the UI thread. The form shows the result only while it is the one that
// asked. A key the server issued after the form was closed or replaced is stored only when the link is
// still the one this PC had when Link was pressed: a link made or ended since then is the user's later
// word, and the late key goes back to its server unused.
void applyLink(App& app, int generation, const std::shared_ptr<const ServerLink>& before,
               const std::string& typed, LinkAttempt result) {
    const bool asked = app.sheet == kSheetLinkForm && app.linkFormGeneration == generation;
    if (asked) app.linkBusy = false;
    if (result.error.empty() && !asked && app.serverLink != before) {
        giveBackKey(app, result.link);
        return;
    }
    if (!result.error.empty()) {
        if (!asked) return;
        app.linkStatus = toWide(result.error);
        if (result.needsConfirm) {
            app.httpWarnedAddress = typed;
        } else {
            app.linkPinField.setText(u"");
            app.focusField(&app.linkPinField);
        }
        app.invalidate();
        return;
    }
    bool hadServerMailboxes = false;
    for (const Account& a : app.db.accounts()) hadServerMailboxes |= a.kind == "server";
    saveServerLink(app.db, result.link);
    app.reloadServerLink();
    app.serverUnlinked = false;
    if (!asked) {
        app.toast(u"Linked to " + addressLabel(result.link.url) +
                      u" \u2014 Settings \u2192 Kivo server \u2192 Choose mailboxes to use its mailboxes",
                  false);
        app.invalidate();
        return;
    }
    app.linkPinField.setText(u"");
    app.fillPickerRows(result.accounts);
    app.pickerFreshLink = !hadServerMailboxes;
    app.pickerStatus.clear();
    app.pickerLoading = false;
    app.sheet = kSheetPicker;
    app.pickerGeneration = ++app.sheetGen;
    app.focusField(nullptr);
    app.invalidate();
}

}  // namespace

void App::openLinkForm() {
    sheet = kSheetLinkForm;
    linkFormGeneration = ++sheetGen;
    linkStatus.clear();
    linkBusy = false;
    linkAddressField.hint = kExampleAddress;
    linkPinField.hint = u"Your web PIN";
    linkPinField.password = true;
    linkPinField.digitsOnly = true;
    const std::string stored = db.getSetting("link.url", "");
    if (linkAddressField.text.empty() && !stored.empty()) {
        // addressLabel drops only "https://": a plain-http address stays visible as such.
        linkAddressField.setText(addressLabel(stored));
        linkAddressField.caret = linkAddressField.anchor = linkAddressField.text.size();
    }
    linkPinField.setText(u"");
    focusField(linkAddressField.text.empty() ? &linkAddressField : &linkPinField);
    invalidate();
}

void App::submitLink() {
    if (linkBusy) return;
    const std::string address = trim(toUtf8(linkAddressField.text));
    const std::string pin = trim(toUtf8(linkPinField.text));
    if (address.empty()) {
        linkStatus = std::u16string(u"Type your server's address, e.g. ") + kExampleAddress;
        focusField(&linkAddressField);
        invalidate();
        return;
    }
    if (pin.empty()) {
        linkStatus = u"Type the PIN you use on the web";
        focusField(&linkPinField);
        invalidate();
        return;
    }
    linkBusy = true;
    linkStatus = u"Connecting\u2026";
    invalidate();
    const bool allowHttp = !httpWarnedAddress.empty() && address == httpWarnedAddress;
    const int generation = linkFormGeneration;
    workers.start([this, window = hwnd, address, pin, device = computerName(), allowHttp, generation,
                   before = serverLink](const std::atomic<bool>&) {
        LinkAttempt result = linkThisPc(address, pin, device, allowHttp);
        postToUi(window, [this, generation, before, address, result = std::move(result)]() mutable {
            applyLink(*this, generation, before, address, std::move(result));
        });
    });
}

void App::linkFieldKey(EditField* field, int key) {
    if (key == kKeyEscape) {
        if (!linkBusy) closeSheet();
    } else if (key == kKeyTab) {
        focusField(field == &linkAddressField ? &linkPinField : &linkAddressField);
    } else if (key == kKeyEnter) {
        if (field == &linkAddressField && linkPinField.text.empty())
            focusField(&linkPinField);
        else
            submitLink();
    }
}

void App::drawLinkSheet(Rect r) {
    const Theme& t = theme();
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    drawSheetFrame(*this, r, {.title = u"Link to a Kivo server", .closeKind = kHotLinkBack});
    canvas.drawText(
        u"Mailboxes on your server come to this PC without their passwords. The server keeps "
        u"fetching mail while this PC is off; this PC catches up when it opens.",
        {x + 28, y + 64, w - 56, 40}, bodyFont(13.5f, 400), t[Role::dim], kAlignLeft, false, false, true);

    const FontSpec labelFont = headFont(10.5f, 700, true);
    const Color fill = mix(t[Role::background], t[Role::panel]);
    canvas.drawText(u"Server address", {x + 28, y + 118, w - 56, 16}, labelFont, t[Role::muted], kAlignLeft,
                    true, true, false);
    editField(linkAddressField, {x + 28, y + 138, w - 56, 40}, t.smallRadius, fill, t[Role::panelBorder],
              t[Role::accent], t[Role::text], t[Role::muted], bodyFont(14.5f, 400), 12, 12);
    canvas.drawText(u"Web PIN", {x + 28, y + 190, 200, 16}, labelFont, t[Role::muted], kAlignLeft, true, true,
                    false);
    editField(linkPinField, {x + 28, y + 210, 200, 40}, t.smallRadius, fill, t[Role::panelBorder],
              t[Role::accent], t[Role::text], t[Role::muted], bodyFont(14.5f, 400), 12, 12);
    canvas.drawText(
        u"Asked once. This PC gets its own key instead \u2014 you can sign it out any time on the "
        u"web under Settings \u2192 Devices.",
        {x + 244, y + 210, w - 272, 40}, bodyFont(12.5f, 400), t[Role::muted], kAlignLeft, false, false,
        true);
    if (!linkStatus.empty())
        canvas.drawText(linkStatus, {x + 28, y + 264, w - 56, 40}, bodyFont(13, 400),
                        linkBusy ? t[Role::dim] : t[Role::danger], kAlignLeft, false, false, true);

    drawSheetButtons(*this, x + w - 28, y + h - 62, 120, u"Link", u"Linking\u2026", linkBusy, kHotLinkSubmit,
                     kHotLinkBack);
}

}  // namespace kivo
