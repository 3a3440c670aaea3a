// The mailbox form without servers: opening it to add or edit, the autofill from the address, the switch
// to Microsoft sign-in, the security chips and colours, the checks before a test, its keys, its drawing
// (with "None" in the danger colour) and its scrolling in a low window.

#include <gtest/gtest.h>

#include "net/ms_signin_config.h"
#include "platform/keys.h"
#include "settings/provider_presets.h"
#include "tests/settings/settings_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

class AccountForm : public test::SettingsTest {
protected:
    std::string text(const std::string& key) { return app->formFieldText(key); }
    // Types into a field as the keyboard does, so the window's change handling runs.
    void typeInto(const std::string& key, const std::u16string& typed) {
        App::FormField* f = app->formField(key);
        app->focusField(&f->edit);
        f->edit.selectAll();
        key_(kKeyDelete);
        type(typed);
    }
    void key_(int k, bool ctrl = false, bool shift = false) { key(k, ctrl, shift); }
    // Whether any pixel of the region was painted in the colour.
    bool anyPixel(Rect r, unsigned colour) {
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                if (test::sameColour(at(x, y), colour)) return true;
        return false;
    }
};

TEST_F(AccountForm, AddingStartsEmptyAtTheAddressAndEditingShowsTheMailbox) {
    App& a = unlocked();
    ASSERT_EQ(a.sheet, kSheetAccountForm);
    EXPECT_EQ(a.formId, 0);
    ASSERT_EQ(a.formFields.size(), 9u);
    const char* keys[] = {"label",     "name",      "email",     "password", "imap_host",
                          "imap_port", "smtp_host", "smtp_port", "username"};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(a.formFields[i].key, keys[i]);
        EXPECT_EQ(a.formFields[i].advanced, i >= 4);
        EXPECT_EQ(a.formFields[i].edit.digitsOnly, i == 5 || i == 7);
    }
    EXPECT_TRUE(a.formField("password")->edit.password);
    EXPECT_EQ(a.focusedField, &a.formField("email")->edit);
    EXPECT_TRUE(a.formField("password")->edit.hint.empty());
    EXPECT_EQ(a.formColor, kAccountPalette[0]);

    Account stored;
    stored.label = "Work";
    stored.name = "Ann";
    stored.email = stored.username = "ann@example.test";
    stored.imapHost = "imap.example.test";
    stored.smtpHost = "smtp.example.test";
    stored.imapPort = 143;
    stored.smtpPort = 587;
    stored.imapSecurity = 2;
    stored.smtpSecurity = 0;
    stored.color = "#8b5cf6";
    stored.signature = "Ann\nExample";
    stored.password = "secret";
    const int64_t id = store().saveAccount(stored);
    a.openAccountForm(id);
    EXPECT_EQ(a.formId, id);
    EXPECT_EQ(text("label"), "Work");
    EXPECT_EQ(text("imap_port"), "143");
    EXPECT_EQ(text("smtp_port"), "587");
    EXPECT_EQ(text("password"), "");
    EXPECT_EQ(a.formField("password")->edit.hint, u"unchanged");
    EXPECT_EQ(a.formImapSecurity, 2);
    EXPECT_EQ(a.formSmtpSecurity, 0);
    EXPECT_EQ(a.formColor, "#8b5cf6");
    EXPECT_EQ(a.formSignature.text, u"Ann\nExample");
    EXPECT_EQ(a.focusedField, &a.formField("label")->edit);
    EXPECT_FALSE(a.formMsMode);

    // A Microsoft mailbox opens in Microsoft mode, saying who signed in.
    stored.id = id;
    stored.password = std::string(kOAuthBlobPrefix) + R"({"email":"ann@outlook.com","p":"ms","refresh":"r"})";
    store().saveAccount(stored);
    a.openAccountForm(id);
    EXPECT_TRUE(a.formMsMode);
    EXPECT_EQ(a.formMsStatus, u"Signed in with Microsoft as ann@outlook.com.");

    // The ninth mailbox takes the first colour again.
    a.accounts.resize(8);
    a.openAccountForm(0);
    EXPECT_EQ(a.formColor, kAccountPalette[0]);
    a.accounts.resize(3);
    a.openAccountForm(0);
    EXPECT_EQ(a.formColor, kAccountPalette[3]);
}

