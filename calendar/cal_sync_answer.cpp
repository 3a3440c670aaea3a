/*
 * Reads the server's answer to a synchronisation request straight from its JSON text into the
 * changed events and the server's time, skipping other keys.
 */
#include "calendar/cal_sync_answer.h"

#include <string>

#include "calendar/event_json.h"
#include "core/json_reader.h"

namespace kivo {

CalSyncAnswer readCalSyncAnswer(std::string_view text) {
    CalSyncAnswer answer;
    JsonReader reader(text);
    if (reader.enterObject()) {
        for (std::string key; reader.nextKey(key);) {
            if (key == "changes") {
                // A repeated key replaces the earlier list instead of adding to it.
                answer.changes.clear();
                if (!reader.enterArray()) continue;
                while (reader.nextItem()) {
                    CalEvent e = eventFromJson(reader);
                    // An event without a sid or uid is dropped, and the rest are kept.
                    if (!e.sid.empty() && !e.uid.empty()) answer.changes.push_back(std::move(e));
                }
            } else if (key == "now") {
                answer.now = reader.value().asInt(0);
            } else {
                reader.skip();
            }
        }
    }
    reader.finish();
    return answer;
}

}  // namespace kivo
