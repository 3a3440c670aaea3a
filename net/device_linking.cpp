/*
 * Links this device to a server by trading a PIN for a key. A GET probe without the PIN goes first
 * and its redirects are followed by hand, which settles the base address; only then does a single
 * POST carry the PIN and device name to that base. The reply is sorted into a key or a refusal,
 * and each refusal raised here is a LinkError with a message to show. The caller's key is written
 * only after the issued one passes its check, so a refusal leaves it as it was.
 */
#include "net/device_linking.h"

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "net/http_client.h"
#include "net/url.h"

namespace kivo {

namespace {

constexpr int kProbeTimeoutSec = 20;
constexpr int kLinkTimeoutSec = 30;
constexpr int kRedirectAllowance = 4;
constexpr size_t kMinKeyBytes = 20;
constexpr size_t kMaxKeyBytes = 200;

LinkError refusal(const std::string& message, int status) {
    return LinkError(message, status, false, false);
}

// The address a probe's Location points to, from the current base address: a path on the same server or
// a whole http(s) address, nothing else.
std::string resolveRedirect(const std::string& base, const std::string& location, int status) {
    // A location starting with "//" names a host of its own, so it is not taken as a path and ends
    // in the refusal below.
    if (location.starts_with('/') && !location.starts_with("//")) return resolveUrl(base, location);
    if (istartsWith(location, "http://") || istartsWith(location, "https://")) return location;
    throw refusal("The server sent an odd redirect; type the full address instead", status);
}

// The key has to travel in a request header: one that is too short, too long or holds control bytes
// cannot be used.
bool usableKey(const std::string& key) {
    if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes) return false;
    for (char c : key) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control bytes
        // without the cast.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

const char* const kTooOld = "This Kivo server is too old to link with; update it first";

}  // namespace

std::string linkServer(const std::string& address, const std::string& pin, const std::string& deviceName,
                       bool allowHttp, std::string& key) {
    std::string base = normalizeServerAddress(address);

    // The probe carries no PIN, so it may follow redirects: on the same host, never down to http.
    for (int allowance = kRedirectAllowance;;) {
        HttpResponse probe =
            httpRequest(base + "/api.php?a=state", "GET", "", {{"X-Kivo", "1"}}, kProbeTimeoutSec);
        // Any other answer ends the probing, even an error status: the reply to the POST decides
        // whether a server is there.
        if (!isRedirect(probe.status) || probe.location.empty()) break;
        Url current = parseUrl(base);
        std::string target = resolveRedirect(base, probe.location, probe.status);
        Url next = parseUrl(target);
        if (!iequals(next.host, current.host)) {
            throw refusal("That address redirects to " + next.host + " — if that's right, type it instead",
                          probe.status);
        }
        if (current.tls && !next.tls)
            throw refusal("The server tried to switch to an unencrypted address; refusing", probe.status);
        if (size_t api = ifind(target, "/api.php"); api != std::string::npos) target.resize(api);
        base = normalizeServerAddress(target);
        // Counts down from 4, so three redirects are followed and the fourth is refused.
        if (--allowance == 0) throw refusal("Too many redirects", 0);
    }

    // Checked after the redirects, so an http address that leads to https needs no confirmation,
    // and before the PIN is sent.
    if (!istartsWith(base, "https://") && !allowHttp) {
        throw refusal(
            "This address isn't encrypted (http://) — anyone on the network could read your PIN and mail. "
            "Press Link again to use it anyway.",
            kUnconfirmedHttpStatus);
    }

    Json request = Json::object();
    request.set("name", deviceName);
    request.set("pin", pin);
    HttpResponse answer =
        httpRequest(base + "/api.php?a=device_link", "POST", request.dump(),
                    {{"Content-Type", "application/json"}, {"X-Kivo", "1"}}, kLinkTimeoutSec);
    const int status = answer.status;
    if (status >= 300 && status <= 399)
        throw refusal("The server redirected the PIN request; not sending it", status);
    if (status == 404) {
        // Searched in the raw body, since a 404 page need not be JSON.
        if (answer.body.find("Unknown action") != std::string::npos) throw refusal(kTooOld, 404);
        throw refusal("No Kivo server at " + base + " (page not found)", 404);
    }
    Json reply;
    try {
        reply = Json::parse(answer.body);
    } catch (const std::exception&) {
        throw refusal("That address doesn't look like a Kivo server (HTTP " + std::to_string(status) + ")",
                      status);
    }
    if (reply.get("ok").asBool(false)) {
        std::string issued = reply.get("key").asString("");
        if (!usableKey(issued)) throw refusal("The server didn't send a usable key", status);
        key = issued;
        return base;
    }
    std::string error = reply.get("error").asString("");
    if (error == "Unknown action") throw refusal(kTooOld, status);
    std::string message = error.empty() ? "The server said no" : error;
    // -1 stands for a missing count, so 0 is still shown: "Wrong PIN" with left 2 gives "Wrong PIN
    // — 2 tries left".
    int64_t left = reply.get("left").asInt(-1);
    if (left >= 0 && !reply.get("locked").asBool(false))
        message += " — " + std::to_string(left) + " tries left";
    throw refusal(message, status);
}

}  // namespace kivo
