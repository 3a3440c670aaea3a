#pragma once
// Finding a stored series, single item or override by its iCalendar UID and recurrence id.

#include <cstdint>
#include <optional>
#include <string>

#include "core/cal_event.h"

namespace kivo {

class Store;

// The item with this uid and recurrence id (deleted ones only when asked).
std::optional<CalEvent> findEvent(Store& store, const std::string& uid, int64_t rid, bool includeDeleted);
// A live item with this uid and recurrence id, else (for a recurrence id above 0) the series itself.
std::optional<CalEvent> findEventOrSeries(Store& store, const std::string& uid, int64_t rid);

}  // namespace kivo
