/*
 * Settles which Microsoft application id and authority to use, posts URL-encoded forms to that
 * authority, and turns token answers into text blobs and back. The id and the authority are worked
 * out afresh on each call, so a changed setting takes effect without a restart. The readers of
 * single members go through parseOAuthBlob, which answers unusable text with a null Json instead
 * of an exception.
 */
#include "net/ms_signin_config.h"

#include <cstdlib>
#include <ctime>
#include <limits>

#include "core/error.h"
#include "core/percent_encoding.h"
#include "net/http_client.h"
#include "store/store.h"

namespace kivo {

namespace {

constexpr int kMsTimeoutSec = 25;

// getenv gives null for an unset variable, and a std::string must not be built from null. Unset
// and set-but-empty therefore look alike, and callers move on to their next source.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

const char* const kMsBuiltInClientId = KIVO_MS_CLIENT_ID;

std::string microsoftClientId(Store& store) {
    std::string id = store.getSetting("ms.client_id", "");
    if (id.empty()) id = environment("KIVO_MS_CLIENT_ID");
    if (id.empty()) id = kMsBuiltInClientId;
    return id;
}

bool microsoftSignInConfigured(Store& store) {
    return !microsoftClientId(store).empty();
}

std::string msAuthority() {
    std::string authority = environment("KIVO_MS_AUTHORITY");
    return authority.empty() ? kMsDefaultAuthority : authority;
}

Json postMicrosoftForm(const std::string& path, const std::vector<FormField>& fields) {
    std::string body;
    for (const FormField& field : fields) {
        // The separator goes before each field but the first: a=1 and b=2 give "a=1&b=2". Even an
        // empty first field leaves "=" in the body, so the test holds.
        if (!body.empty()) body += '&';
        body += percentEncode(field.key, true) + "=" + percentEncode(field.value, true);
    }
    HttpResponse response;
    try {
        response = httpRequest(
            msAuthority() + path, "POST", body,
            {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
            kMsTimeoutSec);
    } catch (const std::exception& e) {
        throw Error("Can't reach Microsoft's sign-in service (" + std::string(e.what()) + ")");
    }
    // The status plays no part in success here, so the caller has to look for an error in the
    // returned object.
    try {
        return Json::parse(response.body);
    } catch (const std::exception&) {
        throw Error("Microsoft's sign-in service sent an unexpected answer (HTTP " +
                    std::to_string(response.status) + ")");
    }
}

std::string makeOAuthBlob(const Json& answer, const std::string& client, const std::string& email,
                          const std::string& fallbackRefresh) {
    return makeOAuthBlob(answer, client, email, fallbackRefresh, static_cast<int64_t>(std::time(nullptr)));
}

std::string makeOAuthBlob(const Json& answer, const std::string& client, const std::string& email,
                          const std::string& fallbackRefresh, int64_t now) {
    // With now = 1000, an expires_in of 10 is raised to 60 and gives 1060, while a missing one
    // gives 4600. The test below subtracts now from the maximum because adding first could
    // overflow a signed integer; this relies on now not being negative.
    int64_t lifetime = std::max<int64_t>(60, answer.get("expires_in").asInt(3600));
    // An absurd lifetime from the answer saturates instead of overflowing.
    int64_t exp = lifetime > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max()
                                                                       : now + lifetime;
    Json blob = Json::object();
    blob.set("p", "ms");
    blob.set("client", client);
    // A refresh answer may leave out the refresh token, which means the old one stays valid.
    // Storing an empty text instead would lose the means to renew access.
    std::string refresh = answer.get("refresh_token").asString();
    blob.set("refresh", refresh.empty() ? fallbackRefresh : refresh);
    blob.set("access", answer.get("access_token").asString());
    blob.set("exp", exp);
    blob.set("email", email);
    return std::string(kOAuthBlobPrefix) + blob.dump();
}

bool isOAuthBlob(std::string_view text) {
    // substr cuts the count to what is there, so a text shorter than the prefix compares unequal
    // and does not throw.
    return text.substr(0, kOAuthBlobPrefix.size()) == kOAuthBlobPrefix;
}

Json parseOAuthBlob(std::string_view text) {
    if (!isOAuthBlob(text)) return Json();
    try {
        return Json::parse(std::string(text.substr(kOAuthBlobPrefix.size())));
    } catch (const std::exception&) {
        return Json();
    }
}

std::string oauthBlobRefresh(std::string_view text) {
    return parseOAuthBlob(text).get("refresh").asString();
}

std::string oauthBlobClient(std::string_view text) {
    return parseOAuthBlob(text).get("client").asString();
}

std::string oauthBlobEmail(std::string_view text) {
    return parseOAuthBlob(text).get("email").asString();
}

}  // namespace kivo
