// The mailbox form: opening it to add or edit a mailbox, its fields, the autofill from the address, the
// switch between a password and Microsoft sign-in, and its keys.

#include <optional>

#include "app/app.h"
#include "core/text.h"
#include "net/ms_signin_config.h"
#include "platform/keys.h"
#include "settings/provider_presets.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

// Appends one field. Its place in the list matters as well as its key: Tab visits the fields in
// list order, and drawAccountForm works out a focused field's row from its index.
void App::addFormField(const std::string& key, const std::u16string& label, bool password, bool advanced,
                       const std::u16string& placeholder) {
    FormField f;
    f.key = key;
    f.label = label;
    f.edit.hint = placeholder;
    f.edit.password = password;
    // Derived from the key, so imap_port and smtp_port match, as would a new key with "port"
    // anywhere in it.
    f.edit.digitsOnly = key.find("port") != std::string::npos;
    f.advanced = advanced;
    formFields.push_back(std::move(f));
}

// Null for an unknown key. The painting code uses the result unchecked, so a key changed in
// openAccountForm must change there too.
App::FormField* App::formField(const std::string& key) {
    for (FormField& f : formFields)
        if (f.key == key) return &f;
    return nullptr;
}

// Matches by address, not by content; null for an edit box that isn't one of the form's.
App::FormField* App::formField(const EditField* edit) {
    for (FormField& f : formFields)
        if (&f.edit == edit) return &f;
    return nullptr;
}

void App::setFormField(const std::string& key, const std::string& text) {
    for (FormField& f : formFields)
        if (f.key == key) f.edit.setText(toWide(text));
}

// An unknown key and a blank field both come back as an empty string.
std::string App::formFieldText(const std::string& key) {
    FormField* f = formField(key);
    return f ? trim(toUtf8(f->edit.text)) : std::string();
}

// With id 0 the form adds a mailbox, otherwise it edits that one. State left by the previous
// opening is cleared first, then the stored account, if found, fills the fields.
void App::openAccountForm(int64_t id) {
    sheet = kSheetAccountForm;
    formId = id;
    formStatus.clear();
    formStatusError = false;
    formBusy = false;
    // The fields are built once and reused: later openings only empty their text.
    if (formFields.empty()) {
        addFormField("label", u"Label", false, false, u"Home, Work\u2026");
        addFormField("name", u"Your name", false, false, u"Shown to people you email");
        addFormField("email", u"Email address", false, false, u"you@example.com");
        addFormField("password", u"Password / app password", true, false, u"");
        addFormField("imap_host", u"IMAP server", false, true, u"imap.example.com");
        addFormField("imap_port", u"Port", false, true, u"993");
        addFormField("smtp_host", u"SMTP server", false, true, u"smtp.example.com");
        addFormField("smtp_port", u"Port", false, true, u"465");
        addFormField("username", u"Username", false, true, u"usually your email address");
        formSignature.hint = u"Signature added to new messages and replies (optional)";
    } else {
        for (FormField& f : formFields) f.edit.setText(u"");
    }
    formSignature.setText(u"");
    formSignature.modified = false;
    // Marks this opening. msServerDefaults raises sheetGen again but leaves formOpenGeneration
    // alone, so the two can differ while the form is open.
    formOpenGeneration = ++sheetGen;
    formMsMode = false;
    formMsBlob.clear();
    formMsCode.clear();
    formMsUrl.clear();
    formMsStatus.clear();
    formServerOpen = false;
    // 1 is SSL/TLS and 2 is STARTTLS; drawSecurityPicker shows other values as None.
    formImapSecurity = formSmtpSecurity = 1;
    // Goes round the palette by the number of mailboxes: with 8 colours, a tenth mailbox (9 exist)
    // gets index 1.
    formColor = kAccountPalette[accounts.size() % kAccountPalette.size()];
    formScroll = 0;

    std::optional<Account> stored = id != 0 ? db.account(id) : std::nullopt;
    FormField* password = formField("password");
    if (stored) {
        setFormField("label", stored->label);
        setFormField("name", stored->name);
        setFormField("email", stored->email);
        setFormField("imap_host", stored->imapHost);
        setFormField("imap_port", std::to_string(stored->imapPort));
        setFormField("smtp_host", stored->smtpHost);
        setFormField("smtp_port", std::to_string(stored->smtpPort));
        setFormField("username", stored->username);
        formSignature.setText(toWide(stored->signature));
        formSignature.modified = false;
        // A saved password is never shown.
        password->edit.hint = u"unchanged";
        formImapSecurity = stored->imapSecurity;
        formSmtpSecurity = stored->smtpSecurity;
        formColor = stored->color;
        // The password column can hold a Microsoft sign-in instead of a password. drawAccountForm
        // looks for "Signed in" in the status below to offer "Sign in again", so that wording must
        // stay.
        if (isOAuthBlob(stored->password)) {
            formMsMode = true;
            std::string email = oauthBlobEmail(stored->password);
            formMsStatus =
                u"Signed in with Microsoft" + (email.empty() ? u"" : u" as " + toWide(email)) + u".";
        }
        focusField(&formField("label")->edit);
    } else {
        // The field is reused, so "unchanged" from an earlier edit would otherwise still show
        // here.
        password->edit.hint.clear();
        focusField(&formField("email")->edit);
    }
    invalidate();
}

