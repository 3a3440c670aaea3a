/*
 * Holds a fixed table of providers' mail servers and picks an entry by the domain of an address.
 * The lookup compares exactly, so it relies on the lower-case form that addressDomain returns. The
 * Microsoft check goes by the start of the domain instead and does not use the table.
 */
#include "settings/provider_presets.h"

#include "core/text.h"

namespace kivo {

// The second value lists domains in lower case, separated by single spaces, as presetForDomain
// splits them.
const std::array<ProviderPreset, 5> kProviderPresets = {{
    {"Gmail", "gmail.com googlemail.com", "imap.gmail.com", 993, 1, "smtp.gmail.com", 465, 1,
     u"Gmail needs an app password (https://myaccount.google.com/apppasswords)."},
    {"AOL and Verizon", "aol.com verizon.net aim.com", "imap.aol.com", 993, 1, "smtp.aol.com", 465, 1,
     u"AOL / Verizon need an app password (AOL Account Security \u2192 Generate app password)."},
    {"Yahoo", "yahoo.com ymail.com rocketmail.com", "imap.mail.yahoo.com", 993, 1, "smtp.mail.yahoo.com", 465,
     1, u"Yahoo needs an app password."},
    {"iCloud", "icloud.com me.com mac.com", "imap.mail.me.com", 993, 1, "smtp.mail.me.com", 587, 2,
     u"iCloud needs an app-specific password."},
    {"Outlook.com", "outlook.com hotmail.com live.com msn.com", kMicrosoftImapHost, 993, 1,
     kMicrosoftConsumerSmtpHost, 587, 2, u"Outlook.com: sign in with Microsoft (no password)."},
}};

// The result points into the table and is never owned by the caller; null means no preset.
const ProviderPreset* presetForDomain(std::string_view domain) {
    for (const ProviderPreset& p : kProviderPresets) {
        std::string_view list = p.domains;
        while (!list.empty()) {
            size_t space = list.find(' ');
            // For the last domain space is npos, and substr then takes all that remains.
            if (list.substr(0, space) == domain) return &p;
            if (space == std::string_view::npos) break;
            list.remove_prefix(space + 1);
        }
    }
    return nullptr;
}

std::string addressDomain(std::string_view address) {
    size_t at = address.find('@');
    if (at == std::string_view::npos) return {};
    return lower(address.substr(at + 1));
}

bool isMicrosoftAddress(std::string_view address) {
    if (address.find('@') == std::string_view::npos) return false;
    std::string domain = addressDomain(address);
    // The trailing dot lets "hotmail.fr" match but not "hotmailer.com".
    for (std::string_view start : {"outlook.", "hotmail.", "live.", "msn.", "passport."})
        if (domain.starts_with(start)) return true;
    return false;
}

}  // namespace kivo
