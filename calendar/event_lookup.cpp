/*
 * Looks up a stored item by UID and recurrence id; the second function falls back to the live
 * series when the override itself is missing.
 */
#include "calendar/event_lookup.h"

#include "store/store.h"

namespace kivo {

std::optional<CalEvent> findEvent(Store& store, const std::string& uid, int64_t rid, bool includeDeleted) {
    return store.eventByUid(uid, rid, includeDeleted);
}

std::optional<CalEvent> findEventOrSeries(Store& store, const std::string& uid, int64_t rid) {
    std::optional<CalEvent> found = findEvent(store, uid, rid, false);
    if (!found && rid != 0) found = findEvent(store, uid, 0, false);
    return found;
}

}  // namespace kivo
