// Drawing the mailbox form: its panel, fields, the password or Microsoft sign-in block, signature, colours,
// "Server settings", buttons and status line. In a window too low for the whole form, everything above
// the buttons scrolls (the wheel, and the focus moving to a field out of view) while the buttons stay.

#include <algorithm>

#include "app/app.h"
#include "net/ms_signin.h"
#include "net/ms_signin_config.h"
#include "settings/provider_presets.h"
#include "ui/color_blend.h"
#include "ui/parse_color.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Rectangles that don't meet give a zero size, not a negative one: a box from y 500 to 540 against
// a view ending at 480 gets height 0.
Rect intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The height the buttons keep at the bottom of a form that scrolls.
constexpr float kButtonBand = 72;

}  // namespace

// The label takes 16 and the box 38, starting 20 down, so a field needs the 58 its callers pass;
// r.height itself isn't read.
void App::drawFormField(FormField& field, Rect r) {
    const Theme& t = theme();
    canvas.drawText(field.label, {r.x, r.y, r.width, 16}, headFont(10.5f, 700, true), t[Role::muted],
                    kAlignLeft, true, true, false);
    editField(field.edit, {r.x, r.y + 20, r.width, 38}, t.smallRadius,
              mix(t[Role::background], t[Role::panel]), t[Role::panelBorder], t[Role::accent], t[Role::text],
              withAlpha(t[Role::muted], 0.8f), bodyFont(14, 400), 12, 12);
}

// Laid out like drawFormField so that it lines up with the host and port beside it. `kind` tells a
// click on the IMAP picker from one on the SMTP picker.
void App::drawSecurityPicker(int security, Rect r, int kind) {
    const Theme& t = theme();
    canvas.drawText(u"Security", {r.x, r.y, 130, 16}, headFont(10.5f, 700, true), t[Role::muted], kAlignLeft,
                    true, true, false);
    const Rect box{r.x, r.y + 20, r.width, 38};
    canvas.strokeRound(box, t.smallRadius, t[Role::panelBorder], 1);
    // Every value but 1 and 2 counts as no encryption and is drawn in the danger colour.
    const bool none = security != 1 && security != 2;
    canvas.drawText(security == 1   ? u"SSL/TLS"
                    : security == 2 ? u"STARTTLS"
                                    : u"None",
                    box, headFont(12, 700, false), none ? t[Role::danger] : t[Role::text], kAlignCentre, true,
                    true, false);
    addHot(box, kind).tooltip = u"Click to change";
}

