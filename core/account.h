#pragma once
// One mailbox as stored. A value type: the accounts row is the source of truth, and the copies held by
// windows, lanes and watchers are read again from the store when the mailbox is edited.

#include <cstdint>
#include <map>
#include <string>

#include "core/security_mode.h"

namespace kivo {

struct Account {
    int64_t id = 0;  // 0 for a mailbox not stored yet
    std::string label;
    std::string name;  // the sender's display name
    std::string email;
    std::string imapHost;
    std::string smtpHost;
    int32_t imapPort = 993;
    int32_t smtpPort = 465;
    SecurityMode imapSecurity = kSecuritySsl;
    SecurityMode smtpSecurity = kSecuritySsl;
    std::string username;
    std::string password;  // clear text (or a Microsoft sign-in blob); only ever stored sealed
    std::string color = "#22d3ee";
    std::string signature;
    bool insecure = false;  // the certificate check is off for this mailbox (see certPin)
    int32_t sort = 0;
    std::map<std::string, std::string> roles;  // role ("inbox", "sent", ...) -> folder name
    std::string kind = "local";                // "local" (IMAP/SMTP) or "server" (on the Kivo server)
    int64_t remoteId = 0;
    bool active = true;
    // The certificates accepted while the check is off, one for each server (the IMAP and SMTP servers
    // of one mailbox often show different ones, also on one host); empty when none. Written only by
    // Store::setCertPin and Store::setSmtpCertPin; a save clears a pin when the check is turned on or
    // its server's host changes.
    std::string certPin;      // the IMAP server's
    std::string smtpCertPin;  // the SMTP server's
    // The stored password could not be unsealed (a database copied from another user or computer).
    // While set and `password` is empty, saving keeps the stored sealed password untouched.
    bool passwordUnavailable = false;
};

// The stored form of `roles`: role, 0x1F, folder, 0x1E for each entry in key order.
std::string encodeRoles(const std::map<std::string, std::string>& roles);
std::map<std::string, std::string> decodeRoles(std::string_view text);

}  // namespace kivo
