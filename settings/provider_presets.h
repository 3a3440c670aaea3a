#pragma once
// What the mailbox form knows of the big mail providers: the servers it fills in from an address, the
// note it shows for each, the Microsoft servers of Microsoft sign-in, and the colours new mailboxes get.

#include <array>
#include <string>
#include <string_view>

namespace kivo {

struct ProviderPreset {
    const char* name;
    const char* domains;  // address domains, separated by single spaces
    const char* imapHost;
    int imapPort;
    int imapSecurity;
    const char* smtpHost;
    int smtpPort;
    int smtpSecurity;
    const char16_t* note;  // shown as the form's status line
};

extern const std::array<ProviderPreset, 5> kProviderPresets;

// The first preset naming the domain (lower-cased) in its list; null for none.
const ProviderPreset* presetForDomain(std::string_view domain);

// The mailbox colours, in the order new mailboxes take them.
inline constexpr std::array<const char*, 8> kAccountPalette = {"#ff3b2b", "#22d3ee", "#8b5cf6", "#f59e0b",
                                                               "#22c55e", "#3b82f6", "#ec4899", "#f97316"};

// Microsoft's servers: IMAP for every Microsoft mailbox, SMTP for consumer addresses (Outlook.com,
// Hotmail, Live, MSN) and for Microsoft 365 mailboxes.
inline constexpr const char* kMicrosoftImapHost = "outlook.office365.com";
inline constexpr const char* kMicrosoftConsumerSmtpHost = "smtp-mail.outlook.com";
inline constexpr const char* kMicrosoft365SmtpHost = "smtp.office365.com";

// An address at one of Microsoft's consumer domains (the domain starts with "outlook.", "hotmail.",
// "live.", "msn." or "passport.", in any letter case).
bool isMicrosoftAddress(std::string_view address);

// The domain of an address: what follows its first "@", lower-cased (ASCII); empty without an "@".
std::string addressDomain(std::string_view address);

}  // namespace kivo