TEST_F(AccountForm, TheAddressFillsTheServersUntilTheUserTypesThem) {
    struct Step {
        const char* field;  // typed into
        std::u16string typed;
        std::string imapHost, imapPort, smtpHost, smtpPort;
        int imapSecurity, smtpSecurity;
        std::u16string status;
        std::string label;
        bool microsoft;
    };
    const std::u16string gmailNote =
        u"Gmail needs an app password (https://myaccount.google.com/apppasswords).";
    const Step steps[] = {
        // A known provider: its servers, its note, the label from the domain.
        {"email", u"ann@Gmail.com", "imap.gmail.com", "993", "smtp.gmail.com", "465", 1, 1, gmailNote,
         "Gmail", false},
        // Another address at the same domain keeps that label.
        {"email", u"bob@gmail.com", "imap.gmail.com", "993", "smtp.gmail.com", "465", 1, 1, gmailNote,
         "Gmail", false},
        // An unknown domain: mail.<domain>, 993 and 465, no note, the new label.
        {"email", u"bob@example.org", "mail.example.org", "993", "mail.example.org", "465", 1, 1, u"",
         "Example", false},
        // A consumer Microsoft domain: Microsoft sign-in with its servers.
        {"email", u"carl@outlook.com", kMicrosoftImapHost, "993", kMicrosoftConsumerSmtpHost, "587", 1, 2,
         u"Outlook.com: sign in with Microsoft (no password).", "Outlook", true},
        // Back to a plain domain: password mode again.
        {"email", u"carl@fastmail.example", "mail.fastmail.example", "993", "mail.fastmail.example", "465", 1,
         1, u"", "Fastmail", false},
        // A label the user typed stays.
        {"label", u"Private", "mail.fastmail.example", "993", "mail.fastmail.example", "465", 1, 1, u"",
         "Private", false},
        {"email", u"carl@icloud.com", "imap.mail.me.com", "993", "smtp.mail.me.com", "587", 1, 2,
         u"iCloud needs an app-specific password.", "Private", false},
        // A host the user typed stops the autofill of the servers.
        {"imap_host", u"in.example.net", "in.example.net", "993", "smtp.mail.me.com", "587", 1, 2,
         u"iCloud needs an app-specific password.", "Private", false},
        {"email", u"carl@yahoo.com", "in.example.net", "993", "smtp.mail.me.com", "587", 1, 2,
         u"iCloud needs an app-specific password.", "Private", false},
    };
    App& a = unlocked();
    for (const Step& s : steps) {
        typeInto(s.field, s.typed);
        const std::string what = toUtf8(s.typed);
        EXPECT_EQ(text("imap_host"), s.imapHost) << what;
        EXPECT_EQ(text("imap_port"), s.imapPort) << what;
        EXPECT_EQ(text("smtp_host"), s.smtpHost) << what;
        EXPECT_EQ(text("smtp_port"), s.smtpPort) << what;
        EXPECT_EQ(a.formImapSecurity, s.imapSecurity) << what;
        EXPECT_EQ(a.formSmtpSecurity, s.smtpSecurity) << what;
        EXPECT_EQ(a.formStatus, s.status) << what;
        EXPECT_FALSE(a.formStatusError) << what;
        EXPECT_EQ(text("label"), s.label) << what;
        EXPECT_EQ(a.formMsMode, s.microsoft) << what;
    }

    // Editing a mailbox never autofills.
    const int64_t id = addMailbox("dan@example.test");
    a.openAccountForm(id);
    typeInto("email", u"dan@gmail.com");
    EXPECT_EQ(text("imap_host"), "imap.example.invalid");
}

