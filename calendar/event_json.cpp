/*
 * Turns calendar events into JSON and back, with two ways of reading: from a finished Json tree,
 * or straight from a JsonReader. Both look each member name up with a FieldFinder and store the
 * value in the matching CalEvent field, and both clean the exception dates once the last member is
 * in. The streaming way handles strings, attendees and number lists itself and hands the remaining
 * members to take, which the tree way uses for all of them. A change to how a member is read
 * therefore often has to be made in both paths.
 */
#include "calendar/event_json.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

#include "calendar/item_cleanup.h"
#include "core/error.h"
#include "core/json_reader.h"
#include "core/text.h"
#include "core/utf8.h"
#include "store/event_columns.h"

namespace kivo {

namespace {

// Widens each number to 64 bits, so the one helper serves both the exception dates and the 32-bit
// alarms.
Json numbers(const auto& values) {
    Json list = Json::array();
    for (auto v : values) list.push(Json(static_cast<int64_t>(v)));
    return list;
}

// A text member, taken over without a copy when it is a string, made valid UTF-8.
std::string textOf(Json& value, const std::string& def) {
    // The move empties value's own string, so value must not be read for its text afterwards.
    // Other kinds go through asString with the caller's default.
    return validUtf8(value.kind == Json::Kind::String ? std::move(value.text) : value.asString(def));
}

int32_t int32Of(const Json& value) {
    // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    return static_cast<int32_t>(std::clamp<int64_t>(value.asInt(0), INT32_MIN, INT32_MAX));
}

// The order of these names carries no meaning; lookups go by kFields. None stands for a member
// name that the table does not hold, and its value is dropped.
enum class Field {
    Acct,
    AllDay,
    Alarms,
    Attendees,
    Color,
    Created,
    Deleted,
    Done,
    End,
    Exdates,
    Itip,
    Kind,
    Location,
    Mail,
    MyStatus,
    Notes,
    Organizer,
    Pc,
    Rid,
    Rrule,
    Seq,
    Sid,
    Start,
    Status,
    Title,
    Tz,
    Uid,
    Updated,
    None
};

// The member names in byte order, the order writers (ours among them) put them in.
constexpr std::pair<std::string_view, Field> kFields[] = {{"acct", Field::Acct},
                                                          {"alarms", Field::Alarms},
                                                          {"allDay", Field::AllDay},
                                                          {"attendees", Field::Attendees},
                                                          {"color", Field::Color},
                                                          {"created", Field::Created},
                                                          {"deleted", Field::Deleted},
                                                          {"done", Field::Done},
                                                          {"end", Field::End},
                                                          {"exdates", Field::Exdates},
                                                          {"itip", Field::Itip},
                                                          {"kind", Field::Kind},
                                                          {"location", Field::Location},
                                                          {"mail", Field::Mail},
                                                          {"myStatus", Field::MyStatus},
                                                          {"notes", Field::Notes},
                                                          {"organizer", Field::Organizer},
                                                          {"pc", Field::Pc},
                                                          {"rid", Field::Rid},
                                                          {"rrule", Field::Rrule},
                                                          {"seq", Field::Seq},
                                                          {"sid", Field::Sid},
                                                          {"start", Field::Start},
                                                          {"status", Field::Status},
                                                          {"title", Field::Title},
                                                          {"tz", Field::Tz},
                                                          {"uid", Field::Uid},
                                                          {"updated", Field::Updated}};
// The binary search in FieldFinder needs this order, so a name added in the wrong place stops the
// build. It is byte order: "alarms" comes before "allDay" because 'a' is less than 'l' in the
// third letter.
static_assert(std::is_sorted(std::begin(kFields), std::end(kFields),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
constexpr size_t kFieldCount = std::size(kFields);

// Finds the member's field, first where the previous member's left off (members mostly come in order).
class FieldFinder {
public:
    Field find(std::string_view key) {
        // After "color" the first guess is "created", which costs one comparison when members come
        // in order. The bound matters after "updated", the last entry, when next_ equals the
        // table's size.
        if (next_ < kFieldCount && kFields[next_].first == key) return kFields[next_++].second;
        auto found = std::lower_bound(std::begin(kFields), std::end(kFields), key,
                                      [](const auto& entry, std::string_view k) { return entry.first < k; });
        // An unknown name leaves next_ alone, so the guess still fits the known member that
        // follows it.
        if (found == std::end(kFields) || found->first != key) return Field::None;
        next_ = size_t(found - std::begin(kFields)) + 1;
        return found->second;
    }

private:
    // The index in kFields of the name expected next. It belongs to one object's members, so each
    // event is read with a fresh finder.
    size_t next_ = 0;
};

// The text field a string member fills, or null.
std::string* textField(CalEvent& e, Field field) {
    switch (field) {
        case Field::Sid:
            return &e.sid;
        case Field::Uid:
            return &e.uid;
        case Field::Title:
            return &e.title;
        case Field::Location:
            return &e.location;
        case Field::Notes:
            return &e.notes;
        case Field::Tz:
            return &e.tz;
        case Field::Rrule:
            return &e.rrule;
        case Field::MyStatus:
            return &e.myStatus;
        case Field::Status:
            return &e.status;
        case Field::Itip:
            return &e.itip;
        case Field::Color:
            return &e.color;
        // Kind and Mail are held as text too but are left to take: the first accepts a single
        // word, the second is an object stored as its JSON text.
        default:
            return nullptr;
    }
}

// The attendee list, its texts made valid.
void setAttendees(CalEvent& e, std::vector<Attendee> attendees) {
    for (Attendee& a : attendees) {
        a.email = validUtf8(std::move(a.email));
        a.name = validUtf8(std::move(a.name));
        a.partstat = validUtf8(std::move(a.partstat));
        a.role = validUtf8(std::move(a.role));
    }
    e.attendees = std::move(attendees);
}

// What attendeesFromJson reads from the next value, read straight from the reader (a calendar's answer holds
// thousands of these lists).
std::vector<Attendee> readAttendees(JsonReader& reader) {
    std::vector<Attendee> out;
    // A value that is no array gives an empty list, which then replaces the event's attendees.
    if (!reader.enterArray()) return out;
    while (reader.nextItem()) {
        // An element that is no object adds no attendee, and the rest of the list is still read.
        if (!reader.enterObject()) continue;
        Attendee a;
        std::string email;
        for (std::string key; reader.nextKey(key);) {
            // The name picks a destination and a fallback, and one shared step below does the
            // reading. The fallback serves a member that is present but not read as a string; a
            // missing member keeps what Attendee starts with.
            std::string* text = nullptr;
            const char* fallback = "";
            if (key == "email") {
                text = &email;
            } else if (key == "name") {
                text = &a.name;
            } else if (key == "partstat") {
                text = &a.partstat;
                fallback = "needs-action";
            } else if (key == "role") {
                text = &a.role;
                fallback = "req-participant";
            }
            if (text) {
                // When readString returns false the value is still waiting, so it is taken as a
                // Json value and converted.
                if (!reader.readString(*text)) *text = reader.value().asString(fallback);
            } else if (key == "rsvp") {
                a.rsvp = reader.value().asBool(true);
            } else {
                // The value of an unknown name has to be passed over before the reader can go on
                // to the next key.
                reader.skip();
            }
        }
        a.email = lower(email);
        // The address is what makes an attendee: an entry with just a name is dropped.
        if (!a.email.empty()) out.push_back(std::move(a));
    }
    return out;
}

// The numbers of a list member, read straight from the reader; no list when the value is none.
template <class Number, class Convert>
void readNumbers(JsonReader& reader, std::vector<Number>& out, Convert convert) {
    // Cleared before the type is checked, so a repeated member replaces the earlier list and a
    // value that is no array leaves it empty.
    out.clear();
    if (!reader.enterArray()) return;
    while (reader.nextItem()) out.push_back(convert(reader.value()));
}

// One member of an event object.
void take(CalEvent& e, Field field, Json value) {
    // Text fields are settled first and return, so the switch below deals with the others. The
    // value is passed by value, which lets textOf move its string out without touching the
    // caller's tree.
    if (std::string* text = textField(e, field)) {
        *text = textOf(value, field == Field::Status ? "confirmed" : "");
        return;
    }
    switch (field) {
        case Field::Rid:
            e.rid = value.asInt(0);
            break;
        case Field::Seq:
            e.seq = int32Of(value);
            break;
        case Field::Start:
            e.start = value.asInt(0);
            break;
        case Field::End:
            e.end = value.asInt(0);
            break;
        case Field::AllDay:
            e.allDay = value.asBool(false);
            break;
        case Field::Exdates:
            // Without the clear, a repeated member would add to the first list instead of
            // replacing it.
            e.exdates.clear();
            for (const Json& x : value.items()) e.exdates.push_back(x.asInt(0));
            break;
        case Field::Alarms:
            e.alarms.clear();
            for (const Json& x : value.items()) e.alarms.push_back(int32Of(x));
            break;
        case Field::Organizer:
            // Reset first, so null or any other value that is no object leaves no organizer, and a
            // repeated member keeps nothing of the earlier one.
            e.organizer = Attendee{};
            if (value.kind == Json::Kind::Object) {
                e.organizer.email = lower(validUtf8(value.get("email").asString("")));
                e.organizer.name = validUtf8(value.get("name").asString(""));
            }
            break;
        case Field::Attendees:
            setAttendees(e, attendeesFromJson(value));
            break;
        case Field::Acct:
            e.acct = value.asInt(0);
            break;
        case Field::Pc:
            e.pc = value.asInt(0);
            break;
        case Field::Created:
            e.created = value.asInt(0);
            break;
        case Field::Updated:
            e.updated = value.asInt(0);
            break;
        case Field::Deleted:
            e.deleted = value.asBool(false);
            break;
        case Field::Kind:
            // Any value other than "task" is stored as the empty kind, so the field holds one of
            // two values after reading.
            e.kind = value.asString("") == "task" ? "task" : "";
            break;
        case Field::Done:
            e.done = value.asInt(0);
            break;
        case Field::Mail:
            // The object is kept as JSON text, which eventToJson parses again when writing; a
            // value of another kind, null included, is stored as an empty text.
            e.mail = value.kind == Json::Kind::Object ? validUtf8(value.dump()) : "";
            break;
        // Field::None ends here, which is how unknown members are ignored.
        default:
            break;
    }
}

}  // namespace

Json eventToJson(const CalEvent& e) {
    Json organizer;  // null
    // The address decides: an organizer with a name but no address is written as null.
    if (!e.organizer.email.empty()) {
        organizer = Json::object();
        organizer.set("email", Json(e.organizer.email)).set("name", Json(e.organizer.name));
    }
    Json mail;  // null
    if (!e.mail.empty()) {
        // Stored text that does not parse is written as null, so one bad mail entry does not keep
        // the whole event from being written.
        try {
            mail = Json::parse(e.mail);
        } catch (const Error&) {
        }
    }
    Json out = Json::object();
    // All 28 names of kFields are written, empty and zero values included, so a reader can tell a
    // cleared field from one that was not sent. A new field needs an entry here, in Field, in
    // kFields and in the reading code.
    out.set("sid", Json(e.sid))
        .set("uid", Json(e.uid))
        .set("rid", Json(e.rid))
        .set("seq", Json(e.seq))
        .set("title", Json(e.title))
        .set("location", Json(e.location))
        .set("notes", Json(e.notes))
        .set("start", Json(e.start))
        .set("end", Json(e.end))
        .set("allDay", Json(e.allDay))
        .set("tz", Json(e.tz))
        .set("rrule", Json(e.rrule))
        .set("exdates", numbers(e.exdates))
        .set("alarms", numbers(e.alarms))
        .set("organizer", organizer)
        .set("attendees", attendeesJson(e.attendees))
        .set("myStatus", Json(e.myStatus))
        .set("status", Json(e.status))
        .set("acct", Json(e.acct))
        .set("pc", Json(e.pc))
        .set("itip", Json(e.itip))
        .set("color", Json(e.color))
        .set("created", Json(e.created))
        .set("updated", Json(e.updated))
        .set("deleted", Json(e.deleted))
        .set("kind", Json(e.kind))
        .set("done", Json(e.done))
        .set("mail", mail);
    return out;
}

CalEvent eventFromJson(const Json& value) {
    CalEvent e;
    FieldFinder finder;
    // Each member is copied into take, so the caller's tree stays whole. A name that occurs twice
    // ends with its later value.
    for (const auto& [key, member] : value.members()) take(e, finder.find(key), member);
    // Done after the loop, so the cleaning sees the final list whatever order the members came in.
    e.exdates = cleanExdates(std::move(e.exdates));
    return e;
}

CalEvent eventFromJson(JsonReader& reader) {
    CalEvent e;
    // A value that is no object gives an event with its initial values, not an error; the caller
    // has to check the fields it depends on.
    if (!reader.enterObject()) return e;
    FieldFinder finder;
    std::string key;
    while (reader.nextKey(key)) {
        const Field field = finder.find(key);
        // Texts and lists go straight into their field, without a value in between.
        if (std::string* text = textField(e, field); text && reader.readString(*text)) {
            *text = validUtf8(std::move(*text));
            continue;
        }
        // A text member that readString did not take arrives here as well. The default branch
        // passes it to take, where textOf converts it, with "confirmed" as the default for the
        // status.
        switch (field) {
            case Field::Attendees:
                setAttendees(e, readAttendees(reader));
                break;
            case Field::Exdates:
                readNumbers(reader, e.exdates, [](const Json& x) { return x.asInt(0); });
                break;
            case Field::Alarms:
                readNumbers(reader, e.alarms, int32Of);
                break;
            default:
                // Unknown names come this way too: reader.value() consumes the value so that the
                // next key can be read, and take then drops it.
                take(e, field, reader.value());
        }
    }
    e.exdates = cleanExdates(std::move(e.exdates));
    return e;
}

}  // namespace kivo
