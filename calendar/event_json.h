#pragma once
// An event or task as the calendar synchronisation carries it both ways: a JSON object with every field but
// the row id, under the field names ("allDay", "myStatus", ...).

#include "core/cal_event.h"
#include "core/json.h"
#include "core/json_reader.h"

namespace kivo {

// The mail reference goes as its JSON value (null when empty or not JSON), the organizer as an object with
// "email" and "name" (null when there is none).
Json eventToJson(const CalEvent& event);
// Missing or mistyped members read as the defaults; every text is made valid UTF-8, addresses lower-case,
// numbers are held to the range of their field, exception dates kept as every stored list is (ascending,
// each once, at most 10,000), and "kind" is "task" only when it says exactly that.
CalEvent eventFromJson(const Json& value);
// The same for the next value of a reader, without building it as a tree (a value that is no object reads
// as the defaults).
CalEvent eventFromJson(JsonReader& reader);

}  // namespace kivo