TEST_F(AccountForm, MicrosoftSignInAndBackKeepWhatWasTyped) {
    EXPECT_TRUE(isMicrosoftAddress("a@Hotmail.co.uk"));
    EXPECT_TRUE(isMicrosoftAddress("a@passport.com"));
    EXPECT_FALSE(isMicrosoftAddress("a@contoso.com"));
    EXPECT_FALSE(isMicrosoftAddress("outlook.com"));

    App& a = unlocked();
    typeInto("email", u"ann@contoso.com");
    ASSERT_EQ(text("imap_host"), "mail.contoso.com");
    int generation = a.sheetGen;
    clickKind(kHotMsSwitch);
    EXPECT_TRUE(a.formMsMode);
    EXPECT_EQ(a.sheetGen, generation + 1);
    // A Microsoft 365 address: Microsoft's servers, sending through the Microsoft 365 host.
    EXPECT_EQ(text("imap_host"), kMicrosoftImapHost);
    EXPECT_EQ(text("smtp_host"), kMicrosoft365SmtpHost);
    EXPECT_EQ(text("smtp_port"), "587");
    EXPECT_EQ(a.formSmtpSecurity, 2);
    a.formMsCode = u"KABCD";
    a.formMsBlob = "oauth2:{}";
    clickKind(kHotMsSwitch);
    EXPECT_FALSE(a.formMsMode);
    EXPECT_TRUE(a.formMsCode.empty());
    EXPECT_EQ(a.formMsBlob, "oauth2:{}");
    EXPECT_EQ(text("imap_host"), kMicrosoftImapHost);
    // A host the user typed is kept when switching to Microsoft.
    a.setFormField("imap_host", "in.contoso.com");
    clickKind(kHotMsSwitch);
    EXPECT_TRUE(a.formMsMode);
    EXPECT_EQ(text("imap_host"), "in.contoso.com");
}

TEST_F(AccountForm, ChipsSwatchesAndServerSettingsChangeOnClick) {
    App& a = unlocked();
    for (int expected : {2, 0, 1, 2}) {
        clickKind(kHotImapSecurity);
        EXPECT_EQ(a.formImapSecurity, expected);
    }
    a.formSmtpSecurity = 7;  // counts as none
    clickKind(kHotSmtpSecurity);
    EXPECT_EQ(a.formSmtpSecurity, 1);
    clickKind(kHotColorSwatch, 0, 0, 4);
    EXPECT_EQ(a.formColor, kAccountPalette[4]);
    clickKind(kHotServerSettings);
    EXPECT_TRUE(a.formServerOpen);
    clickKind(kHotFormCancel);
    EXPECT_EQ(a.sheet, kSheetNone);
}

TEST_F(AccountForm, TheObviousFieldsAreCheckedBeforeAnyConnection) {
    struct Case {
        const char* email;
        const char* password;
        const char* imapHost;
        bool microsoft;
        std::u16string status;
        bool serversOpened;
    };
    const Case cases[] = {
        {"no-at-sign", "", "", false, u"Enter the email address.", false},
        {"ann@example.test", "", "imap.example.test", false,
         u"Enter the password (for Gmail, AOL, Verizon and Yahoo: an app password).", false},
        {"ann@example.test", "", "imap.example.test", true, u"Sign in with Microsoft first.", false},
        {"ann@example.test", "pw", "", false, u"Enter the IMAP and SMTP servers.", true},
    };
    App& a = unlocked();
    for (const Case& c : cases) {
        a.openAccountForm(0);
        a.setFormField("email", c.email);
        a.setFormField("password", c.password);
        a.setFormField("imap_host", c.imapHost);
        a.setFormField("smtp_host", c.imapHost);
        a.formMsMode = c.microsoft;
        clickKind(kHotFormSave);
        EXPECT_EQ(a.formStatus, c.status) << c.email;
        EXPECT_TRUE(a.formStatusError);
        EXPECT_FALSE(a.formBusy);
        EXPECT_EQ(a.formServerOpen, c.serversOpened) << c.email;
        EXPECT_EQ(a.workers.running(), 0u);
    }
    EXPECT_TRUE(store().accounts().empty());
}