// Paints the form and registers its clickable areas in the same pass. The scroll is settled first,
// then the content is drawn clipped and measured from the scrolled top T, and last come the
// buttons, measured from the sheet r, so they stay put.
void App::drawAccountForm(Rect r) {
    const Theme& t = theme();
    // Cleared before each paint so that a field left undrawn this time drops out of the Tab order
    // in formFieldKey.
    for (FormField& f : formFields) f.edit.placed = false;
    formSignature.placed = false;

    const float F = formHeight();
    // For a sheet 500 high and a form of 636, the view is 428 and the scroll at most 136. The view
    // then ends at 564, which is 72 short of the form's end: the band the fixed buttons cover.
    const bool scrolls = r.height < F;
    const float viewHeight = scrolls ? r.height - kButtonBand : r.height;
    const float maxScroll = scrolls ? F - r.height : 0;
    const float L = r.x + 28, CW = r.width - 56, R = r.x + r.width;
    const float J0 = 278 + (formMsMode && !formMsCode.empty() ? 74 : 0);  // J relative to the top

    // The focused box, where a Tab moved the focus, is brought into view.
    if (scrolls && formFollowFocus) {
        // Stays -1 when none of the form's boxes has the focus, and the scroll is then left alone.
        float top = -1, bottom = -1;
        for (size_t i = 0; i < formFields.size(); ++i) {
            if (focusedField != &formFields[i].edit) continue;
            // Tops of label, name, address and password, the first two sharing a row. They repeat
            // the offsets used in the drawing below and must change with them.
            static const float rowTop[] = {68, 68, 138, 208};
            if (i < 4) {
                top = rowTop[i];
            } else {
                // Integer division pairs host with port: indexes 4 and 5 give row 0, 6 and 7 row
                // 1, and 8, the username, row 2.
                top = J0 + 192 + 70 * ((i - 4) / 2);
            }
            bottom = top + 58;
        }
        if (focusedArea == &formSignature) top = J0, bottom = J0 + 106;
        if (top >= 0) {
            // Keeps a margin of 8 on either side. With a view of 428, an IMAP server box from 470
            // to 528 moves the scroll from 0 to 528 + 8 - 428 = 108.
            if (top - 8 < formScroll) formScroll = top - 8;
            if (bottom + 8 > formScroll + viewHeight) formScroll = bottom + 8 - viewHeight;
        }
    }
    // Dropped after one paint, so the wheel can then move the focused box out of view.
    formFollowFocus = false;
    // Also pulls the scroll back when the form gets shorter, as when the server settings are
    // closed, and to 0 when everything fits.
    formScroll = std::clamp(formScroll, 0.0f, maxScroll);

    // Panel.
    drawSheetPanel(*this, r);

    const Rect view{r.x, r.y, r.width, viewHeight};
    // Areas added from here until the clip ends belong to the scrolling part and are trimmed to
    // the view afterwards.
    const size_t firstHot = hots.size();
    canvas.pushClip(view);
    const float T = r.y - formScroll;

    // Title and close button.
    drawSheetHead(*this, {r.x, T, r.width, r.height},
                  {.title = formId == 0 ? u"Add a mailbox" : u"Edit mailbox",
                   .titleWidth = CW,
                   .page = true,
                   .closeKind = kHotFormCancel});

    // Label and name, then the address.
    const float half = (CW - 14) / 2;
    // The fields must exist by now: openAccountForm creates them, and the lookups aren't checked
    // for null.
    drawFormField(*formField("label"), {L, T + 68, half, 58});
    drawFormField(*formField("name"), {L + half + 14, T + 68, half, 58});
    drawFormField(*formField("email"), {L, T + 138, CW, 58});

    // The sign-in area.
    auto link = [&](const std::u16string& text, Rect box, const std::u16string& tip) {
        const bool hover = isHot(box);
        canvas.drawText(text, box, bodyFont(12, 600), hover ? t[Role::accent] : t[Role::muted], kAlignRight,
                        true, true, false);
        // Both links, to Microsoft sign-in and back to a password, register the same kind, so its
        // handler has to go by formMsMode.
        addHot(box, kHotMsSwitch).tooltip = tip;
    };
    if (!formMsMode) {
        drawFormField(*formField("password"), {L, T + 208, CW, 58});
        link(u"Microsoft account? Sign in instead", {L + CW - 210, T + 206, 210, 18},
             u"Outlook.com, Hotmail, Live, MSN and Microsoft 365 sign in with Microsoft \u2014 no password");
    } else {
        // Without a configured sign-in the button is drawn muted and gets no clickable area.
        const bool available = microsoftSignInConfigured(db);
        canvas.drawText(u"Microsoft account", {L, T + 208, CW, 16}, headFont(10.5f, 700, true),
                        t[Role::muted], kAlignLeft, true, true, false);
        link(u"Use a password instead", {L + CW - 150, T + 206, 150, 18}, u"");
        const Rect button{L, T + 228, 210, 38};
        if (available && isHot(button)) canvas.fillRound(button, t.smallRadius, t[Role::hover]);
        canvas.strokeRound(button, t.smallRadius, t[Role::panelBorder], 1);
        canvas.drawIcon("user", button.x + 12, button.y + 11, 16, available ? t[Role::dim] : t[Role::muted],
                        2, false);
        // The blob covers a sign-in made in this opening; the text search covers a saved one, for
        // which openAccountForm sets only the status.
        const bool signedIn = !formMsBlob.empty() || formMsStatus.find(u"Signed in") != std::u16string::npos;
        canvas.drawText(signedIn ? u"Sign in again" : u"Sign in with Microsoft",
                        {button.x + 36, button.y, 170, button.height}, bodyFont(13.5f, 600),
                        available ? t[Role::text] : t[Role::muted], kAlignLeft, true, true, false);
        if (available) addHot(button, kHotMsSignIn);
        std::u16string status =
            available ? formMsStatus : u"Microsoft sign-in isn't set up in this copy of Kivo (no app ID).";
        if (status.empty()) status = u"No password needed.";
        // Wrapped when long, and centred on the button's height as a whole.
        const FontSpec statusFont = bodyFont(13, 400);
        // A text 18 high starts (38 - 18) / 2 = 10 below the button's top. The cap at 38 keeps a
        // long one from starting above it.
        const float statusHeight = std::min(38.0f, canvas.measureWrapped(status, statusFont, CW - 224));
        canvas.drawText(status, {L + 224, T + 228 + (38 - statusHeight) / 2, CW - 224, statusHeight + 2},
                        statusFont, formMsBlob.empty() ? t[Role::muted] : t[Role::success], kAlignLeft, false,
                        false, true);
        // The box is 64 high with 10 below it, which makes the 74 counted in J0 and formHeight.
        if (!formMsCode.empty()) {
            const Rect box{L, T + 278, CW, 64};
            canvas.fillRound(box, t.smallRadius, t[Role::background]);
            canvas.strokeRound(box, t.smallRadius, t[Role::line], 1);
            canvas.drawText(u"Go to " + formMsUrl + u" and enter:", {box.x + 14, box.y + 6, CW - 28, 20},
                            bodyFont(12.5f, 400), t[Role::dim], kAlignLeft, true, true, false);
            canvas.drawText(formMsCode, {box.x + 14, box.y + 26, 200, 32}, headFont(22, 700, false),
                            t[Role::text], kAlignLeft, true, true, false);
            const Rect open{L + CW - 14 - 190, box.y + 26, 190, 30};
            // Only Microsoft's own sign-in page is opened; any other address stays text to read.
            if (isMicrosoftSignInPage(toUtf8(formMsUrl))) {
                canvas.fillRound(open, t.smallRadius, t[Role::accent]);
                canvas.drawText(u"Open Microsoft sign-in", open, bodyFont(13, 600), t[Role::onAccent],
                                kAlignCentre, true, true, false);
                addHot(open, kHotMsOpenPage);
            }
            // Placed from the open button's rectangle, so it keeps its position even when that
            // button isn't drawn.
            const Rect copy{open.x - 90, open.y, 80, 30};
            canvas.strokeRound(copy, t.smallRadius, t[Role::panelBorder], 1);
            canvas.drawText(u"Copy", copy, bodyFont(13, 600), t[Role::text], kAlignCentre, true, true, false);
            addHot(copy, kHotMsCopyCode).tooltip = u"Copy the code";
        }
    }

    // Signature.
    const float J = T + J0;
    canvas.drawText(u"Signature", {L, J, CW, 16}, headFont(10.5f, 700, true), t[Role::muted], kAlignLeft,
                    true, true, false);
    const Rect sigBox{L, J + 20, CW, 86};
    canvas.fillRound(sigBox, t.smallRadius, mix(t[Role::panel], t[Role::background]));
    if (focusedArea == &formSignature)
        canvas.strokeRound(sigBox, t.smallRadius, t[Role::accent], 1.5f);
    else
        canvas.strokeRound(sigBox, t.smallRadius, t[Role::panelBorder], 1);
    HotRect& sigHot =
        textArea(formSignature, {sigBox.x + 12, sigBox.y + 9, sigBox.width - 24, sigBox.height - 18},
                 t[Role::text], withAlpha(t[Role::muted], 0.8f), t[Role::accent], bodyFont(14, 400));
    // Widened from the text to the whole box, so a click on the padding counts too.
    sigHot.rect = sigBox;

    // Colour.
    canvas.drawText(u"Color", {L, J + 122, 60, 20}, headFont(10.5f, 700, true), t[Role::muted], kAlignLeft,
                    true, true, false);
    for (size_t i = 0; i < kAccountPalette.size(); ++i) {
        const float x = L + 70 + 32 * i, y = J + 116;
        canvas.fillCircle(x + 13, y + 13, 13, parseColor(kAccountPalette[i]));
        // A stored colour that isn't in the palette leaves every swatch without a ring.
        if (formColor == kAccountPalette[i]) canvas.strokeRound({x - 4, y - 4, 34, 34}, 17, t[Role::text], 2);
        addHot({x, y, 26, 26}, kHotColorSwatch).index = static_cast<int>(i);
    }

    // Server settings.
    canvas.drawIcon(formServerOpen ? "chevron" : "right", L, J + 161, 16, t[Role::accent], 2, false);
    canvas.drawText(u"Server settings", {L + 22, J + 156, 200, 26}, bodyFont(13.5f, 600), t[Role::accent],
                    kAlignLeft, true, true, false);
    addHot({L, J + 156, 220, 26}, kHotServerSettings);
    if (formServerOpen) {
        // The 248 is a gap of 14, the port's 90, another gap of 14 and the security picker's 130.
        const float hostWidth = CW - 248;
        for (int row = 0; row < 2; ++row) {
            // The 192 and the step of 70 are repeated in the focus scrolling above; the username
            // follows as a third row at 192 + 140 = 332.
            const float y = J + 192 + 70 * row;
            drawFormField(*formField(row == 0 ? "imap_host" : "smtp_host"), {L, y, hostWidth, 58});
            drawFormField(*formField(row == 0 ? "imap_port" : "smtp_port"), {L + hostWidth + 14, y, 90, 58});
            drawSecurityPicker(row == 0 ? formImapSecurity : formSmtpSecurity,
                               {L + hostWidth + 118, y, 130, 58},
                               row == 0 ? kHotImapSecurity : kHotSmtpSecurity);
        }
        drawFormField(*formField("username"), {L, J + 332, CW, 58});
    }

    // Status line, above the buttons' place.
    const float B = T + F - 62;
    // The text gets what is left down to 8 above the buttons' place. With server settings closed
    // and no code, that runs from 466 to 566 below T, 100 high.
    if (!formStatus.empty()) {
        const float top = J + (formServerOpen ? 402 : 192) - 4;
        canvas.drawText(formStatus, {L, top, CW, std::max(0.0f, B - 8 - top)}, bodyFont(13, 400),
                        formStatusError ? t[Role::danger] : t[Role::muted], kAlignLeft, false, false, true);
    }
    // Must come before the buttons, which lie below the view when the form scrolls and would be
    // clipped away.
    canvas.popClip();

    // What scrolled out of view takes no clicks.
    for (size_t i = firstHot; i < hots.size(); ++i) hots[i].rect = intersect(hots[i].rect, view);

    // Buttons, at the bottom of the sheet.
    const float buttonsTop = r.y + r.height - 62;
    // The line sits on the view's lower edge, 10 above the buttons, to show where the scrolling
    // part ends.
    if (scrolls)
        canvas.line(r.x + 1, r.y + viewHeight - 0.5f, R - 1, r.y + viewHeight - 0.5f, t[Role::line], 1);
    const FontSpec buttonFont = t.capsButtons ? headFont(12.5f, 600, true) : bodyFont(14.5f, 600);
    const Rect save{R - 178, buttonsTop, 150, 40};
    canvas.fillRound(save, t.smallRadius, withAlpha(t[Role::accent], formBusy ? 0.5f : 1));
    canvas.drawText(formBusy ? u"Checking\u2026" : u"Test & save", save, buttonFont, t[Role::onAccent],
                    kAlignCentre, true, true, false);
    // While a check runs, the faded button has no clickable area, so a click can't start a second
    // save; Cancel keeps working.
    if (!formBusy) addHot(save, kHotFormSave);
    const Rect cancel{save.x - 110, buttonsTop, 100, 40};
    canvas.strokeRound(cancel, t.smallRadius, t[Role::panelBorder], 1);
    canvas.drawText(u"Cancel", cancel, buttonFont, t[Role::dim], kAlignCentre, true, true, false);
    // The same kind as the close button in the title, so both are handled alike.
    addHot(cancel, kHotFormCancel);
}

}  // namespace kivo
