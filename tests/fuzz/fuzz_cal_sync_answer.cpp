// A "cal_sync" answer on arbitrary bytes, read item by item as the synchronisation pass reads it: the
// reading fails with an Error exactly when Json::parse fails, and every event it keeps is the event read
// from the parsed tree (those with a sid and a uid); each event, written again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calendar/cal_sync_answer.h"
#include "calendar/event_json.h"
#include "core/error.h"
#include "core/json.h"

namespace {

std::vector<std::string> readByItems(const std::string& text) {
    std::vector<std::string> events;
    for (const kivo::CalEvent& e : kivo::readCalSyncAnswer(text).changes)
        events.push_back(kivo::eventToJson(e).dump());
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> walked;
    bool walkFailed = false;
    try {
        walked = readByItems(text);
    } catch (const kivo::Error&) {
        walkFailed = true;
    }
    kivo::Json tree;
    try {
        tree = kivo::Json::parse(text);
    } catch (const kivo::Error&) {
        if (!walkFailed) std::abort();
        return 0;
    }
    if (walkFailed) std::abort();
    std::vector<std::string> fromTree;
    if (tree.kind == kivo::Json::Kind::Object)
        for (const kivo::Json& item : tree.get("changes").items()) {
            const kivo::CalEvent e = kivo::eventFromJson(item);
            if (!e.sid.empty() && !e.uid.empty()) fromTree.push_back(kivo::eventToJson(e).dump());
        }
    if (fromTree != walked) std::abort();
    for (const std::string& written : walked)
        if (kivo::eventToJson(kivo::eventFromJson(kivo::Json::parse(written))).dump() != written)
            std::abort();
    return 0;
}