TEST_F(AccountForm, TheMailboxIsBuiltFromTheFormOverTheStoredOne) {
    App& a = unlocked();
    a.setFormField("email", " ann@example.test ");
    a.setFormField("password", " spaced pw ");
    a.setFormField("imap_host", "imap.example.test");
    a.setFormField("smtp_host", "smtp.example.test");
    a.setFormField("imap_port", "");
    a.setFormField("smtp_port", "99999999999");
    Account built = a.accountFromForm();
    EXPECT_EQ(built.id, 0);
    EXPECT_EQ(built.email, "ann@example.test");
    EXPECT_EQ(built.label, "ann@example.test");
    EXPECT_EQ(built.username, "ann@example.test");
    EXPECT_EQ(built.password, " spaced pw ");  // exactly as typed
    EXPECT_EQ(built.imapPort, 993);
    EXPECT_EQ(built.smtpPort, 465);
    EXPECT_EQ(built.kind, "local");

    // Editing: an empty password field keeps the saved password, a Microsoft sign-in is kept in Microsoft
    // mode, and a Microsoft mailbox switched to a password needs one.
    const int64_t id = addMailbox("bob@example.test");
    a.openAccountForm(id);
    EXPECT_EQ(a.accountFromForm().password, "secret");
    a.setFormField("password", "new");
    EXPECT_EQ(a.accountFromForm().password, "new");
    Account ms = *store().account(id);
    ms.password = "oauth2:{\"refresh\":\"r\"}";
    store().saveAccount(ms);
    a.openAccountForm(id);
    EXPECT_EQ(a.accountFromForm().password, ms.password);
    a.msServerDefaults(false);
    EXPECT_EQ(a.accountFromForm().password, "");
    clickKind(kHotFormSave);
    EXPECT_EQ(a.formStatus, u"Enter the password (for Gmail, AOL, Verizon and Yahoo: an app password).");
}

TEST_F(AccountForm, KeysMoveThroughTheDrawnFieldsSaveAndClose) {
    App& a = unlocked();
    paint();
    auto focused = [&] { return a.focusedField ? a.formField(a.focusedField)->key : std::string(); };
    ASSERT_EQ(focused(), "email");
    key_(kKeyTab);
    EXPECT_EQ(focused(), "password");
    key_(kKeyTab);
    EXPECT_EQ(a.focusedArea, &a.formSignature);
    a.setFormField("label", "Home");
    key_(kKeyTab);  // the server settings are not drawn: round to the first field
    EXPECT_EQ(focused(), "label");
    // All of its text selected, to be typed over.
    EXPECT_EQ(a.focusedField->anchor, 0u);
    EXPECT_EQ(a.focusedField->caret, 4u);
    key_(kKeyTab, false, true);
    EXPECT_EQ(a.focusedArea, &a.formSignature);
    key_(kKeyTab, false, true);
    EXPECT_EQ(focused(), "password");
    // Enter tests (here: the check of the address); Esc closes.
    key_(kKeyEnter);
    EXPECT_EQ(a.formStatus, u"Enter the email address.");
    key_(kKeyEscape);
    EXPECT_EQ(a.sheet, kSheetNone);

    // In the signature Enter is a new line, Ctrl+Enter tests and Esc closes.
    a.openAccountForm(0);
    a.focusArea(&a.formSignature);
    type(u"Ann");
    key_(kKeyEnter);
    type(u"B");
    EXPECT_EQ(a.formSignature.text, u"Ann\nB");
    key_(kKeyEnter, true);
    EXPECT_EQ(a.formStatus, u"Enter the email address.");
    key_(kKeyEscape);
    EXPECT_EQ(a.sheet, kSheetNone);
}

