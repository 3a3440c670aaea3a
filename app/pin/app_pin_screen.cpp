// The PIN screen: the card the main window shows alone while locked, and what its keys do.

#include "app/app.h"

#include <exception>

#include "ui/wide_text.h"

namespace kivo {

namespace {

// The colour moved by `amount` of the way towards white, alpha included.
Color towardsWhite(Color c, float amount) {
    // An amount of 0.035 takes a channel of 0.2 to 0.2 + 0.8 * 0.035 = 0.228; 1 stays 1.
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount,
            c.a + (1 - c.a) * amount};
}

// A colour laid over an opaque one.
Color over(Color top, Color below) {
    // Mixes by the top colour's alpha and returns an opaque result: white at alpha 0.25 over black
    // gives 0.25. The alpha of `below` is ignored, so it has to be opaque.
    return {below.r + (top.r - below.r) * top.a, below.g + (top.g - below.g) * top.a,
            below.b + (top.b - below.b) * top.a, 1};
}

}  // namespace

void App::drawPinScreen(Rect r) {
    const Theme& t = theme();
    const float height = choosingPin ? 372 : 316;
    // Centred, then raised by 20: in a height of 800 the smaller card starts at (800 - 316) / 2 -
    // 20 = 222.
    const Rect card{r.x + (r.width - 400) / 2, r.y + (r.height - height) / 2 - 20, 400, height};
    canvas.fillRound(card, t.radius + 4,
                     t.id == "light" ? t[Role::panel] : towardsWhite(t[Role::sidebar], 0.035f));
    canvas.strokeRound(card, t.radius + 4, t[Role::sidebarLine], 1);

    canvas.drawLogo(card.x + (400 - 78.62f) / 2, card.y + 26, 58, 1);
    FontSpec wordFont = bodyFont(32, 700);
    float tw = canvas.measureText(u"kivo", wordFont);
    // The word and the dot after it are centred together. The dot's right edge is 7 + 4.5 = 11.5
    // past the word, hence the 12.
    float wx = card.x + (400 - tw - 12) / 2;
    canvas.drawText(u"kivo", {wx, card.y + 100, tw + 4, 40}, wordFont, t[Role::sidebarText], kAlignLeft, true,
                    true, false);
    canvas.fillCircle(wx + tw + 7, card.y + 130, 4.5f, t[Role::accent]);
    canvas.drawText(choosingPin ? u"CHOOSE A PIN FOR THIS PC" : u"ENTER YOUR PIN",
                    {card.x, card.y + 154, 400, 20}, headFont(11, 700, true), t[Role::sidebarMuted],
                    kAlignCentre, true, true, false);

    float y = card.y + 186;
    Color messageColor = t[Role::warning];
    Color hint = t[Role::sidebarMuted];
    hint.a *= 0.7f;
    auto field = [&](EditField& f, float at) {
        editField(f, {card.x + 70, at, 260, 48}, t.smallRadius, over(t[Role::sidebarPanel], t[Role::sidebar]),
                  t[Role::sidebarLine], t[Role::accent], t[Role::sidebarText], hint, headFont(22, 700, false),
                  16, 12);
    };
    // While locked out there is no field to type in, and the message moves up into its place.
    // Choosing a new PIN shows the fields regardless of the lockout.
    if (pinLock.lockedOut() && !choosingPin) {
        messageColor = t[Role::danger];
    } else {
        field(pinField, y);
        y += 58;
        if (choosingPin) {
            field(pinAgainField, y);
            y += 58;
        }
    }
    // `y` has moved down 58 for each field drawn, so this line follows the last one. A message
    // takes the place of the hint.
    const Rect line{card.x + 20, y, 360, 40};
    if (!pinMessage.empty())
        canvas.drawText(pinMessage, line, bodyFont(13, 500), messageColor, kAlignCentre, true, false, true);
    else
        canvas.drawText(choosingPin ? u"4+ digits. Remembered on this PC for 14 days after last use."
                                    : u"Press Enter to unlock",
                        line, bodyFont(12.5f, 400), t[Role::sidebarMuted], kAlignCentre, true, false, true);
}

// Tab switches between the two fields while choosing and is swallowed otherwise. Enter submits,
// and other keys are ignored here.
void App::pinFieldKey(EditField* field, int key) {
    if (key == kKeyTab) {
        if (choosingPin) focusField(field == &pinField ? &pinAgainField : &pinField);
        return;
    }
    if (key != kKeyEnter) return;
    // A derivation that fails shows its sentence in the message line; nothing else changes.
    try {
        if (choosingPin)
            choosePin(field);
        else
            enterPin();
    } catch (const std::exception& e) {
        pinMessage = toWide(e.what());
    }
}

// The order of the checks matters. A first PIN that is too short is refused before the second is
// looked at, and Enter in the first field with the second still empty moves on instead of
// reporting a mismatch. After a mismatch only the repetition is cleared, so the first PIN need not
// be typed again.
void App::choosePin(EditField* field) {
    if (pinField.text.size() < 4) {
        pinMessage = u"Use at least 4 digits";
        focusField(&pinField);
    } else if (field == &pinField && pinAgainField.text.empty()) {
        focusField(&pinAgainField);
    } else if (pinField.text == pinAgainField.text) {
        // If setPin throws, afterUnlock is not reached: the screen stays and `pinFieldKey` shows
        // the reason.
        pinLock.setPin(toUtf8(pinField.text));
        afterUnlock();
    } else {
        pinMessage = u"The two PINs don't match";
        pinAgainField.setText({});
        focusField(&pinAgainField);
    }
}

void App::enterPin() {
    std::string pin = toUtf8(pinField.text);
    // Emptied before the check, so the field is ready for another try however it ends, a thrown
    // error included.
    pinField.setText({});
    int triesLeft = 0;
    switch (pinLock.verify(pin, triesLeft)) {
        case PinCheck::right:
            afterUnlock();
            break;
        case PinCheck::lockedOut:
            pinMessage = kLockedOutText;
            break;
        case PinCheck::wrong:
            // `triesLeft` was filled in by `verify`; 1 takes the singular, as in "1 attempt left".
            pinMessage = u"Wrong PIN \u2014 " + toWide(std::to_string(triesLeft)) +
                         (triesLeft == 1 ? u" attempt left" : u" attempts left");
            break;
    }
}

}  // namespace kivo
