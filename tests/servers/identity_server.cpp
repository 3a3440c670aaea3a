/*
 * Plays an OAuth identity provider with two HTTP servers over shared state: handle() answers
 * device code and token requests over TLS, introspect() tells over plain HTTP whether an access
 * token is live. A planned sign-in is attached to the next device code; polls to the token
 * endpoint then walk through its answers until tokens are issued or it fails. Issued tokens stay
 * in two maps that refresh, revoke() and introspection consult. mutex_ guards all this against the
 * servers' threads; issue(), deviceCode(), token() and tokenAnswer() don't lock and need it held
 * by their caller.
 */
#include "tests/servers/identity_server.h"

#include <ctime>

#include "core/base64.h"
#include "core/random.h"
#include "core/text.h"

namespace kivo::test {

namespace {

// Used both to build authority() and to match request paths in handle(), so the two stay in step.
const std::string kTenantPath = "/common";

// The URL form of base64, as JWTs use it: no padding, "-" for "+" and "_" for "/". The bytes FB FF
// give "+/8=" and so "-_8".
std::string base64Url(const std::string& bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

// An OAuth error is a 400 with a JSON body. Planned answers during polling take this form too, so
// a 400 need not end a sign-in.
TestReply oauthError(const std::string& error, const std::string& description) {
    Json body = Json::object();
    body.set("error", error);
    body.set("error_description", description);
    body.set("error_codes", Json::array());
    return TestReply::json(400, body.dump());
}

// What the mail sign-ins need: a refresh token, and IMAP and SMTP of Exchange Online.
bool mailScopes(const std::string& scope) {
    bool refresh = false, imap = false, smtp = false;
    // Compares the end of a scope, so the resource in front of it is free, but the slash is
    // needed: a bare "SMTP.Send" doesn't count.
    for (const std::string& w : splitWords(scope)) {
        if (w == "offline_access") refresh = true;
        if (w.ends_with("/IMAP.AccessAsUser.All")) imap = true;
        if (w.ends_with("/SMTP.Send")) smtp = true;
    }
    return refresh && imap && smtp;
}

}  // namespace

// An unsigned JWT: header, claims and an empty signature. The closing dot keeps the three-part
// form.
std::string makeIdToken(const Json& claims) {
    Json header = Json::object();
    header.set("alg", "none");
    header.set("typ", "JWT");
    return base64Url(header.dump()) + "." + base64Url(claims.dump()) + ".";
}

// The options are in place before either server is made, because requests can arrive as soon as
// one listens.
IdentityServer::IdentityServer(IdentityOptions options) : options_(std::move(options)) {
    https_ = std::make_unique<HttpServer>([this](const TestRequest& r) { return handle(r); }, true);
    introspection_ =
        std::make_unique<HttpServer>([this](const TestRequest& r) { return introspect(r); }, false);
}

// stop() joins the servers' threads, so no handler still uses the maps or mutex_ when the members
// go.
IdentityServer::~IdentityServer() {
    https_->stop();
    introspection_->stop();
}

std::string IdentityServer::authority() const {
    return https_->origin() + kTenantPath;
}

std::string IdentityServer::introspectionUrl() const {
    return introspection_->origin() + "/introspect";
}

// Holds for one device code; planning again before it is requested replaces the earlier plan.
void IdentityServer::planSignIn(SignInPlan plan) {
    std::lock_guard lock(mutex_);
    plan_ = std::move(plan);
}

// Gives a test live tokens without a sign-in; with no name passed, the ID token has no "name"
// claim.
IssuedTokens IdentityServer::issueTokens(const std::string& email) {
    std::lock_guard lock(mutex_);
    return issue(email, "");
}

IssuedTokens IdentityServer::issue(const std::string& email, const std::string& name) {
    IssuedTokens tokens;
    tokens.access = "msat-" + randomHex(24);
    tokens.refresh = "msrt-" + randomHex(24);
    Json claims = Json::object();
    claims.set("aud", options_.clientId);
    claims.set("iss", "https://login.microsoftonline.com/test/v2.0");
    claims.set("email", email);
    claims.set("preferred_username", email);
    if (!name.empty()) claims.set("name", name);
    tokens.idToken = makeIdToken(claims);
    // Recorded as not revoked. Nothing here ends a token by time, whatever lifetime the answer
    // states.
    accessTokens_[tokens.access] = {email, false};
    refreshTokens_[tokens.refresh] = {email, false};
    return tokens;
}

// Marks the tokens issued so far; ones issued later to the same address are live again.
void IdentityServer::revoke(const std::string& email) {
    std::lock_guard lock(mutex_);
    for (auto& [token, grant] : refreshTokens_) {
        if (grant.email == email) grant.revoked = true;
    }
    for (auto& [token, grant] : accessTokens_) {
        if (grant.email == email) grant.revoked = true;
    }
}

// Replies queue per endpoint and are used once each, in order. The endpoint is the path after the
// prefix, such as "token"; an empty one matches any path outside the prefix.
void IdentityServer::script(const std::string& endpoint, TestReply reply) {
    std::lock_guard lock(mutex_);
    scripted_[endpoint].push_back(std::move(reply));
}

void IdentityServer::setOptions(const IdentityOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

bool IdentityServer::isActive(const std::string& accessToken) const {
    std::lock_guard lock(mutex_);
    auto found = accessTokens_.find(accessToken);
    return found != accessTokens_.end() && !found->second.revoked;
}

// Counts requests that reached deviceCode(). Scripted replies and requests refused in handle() are
// not in it, and the poll and refresh counts work the same way.
int IdentityServer::deviceCodeRequests() const {
    std::lock_guard lock(mutex_);
    return deviceCodeRequests_;
}

std::vector<std::string> IdentityServer::userCodes() const {
    std::lock_guard lock(mutex_);
    return userCodes_;
}

int IdentityServer::pollRequests() const {
    std::lock_guard lock(mutex_);
    return pollRequests_;
}

int IdentityServer::refreshRequests() const {
    std::lock_guard lock(mutex_);
    return refreshRequests_;
}

TestReply IdentityServer::introspect(const TestRequest& request) {
    std::lock_guard lock(mutex_);
    Json body = Json::object();
    auto found = accessTokens_.find(request.form("token"));
    // The order matters: `found` is dereferenced only after the check against end().
    bool active = request.method == "POST" && request.path == "/introspect" && found != accessTokens_.end() &&
                  !found->second.revoked;
    // Unknown and revoked tokens, and a wrong method or path, all get a 200 with "active" false
    // and no username.
    body.set("active", active);
    if (active) body.set("username", found->second.email);
    return TestReply::json(200, body.dump());
}

TestReply IdentityServer::handle(const TestRequest& request) {
    const std::string prefix = kTenantPath + "/oauth2/v2.0/";
    // "/common/oauth2/v2.0/token" gives "token"; a path without the prefix gives "", which ends in
    // the 404 unless a reply is scripted for it.
    std::string endpoint = request.path.starts_with(prefix) ? request.path.substr(prefix.size()) : "";
    int delayMs = 0;
    TestReply reply;
    {
        std::lock_guard lock(mutex_);
        if (endpoint == "token") delayMs = options_.tokenDelayMs;
        // A scripted reply comes before all checks, so it is given even to a malformed request and
        // changes no sign-in or token.
        if (auto queued = scripted_.find(endpoint); queued != scripted_.end() && !queued->second.empty()) {
            reply = std::move(queued->second.front());
            queued->second.erase(queued->second.begin());
        } else if (endpoint != "devicecode" && endpoint != "token") {
            reply = TestReply::text(404, "<html><body>Not found</body></html>");
        } else if (request.method != "POST" ||
                   !istartsWith(request.header("Content-Type"), "application/x-www-form-urlencoded")) {
            reply = oauthError("invalid_request", "AADSTS900144: The request body must be a form post.");
        } else if (request.form("client_id") != options_.clientId) {
            reply = oauthError("unauthorized_client",
                               "AADSTS700016: Application with identifier was not found in the directory.");
        } else if (endpoint == "devicecode") {
            reply = deviceCode(request);
        } else {
            reply = token(request);
        }
    }
    // Only noted in the reply: HttpServer does the waiting after mutex_ is released, so other
    // requests go on meanwhile. The longer delay wins: 500 scripted and 200 from the options give
    // 500.
    if (endpoint == "token" && delayMs > 0) reply.delayMs = std::max(reply.delayMs, delayMs);
    return reply;
}

TestReply IdentityServer::deviceCode(const TestRequest& request) {
    ++deviceCodeRequests_;
    if (!mailScopes(request.form("scope")))
        return oauthError("invalid_scope", "AADSTS70011: The provided value for scope is not valid.");
    std::string code = "msdc-" + randomHex(24);
    DeviceCode entry;
    // Without a plan the sign-in succeeds at the first poll. The plan is taken after the scope
    // check, so a request refused there leaves it for the next.
    entry.plan = plan_.value_or(SignInPlan{"alice@example.test", "Alice Example", {}, "", true});
    plan_.reset();
    deviceCodes_[code] = entry;
    Json body = Json::object();
    body.set("device_code", code);
    // Kept so that a test can compare the code a client shows with the one it was given.
    userCodes_.push_back("K" + upper(randomHex(4)));
    body.set("user_code", userCodes_.back());
    body.set("verification_uri", "https://microsoft.com/devicelogin");
    // Zero leaves the field out, which makes the client use its own default. The expiry is merely
    // announced; token() doesn't enforce it.
    if (options_.interval != 0) body.set("interval", options_.interval);
    if (options_.expiresIn != 0) body.set("expires_in", options_.expiresIn);
    body.set("message", "To sign in, use a web browser to open the page and enter the code.");
    return TestReply::json(200, body.dump());
}

TestReply IdentityServer::token(const TestRequest& request) {
    const std::string grant = request.form("grant_type");
    if (grant == "urn:ietf:params:oauth:grant-type:device_code") {
        ++pollRequests_;
        auto found = deviceCodes_.find(request.form("device_code"));
        // A code gives one final answer; after that it is refused just like an unknown one.
        if (found == deviceCodes_.end() || found->second.done)
            return oauthError("bad_verification_code", "AADSTS70019: Verification code expired.");
        DeviceCode& entry = found->second;
        // One planned answer per poll: with two in the list, polls one and two get them and the
        // third gets the outcome.
        if (entry.answered < entry.plan.answersBefore.size()) {
            const std::string& error = entry.plan.answersBefore[entry.answered++];
            return oauthError(error, "AADSTS70016: OAuth 2.0 device flow error: " + error);
        }
        // Set before the outcome is known, so a failed sign-in uses up the code as well.
        entry.done = true;
        if (!entry.plan.finalError.empty())
            return oauthError(entry.plan.finalError, "AADSTS70000: " + entry.plan.finalError);
        return tokenAnswer(entry.plan.email, entry.plan.name, entry.plan.withIdToken);
    }
    if (grant == "refresh_token") {
        ++refreshRequests_;
        if (!mailScopes(request.form("scope")))
            return oauthError("invalid_scope", "AADSTS70011: The provided value for scope is not valid.");
        auto found = refreshTokens_.find(request.form("refresh_token"));
        if (found == refreshTokens_.end() || found->second.revoked) {
            return oauthError("invalid_grant",
                              "AADSTS70000: The provided grant has expired due to it being revoked.");
        }
        // Copied first, since tokenAnswer() adds a new entry to the map `found` points into.
        std::string email = found->second.email;
        // With rotation the old token dies here, and using it again gets "invalid_grant".
        if (options_.rotateRefresh) found->second.revoked = true;
        TestReply reply = tokenAnswer(email, "", true);
        if (!options_.rotateRefresh) {
            // The old refresh token stays the user's one: the answer brings none.
            Json body = Json::parse(reply.body);
            // tokenAnswer() has already registered a new refresh token; it is forgotten here and
            // left out of the body below, so the client keeps its old one.
            refreshTokens_.erase(body.get("refresh_token").asString());
            Json trimmed = Json::object();
            for (const auto& [name, value] : body.members()) {
                if (name != "refresh_token") trimmed.set(name, value);
            }
            reply.body = trimmed.dump();
        }
        return reply;
    }
    return oauthError("unsupported_grant_type", "AADSTS70003: The app requested an unsupported grant type.");
}

TestReply IdentityServer::tokenAnswer(const std::string& email, const std::string& name, bool withIdToken) {
    IssuedTokens tokens = issue(email, name);
    Json body = Json::object();
    body.set("token_type", "Bearer");
    body.set("scope",
             "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/SMTP.Send");
    // A negative lifetime leaves "expires_in" out, while zero is sent as 0.
    if (options_.accessLifetime >= 0) body.set("expires_in", options_.accessLifetime);
    body.set("access_token", tokens.access);
    body.set("refresh_token", tokens.refresh);
    if (withIdToken) body.set("id_token", tokens.idToken);
    return TestReply::json(200, body.dump());
}

}  // namespace kivo::test