TEST_F(AccountForm, TheDrawingRegistersItsControlsAndShowsNoneInTheDangerColour) {
    App& a = unlocked();
    clickKind(kHotServerSettings);
    a.formImapSecurity = 2;
    a.formSmtpSecurity = 0;
    paint();
    HotRect* imapChip = hotOfKind(kHotImapSecurity);
    HotRect* smtpChip = hotOfKind(kHotSmtpSecurity);
    ASSERT_TRUE(imapChip && smtpChip);
    EXPECT_EQ(smtpChip->tooltip, u"Click to change");
    EXPECT_TRUE(anyPixel(smtpChip->rect, role(Role::danger)));
    EXPECT_FALSE(anyPixel(imapChip->rect, role(Role::danger)));
    EXPECT_TRUE(anyPixel(imapChip->rect, role(Role::text)));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(hotOfKind(kHotColorSwatch, i)) << i;
    EXPECT_TRUE(hotOfKind(kHotFormSave));
    EXPECT_TRUE(hotOfKind(kHotMsSwitch));
    for (const App::FormField& f : a.formFields) EXPECT_TRUE(f.edit.placed) << f.key;
    // A click on the chip itself cycles it.
    press(*smtpChip);
    EXPECT_EQ(a.formSmtpSecurity, 1);

    // While busy, "Test & save" takes no click.
    a.formBusy = true;
    paint();
    EXPECT_FALSE(hotOfKind(kHotFormSave));

    // Without an application id, Microsoft mode says so and its button does nothing.
    store().setSetting("ms.client_id", "");
    a.formBusy = false;
    clickKind(kHotMsSwitch);
    paint();
    if (!microsoftSignInConfigured(store())) {
        EXPECT_FALSE(hotOfKind(kHotMsSignIn));
    }
}

TEST_F(AccountForm, InALowWindowTheFormScrollsAndItsButtonsStay) {
    App& a = unlocked(760, 480);
    clickKind(kHotServerSettings);
    paint();
    Rect sheet = a.sheetRect(a.clientRect());
    ASSERT_FLOAT_EQ(sheet.height, 450);
    HotRect* save = hotOfKind(kHotFormSave);
    ASSERT_TRUE(save);
    EXPECT_FLOAT_EQ(save->rect.y, sheet.y + sheet.height - 62);
    // The username row is below the fold: it takes no click until scrolled to.
    HotRect* user = nullptr;
    for (HotRect& h : a.hots)
        if (h.field == &a.formField("username")->edit) user = &h;
    ASSERT_TRUE(user);
    EXPECT_FLOAT_EQ(user->rect.height, 0);

    WindowMessage wheel;
    wheel.code = MsgCode::wheel;
    wheel.x = static_cast<int>(sheet.x + 10);
    wheel.y = static_cast<int>(sheet.y + 40);
    wheel.delta = -120 * 10;
    send(wheel);
    paint();
    EXPECT_FLOAT_EQ(a.formScroll, 836 - 450);
    for (HotRect& h : a.hots)
        if (h.field == &a.formField("username")->edit) {
            EXPECT_GT(h.rect.height, 30);
        }
    EXPECT_FLOAT_EQ(hotOfKind(kHotFormSave)->rect.y, save->rect.y);

    // Tab to a field above the view brings it back into view.
    a.focusField(&a.formField("imap_port")->edit);
    key_(kKeyTab, false, true);  // back to the IMAP host
    key_(kKeyTab, false, true);  // back to the signature
    key_(kKeyTab, false, true);  // back to the password
    paint();
    EXPECT_EQ(a.focusedField, &a.formField("password")->edit);
    EXPECT_LE(a.formScroll, 200);
}

}  // namespace
}  // namespace kivo
