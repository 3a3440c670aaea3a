#pragma once
// What Microsoft sign-in stands on: which application id Kivo presents and which authority it talks to,
// the one form post to the identity platform, and the token blob that a Microsoft mailbox keeps (sealed)
// in place of its password.
//
// A blob is "oauth2:" followed by the compact JSON object
//   {"access":…,"client":…,"email":…,"exp":<Unix seconds>,"p":"ms","refresh":…}
// (members in key order). Its tokens are secrets: they are never logged or put into a message.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kivo {

class Store;

inline constexpr std::string_view kOAuthBlobPrefix = "oauth2:";

// The multi-tenant authority of the Microsoft identity platform; KIVO_MS_AUTHORITY replaces it.
inline constexpr const char* kMsDefaultAuthority = "https://login.microsoftonline.com/common";

// The application id this build was made with (the build setting KIVO_MS_CLIENT_ID); may be empty.
extern const char* const kMsBuiltInClientId;

struct FormField {
    std::string key;
    std::string value;
};

// The application id: the setting "ms.client_id", else KIVO_MS_CLIENT_ID, else the one built in (which
// may be empty). Read again on every call.
std::string microsoftClientId(Store& store);
bool microsoftSignInConfigured(Store& store);

// KIVO_MS_AUTHORITY when set and not empty, else kMsDefaultAuthority; no trailing "/".
std::string msAuthority();

// Posts the fields, in order, to the authority followed by path and returns the parsed answer whatever
// its status (OAuth error answers are JSON with an error status). Raises Error "Can't reach Microsoft's
// sign-in service (…)" when the exchange fails, and "Microsoft's sign-in service sent an unexpected answer
// (HTTP <status>)" when the body is not JSON.
Json postMicrosoftForm(const std::string& path, const std::vector<FormField>& fields);

// A new blob from a token answer: its access and refresh tokens (fallbackRefresh when it brings no refresh
// token), "exp" = now + max(60, expires_in or 3600). `now` is Unix seconds.
std::string makeOAuthBlob(const Json& answer, const std::string& client, const std::string& email,
                          const std::string& fallbackRefresh);
std::string makeOAuthBlob(const Json& answer, const std::string& client, const std::string& email,
                          const std::string& fallbackRefresh, int64_t now);

// The blob's object; the null Json for a text that is not a blob or whose JSON does not parse.
Json parseOAuthBlob(std::string_view text);
// The text starts with "oauth2:" (letter case matters).
bool isOAuthBlob(std::string_view text);
// A member of the blob as text; empty when missing or not a blob.
std::string oauthBlobRefresh(std::string_view text);
std::string oauthBlobClient(std::string_view text);
std::string oauthBlobEmail(std::string_view text);

}  // namespace kivo
