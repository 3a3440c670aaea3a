/*
 * Sends API actions to the Kivo server, sorts the answers into results and LinkErrors, and keeps
 * the link's address and sealed key in the store. Both forms of ServerLink::call run through
 * callAndLog, which times the request, hands the response to a judging function and logs the
 * outcome; they differ in that function and in the size limit. A link without a usable key counts
 * as no link, and forgetServerLink relies on this.
 */
#include "net/server_link.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "core/activity_log.h"
#include "core/base64.h"
#include "core/error.h"
#include "core/seal.h"
#include "core/text.h"
#include "net/http_client.h"
#include "store/store.h"

namespace kivo {

namespace {

// A successful call that took this long is worth a warning; a quiet one only from the second figure on.
constexpr int kSlowCallMs = 3000;
constexpr int kSlowQuietCallMs = 10000;

bool isQuiet(const std::string& action) {
    for (const char* quiet : kQuietActions) {
        if (action == quiet) return true;
    }
    return false;
}

// What the log says of a call: the action, and the folder it concerns.
std::string logText(const std::string& action, const Json& args) {
    const Json& folder = args.get("folder");
    if (args.kind == Json::Kind::Object && folder.kind == Json::Kind::String)
        return action + " / " + folder.text;
    return action;
}

// The reply's "error" text, or `fallback` when it has none.
std::string errorText(const Json& reply, const std::string& fallback) {
    std::string text = reply.get("error").asString("");
    return text.empty() ? fallback : text;
}

// Other 5xx codes such as 500 are left out: with a JSON body they end as lasting failures that
// show the server's own text.
bool isTemporaryStatus(int status) {
    return (status >= 502 && status <= 504) || (status >= 520 && status <= 524);
}

// The form of the server's own refusals: an object whose "error" names what went wrong.
bool isServerRefusal(const Json& reply) {
    return reply.kind == Json::Kind::Object && reply.get("error").kind == Json::Kind::String &&
           !reply.get("error").text.empty();
}

// Sorts a response by body first and status second. The LinkError flags set here decide whether
// the caller retries, re-links or shows the text, so the order of the tests matters.
Json judge(const HttpResponse& response) {
    const int status = response.status;
    const std::string http = "(HTTP " + std::to_string(status) + ")";
    Json reply;
    try {
        reply = Json::parse(response.body);
    } catch (const std::exception&) {
        // Without JSON, a status up to 499 means something else answers at this address, such as a
        // web page with 200 or 404, and a retry won't help. A 502 with an HTML page is taken as
        // passing trouble instead.
        if (status >= 1 && status <= 499)
            throw LinkError("That address doesn't look like a Kivo server " + http, status, false, false);
        throw LinkError("The server is having trouble " + http, status, true, false);
    }
    const bool fromServer = isServerRefusal(reply);
    if (status == 401) {
        // Only the exact error "auth" marks the PC as unlinked; another 401 is an ordinary refusal
        // and leaves the link alone.
        if (reply.get("error").asString("") == "auth")
            throw LinkError("This PC was unlinked from the server", 401, false, true, true);
        throw LinkError(errorText(reply, "Not allowed"), 401, false, false, fromServer);
    }
    // Tested before the general branch, so that a 503 stays transient even when its body carries
    // an error text.
    if (isTemporaryStatus(status))
        throw LinkError("The server is temporarily unavailable " + http, status, true, false, fromServer);
    if (status < 200 || status > 299)
        throw LinkError(errorText(reply, "Server error " + http), status, false, false, fromServer);
    return reply;
}

}  // namespace

// Failures are recorded for quiet actions too, "devlog" excepted. On success, a "sync" of 4000 ms
// gives no record and one of 12000 ms a warning, while an action that isn't quiet warns from 3000
// ms.
std::string serverCallLevel(const std::string& action, int ms, const LinkError* failure) {
    if (failure) {
        if (action == "devlog") return "";
        return failure->transient ? "warn" : "error";
    }
    if (!isQuiet(action)) return ms >= kSlowCallMs ? "warn" : "info";
    if (ms >= kSlowQuietCallMs && action != "events" && action != "devlog") return "warn";
    return "";
}

size_t serverAnswerLimit(const std::string& action) {
    if (action == "raw") return kHttpBodyLimit;
    if (action == "book_sync" || action == "notes_sync") return kServerDataAnswerLimit;
    return kServerAnswerLimit;
}

namespace {

// One call, its answer judged by `take`; recorded in the activity log either way.
template <class Take>
auto callAndLog(const ServerLink& link, const std::string& action, const Json& args, int timeoutSec,
                size_t bodyLimit, Take take) {
    // The steady clock ignores changes to the system time, so an adjustment during the call can't
    // distort the duration.
    const auto start = std::chrono::steady_clock::now();
    const std::string text = logText(action, args);
    auto elapsedMs = [&] {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Capped before the cast, since an int holds only about 24 days of milliseconds.
        return static_cast<int>(std::min<long long>(ms.count(), INT_MAX));
    };
    HttpOptions options;
    options.bodyLimit = bodyLimit;
    try {
        HttpResponse response = httpRequest(
            link.url + "/api.php?a=" + action, "POST", args.kind == Json::Kind::Null ? "{}" : args.dump(),
            {{"Content-Type", "application/json"}, {"X-Kivo", "1"}, {"X-Kivo-Key", link.key}}, timeoutSec,
            options);
        // Judging runs inside the timed part, so slow parsing or reading counts towards the
        // slow-call warning as well.
        auto reply = take(response);
        int ms = elapsedMs();
        if (std::string level = serverCallLevel(action, ms, nullptr); !level.empty())
            logEvent(level, "server call", text, ms);
        return reply;
    } catch (const LinkError& e) {
        int ms = elapsedMs();
        if (std::string level = serverCallLevel(action, ms, &e); !level.empty())
            logEvent(level, "server call", text + " → " + e.what(), ms);
        throw;
    }
}

}  // namespace

Json ServerLink::call(const std::string& action, const Json& args, int timeoutSec) const {
    return callAndLog(*this, action, args, timeoutSec, serverAnswerLimit(action), judge);
}

void ServerLink::call(const std::string& action, const Json& args, int timeoutSec,
                      const std::function<void(std::string_view body)>& read) const {
    callAndLog(*this, action, args, timeoutSec, kHttpBodyLimit, [&](const HttpResponse& response) {
        // Only a refusal is read whole (it is small); a success goes to `read` as it came.
        if (response.status < 200 || response.status > 299) judge(response);
        // judge throws for every status outside 2xx, so `read` runs only on a success.
        try {
            read(response.body);
        } catch (const LinkError&) {
            // This handler comes first so that a LinkError from `read` keeps its own status and
            // flags.
            throw;
        } catch (const Error& e) {
            // Bad JSON is recognised by the start of its message, so rewording that text where it
            // is raised would stop the translation into a LinkError.
            if (!std::string_view(e.what()).starts_with("Bad JSON from server")) throw;
            throw LinkError(
                "That address doesn't look like a Kivo server (HTTP " + std::to_string(response.status) + ")",
                response.status, false, false);
        }
        // callAndLog stores what the judging function returns, so it needs a value; this one is
        // discarded.
        return 0;
    });
}

void forgetServerLink(Store& store) {
    // The empty key does the unlinking: loadServerLink finds no sealed text and returns nothing.
    saveServerLink(store, ServerLink{store.getSetting("link.url", ""), ""});
    for (const char* cursor : {"book.since", "notes.since", "cal.since"}) store.setSetting(cursor, "0");
}

std::optional<ServerLink> loadServerLink(Store& store) {
    ServerLink link;
    link.url = store.getSetting("link.url", "");
    std::string sealed = store.getSetting("link.key", "");
    if (link.url.empty() || sealed.empty()) return std::nullopt;
    try {
        // Undoes saveServerLink in reverse order: base64 first, then the seal.
        link.key = unsealSecret(base64Decode(sealed));
    } catch (const std::exception&) {
        return std::nullopt;  // a database from another user or computer: not linked here
    }
    if (link.key.empty()) return std::nullopt;
    return link;
}

void saveServerLink(Store& store, const ServerLink& link) {
    store.setSetting("link.url", link.url);
    // An empty key is stored without sealing, so that the stored text is empty too and
    // loadServerLink can tell at once that there is no link.
    store.setSetting("link.key", link.key.empty() ? "" : base64Encode(sealSecret(link.key)));
}

ServerLink& requireServerLink(Store& store, std::unique_ptr<ServerLink>& link) {
    // Cleared before loading, so a failure leaves the caller with null and not with an outdated
    // link. References from an earlier call on the same pointer end here.
    link.reset();
    std::optional<ServerLink> stored = loadServerLink(store);
    if (!stored) throw Error(kNotLinkedText);
    link = std::make_unique<ServerLink>(std::move(*stored));
    return *link;
}

int linkDays(Store& store) {
    const uint64_t days = toUint(store.getSetting("link.days", "90"), 90);
    // "2" gives 7 and "5000" gives 3650. Clamping before the cast keeps a huge stored number
    // within an int.
    return static_cast<int>(std::clamp<uint64_t>(days, 7, 3650));
}

}  // namespace kivo