// Fills servers, ports, security and label from the address's domain: a known provider's preset,
// or else a guess. Without an "@" it changes nothing.
void App::autofillFromEmail() {
    FormField* emailField = formField("email");
    if (!emailField) return;
    const std::string address = toUtf8(emailField->edit.text);
    if (address.find('@') == std::string::npos) return;
    const std::string domain = addressDomain(address);
    // A mailbox being edited, or a server the user typed, is never overwritten.
    const std::string host = formFieldText("imap_host");
    if (formId != 0) return;
    // A guess such as "mail.example.org" may be replaced after the address changes;
    // "mx.example.org" ends the autofill here, label included.
    if (!host.empty() && !host.starts_with("mail.") && !host.starts_with("imap.") &&
        host != kMicrosoftImapHost)
        return;

    if (const ProviderPreset* p = presetForDomain(domain)) {
        setFormField("imap_host", p->imapHost);
        setFormField("imap_port", std::to_string(p->imapPort));
        setFormField("smtp_host", p->smtpHost);
        setFormField("smtp_port", std::to_string(p->smtpPort));
        formImapSecurity = p->imapSecurity;
        formSmtpSecurity = p->smtpSecurity;
        formStatus = p->note;
    } else {
        setFormField("imap_host", "mail." + domain);
        setFormField("imap_port", "993");
        setFormField("smtp_host", "mail." + domain);
        setFormField("smtp_port", "465");
        formImapSecurity = formSmtpSecurity = 1;
        formStatus.clear();
    }
    formStatusError = false;
    const bool microsoft = isMicrosoftAddress(address);
    // Called only on a change of mode, because each call drops a running sign-in. It follows the
    // server fields so that Microsoft's host can replace a guessed "mail." one.
    if (formMsMode != microsoft) msServerDefaults(microsoft);

    // The label follows the domain until the user writes one of their own.
    const std::string label = formFieldText("label");
    // The domain example.org gives "Example". Remembering the guess lets a later address replace
    // it, while a label that differs from it stays.
    if (label.empty() || label == autofilledLabel) {
        std::string guess = domain.substr(0, domain.find('.'));
        if (!guess.empty() && guess[0] >= 'a' && guess[0] <= 'z')
            guess[0] = static_cast<char>(guess[0] - 'a' + 'A');
        setFormField("label", guess);
        autofilledLabel = guess;
    }
    invalidate();
}

// Switching on fills in Microsoft's servers unless another host is already set; switching off
// leaves the server fields as they are.
void App::msServerDefaults(bool on) {
    formMsMode = on;
    ++sheetGen;  // a running sign-in's results are dropped
    formMsCode.clear();
    const std::string host = formFieldText("imap_host");
    if (on && (host.empty() || host.starts_with("mail.") || host.starts_with("imap."))) {
        setFormField("imap_host", kMicrosoftImapHost);
        setFormField("imap_port", "993");
        // Microsoft mode can also be on for an address isMicrosoftAddress doesn't recognise, which
        // then gets the Microsoft 365 server.
        setFormField("smtp_host", isMicrosoftAddress(formFieldText("email")) ? kMicrosoftConsumerSmtpHost
                                                                             : kMicrosoft365SmtpHost);
        setFormField("smtp_port", "587");
        formImapSecurity = 1;
        formSmtpSecurity = 2;
    }
    invalidate();
}

// The full height before any scrolling. The 74 for the sign-in code box must match the 74 in
// drawAccountForm's J0, or the parts below would run into the buttons.
float App::formHeight() const {
    float h = formServerOpen ? 836 : 636;
    if (formMsMode && !formMsCode.empty()) h += 74;
    return h;
}

// Keys for the one-line fields, and Tab for the signature, which passes a null field.
void App::formFieldKey(EditField* field, int key) {
    if (key == kKeyEnter) {
        saveForm();
    } else if (key == kKeyEscape) {
        closeSheet();
    } else if (key == kKeyTab) {
        // The fields drawn, in order, with the signature after the password's place.
        std::vector<std::pair<EditField*, TextArea*>> ring;
        for (size_t i = 0; i < formFields.size(); ++i) {
            // Fields not drawn, such as the password in Microsoft mode or closed server settings,
            // are left out; the signature goes in either way.
            if (formFields[i].edit.placed) ring.push_back({&formFields[i].edit, nullptr});
            if (formFields[i].key == "password") ring.push_back({nullptr, &formSignature});
        }
        size_t at = 0;
        // The signature's place has no field: a Tab from the signature (field null) finds it.
        while (at < ring.size() && ring[at].first != field) ++at;
        if (ring.empty()) return;
        // Adding the size before subtracting keeps the unsigned index from wrapping: in a ring of
        // 5, Shift+Tab from 0 gives (0 + 5 - 1) % 5 = 4.
        const size_t next = shiftHeld ? (at + ring.size() - 1) % ring.size() : (at + 1) % ring.size();
        if (ring[next].first) {
            // The field Tab lands in has all its text selected, to be typed over.
            focusField(ring[next].first);
            ring[next].first->anchor = 0;
            ring[next].first->caret = ring[next].first->text.size();
        } else
            focusArea(ring[next].second);
        // Asks the next paint to scroll the newly focused box into view.
        formFollowFocus = true;
    }
}

// True means the key was used up here. Plain Enter returns false for the signature, unlike in the
// one-line fields, where it saves.
bool App::onAreaKey(TextArea* area, int key, bool ctrl, bool shift) {
    if (area == &noteBody) return noteAreaKey(key, ctrl, shift);
    if (area == &editor.notes) return sheet == kSheetEventEditor && eventNotesKey(key, ctrl, shift);
    if (area == &taskEd.notes) return sheet == kSheetTaskEditor && taskNotesKey(key, ctrl, shift);
    if (area != &formSignature || sheet != kSheetAccountForm) return false;
    if (key == kKeyEscape) {
        closeSheet();
    } else if (key == kKeyEnter && ctrl) {
        saveForm();
    } else if (key == kKeyTab) {
        formFieldKey(nullptr, kKeyTab);
    } else {
        return false;
    }
    invalidate();
    return true;
}

}  // namespace kivo
