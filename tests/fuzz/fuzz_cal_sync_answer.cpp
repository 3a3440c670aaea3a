// A "cal_sync" answer on arbitrary bytes, read item by item as the synchronisation pass reads it: the
// reader fails with an Error exactly when Json::parse fails, and every event it reads is the event read
// from the parsed tree; each event, written again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "calendar/event_json.h"
#include "core/error.h"
#include "core/json.h"
#include "core/json_reader.h"

namespace {

std::vector<std::string> readByItems(const std::string& text) {
    std::vector<std::string> events;
    kivo::JsonReader reader(text);
    if (reader.enterObject()) {
        for (std::string key; reader.nextKey(key);) {
            if (key != "changes") {
                reader.skip();
                continue;
            }
            events.clear();  // a repeated member replaces the first
            if (reader.enterArray())
                while (reader.nextItem())
                    events.push_back(kivo::eventToJson(kivo::eventFromJson(reader)).dump());
        }
    }
    reader.finish();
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
        for (const kivo::Json& item : tree.get("changes").items())
            fromTree.push_back(kivo::eventToJson(kivo::eventFromJson(item)).dump());
    if (fromTree != walked) std::abort();
    for (const std::string& written : walked)
        if (kivo::eventToJson(kivo::eventFromJson(kivo::Json::parse(written))).dump() != written)
            std::abort();
    return 0;
}
