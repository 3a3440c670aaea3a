#include "store/event_columns.h"

#include <charconv>
#include <limits>

#include "core/error.h"
#include "core/text.h"

namespace kivo {

std::string joinIds(const std::vector<int64_t>& ids) {
    std::string out;
    char buffer[24];
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        auto end = std::to_chars(buffer, buffer + sizeof buffer, ids[i]).ptr;
        out.append(buffer, end);
    }
    return out;
}

std::vector<int64_t> parseIds(std::string_view text, int bits) {
    const int64_t high = bits >= 64 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (bits - 1)) - 1;
    const int64_t low = -high - 1;
    std::vector<int64_t> out;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view piece = text.substr(begin, comma - begin);
        begin = comma + 1;
        while (!piece.empty() && kWhitespace.find(piece.front()) != std::string_view::npos)
            piece.remove_prefix(1);
        while (!piece.empty() && kWhitespace.find(piece.back()) != std::string_view::npos)
            piece.remove_suffix(1);
        if (piece.empty()) continue;
        // from_chars takes no "+" sign; strtoll does.
        const char* first = piece.data();
        const char* last = first + piece.size();
        if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
        int64_t value = 0;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc::invalid_argument)
            throw Error("DB error: a stored event holds a bad number list");
        if (ec == std::errc::result_out_of_range || value < low || value > high)
            throw Error("DB error: a stored event holds a number out of range");
        out.push_back(value);
    }
    return out;
}

std::string attendeesToJson(const std::vector<Attendee>& attendees) {
    // Written straight out (every row of the calendar goes through here); the same text as
    // attendeesJson(...).dump(): members in key order.
    std::string out = "[";
    for (const Attendee& a : attendees) {
        if (out.size() > 1) out += ',';
        out += "{\"email\":";
        appendJsonString(out, a.email);
        out += ",\"name\":";
        appendJsonString(out, a.name);
        out += ",\"partstat\":";
        appendJsonString(out, a.partstat);
        out += ",\"role\":";
        appendJsonString(out, a.role);
        out += a.rsvp ? ",\"rsvp\":true}" : ",\"rsvp\":false}";
    }
    return out + "]";
}

Json attendeesJson(const std::vector<Attendee>& attendees) {
    Json list = Json::array();
    for (const auto& a : attendees) {
        Json item = Json::object();
        item.set("email", Json(a.email))
            .set("name", Json(a.name))
            .set("partstat", Json(a.partstat))
            .set("role", Json(a.role))
            .set("rsvp", Json(a.rsvp));
        list.push(std::move(item));
    }
    return list;
}

std::vector<Attendee> attendeesFromJson(const Json& value) {
    std::vector<Attendee> out;
    for (const Json& item : value.items()) {
        Attendee a;
        a.email = lower(item.get("email").asString(""));
        if (a.email.empty()) continue;
        a.name = item.get("name").asString("");
        a.partstat = item.get("partstat").asString("needs-action");
        a.role = item.get("role").asString("req-participant");
        a.rsvp = item.get("rsvp").asBool(true);
        out.push_back(std::move(a));
    }
    return out;
}

std::string organizerToJson(const Attendee& organizer) {
    if (organizer.email.empty()) return {};
    std::string out = "{\"email\":";
    appendJsonString(out, organizer.email);
    out += ",\"name\":";
    appendJsonString(out, organizer.name);
    return out + "}";
}

Attendee organizerFromJson(const std::string& text) {
    Attendee organizer;
    if (text.empty()) return organizer;
    Json value = Json::parse(text);
    organizer.email = lower(value.get("email").asString(""));
    organizer.name = value.get("name").asString("");
    return organizer;
}

}  // namespace kivo
