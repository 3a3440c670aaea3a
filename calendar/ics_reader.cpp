/*
 * Turns iCalendar text into events in two passes. In the first, parseIcs takes the unfolded lines
 * one by one, tracks the open components on a stack, and gathers raw event properties and time
 * zone observances. In the second, buildEvent converts the gathered events with the zones now
 * known; the split is needed because a VTIMEZONE may stand after the events that name it. Caps on
 * events, excluded dates and zone rules limit how much is kept of one object, and exceeding the
 * first two is logged.
 */
#include "calendar/ics_reader.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "calendar/ics_text.h"
#include "calendar/ics_time.h"
#include "calendar/item_cleanup.h"
#include "calendar/zone_names.h"
#include "core/activity_log.h"
#include "core/text.h"

namespace kivo {

namespace {

// A hostile VTIMEZONE cannot make every time conversion slow: a zone keeps its last this many observances
// (writers list them oldest first, so the rules in force now are kept), and an observance this many RDATE
// lines.
constexpr size_t kMaxRulesPerZone = 64;
constexpr size_t kMaxRdatesPerRule = 16;

// One value of an EXDATE list with the parameters of its own line, since the lines of one event
// may differ in TZID or VALUE.
struct ExdateItem {
    std::string text;
    std::map<std::string, std::string> params;
};

// What the first pass keeps of a VEVENT: single properties under their name, where a repeated one
// replaces the one before, and lists in the order read.
struct GatheredEvent {
    std::map<std::string, IcsLine> props;
    std::vector<Attendee> attendees;
    std::vector<ExdateItem> exdates;
    std::vector<int32_t> alarms;
};

constexpr int kNoTrigger = INT_MIN;

// The event properties the second pass reads; the others are not kept.
bool usedProperty(const std::string& name) {
    static constexpr const char* kUsed[] = {"DTSTART",   "DTEND",       "DURATION", "RECURRENCE-ID",
                                            "ORGANIZER", "UID",         "SEQUENCE", "SUMMARY",
                                            "LOCATION",  "DESCRIPTION", "RRULE",    "STATUS"};
    for (const char* u : kUsed)
        if (name == u) return true;
    return false;
}

// A missing PARTSTAT reads as no answer yet, a missing ROLE keeps the default of Attendee, and
// RSVP counts as set for TRUE in any letter case and nothing else.
Attendee attendeeOf(const IcsLine& line) {
    Attendee a;
    a.email = calAddress(line.value);
    auto get = [&line](const char* key) -> const std::string* {
        auto it = line.params.find(key);
        return it == line.params.end() ? nullptr : &it->second;
    };
    if (auto cn = get("CN")) a.name = unescapeIcsText(*cn);
    a.partstat = "needs-action";
    if (auto p = get("PARTSTAT")) a.partstat = lower(*p);
    if (auto r = get("ROLE")) a.role = lower(*r);
    auto rsvp = get("RSVP");
    a.rsvp = rsvp && upper(*rsvp) == "TRUE";
    return a;
}

// Minutes before the start of a VALARM's TRIGGER, or kNoTrigger when it is absolute, relative to the end,
// after the start, or unreadable.
int triggerMinutes(const IcsLine& line) {
    if (auto r = line.params.find("RELATED"); r != line.params.end() && upper(r->second) != "START")
        return kNoTrigger;
    // An absolute trigger (VALUE=DATE-TIME) is not a lead time; VALUE=DURATION is the default spelled out.
    if (auto v = line.params.find("VALUE"); v != line.params.end() && upper(v->second) != "DURATION")
        return kNoTrigger;
    bool ok = false;
    const int64_t d = parseIcsDuration(line.value, &ok);
    // A lead time is a negative duration: -PT15M parses as -900 and passes, PT0S is an alarm at
    // the start, PT5M is refused.
    if (!ok || d > 0) return kNoTrigger;
    // Rounded to the nearest minute, halves up; a lead of more than INT_MAX minutes is held there.
    const int64_t lead = std::min<int64_t>(-d, int64_t(INT_MAX) * 60);
    // For -PT90S the lead is 90 and (30 + 90) / 60 gives 2; for -PT89S it is 119 / 60, so 1.
    return int((30 + lead) / 60);
}

// The event, or none when it has no readable start. `invalid` is set when the event makes the whole object
// unusable: a SEQUENCE outside the 32-bit range, which held at the end of the range would keep every later
// update of the organizer's from being taken.
std::optional<IcsEvent> buildEvent(GatheredEvent& g, const IcsZones& zones, bool& invalid) {
    auto find = [&g](const char* name) -> const IcsLine* {
        auto it = g.props.find(name);
        return it == g.props.end() ? nullptr : &it->second;
    };
    int64_t seq = 0;
    // Read with 64-bit limits, so a number too large for 32 bits stays recognisable below:
    // 3000000000 is refused, where 32-bit limits would pass it as INT32_MAX. No SEQUENCE, or one
    // without digits, is 0.
    if (const IcsLine* line = find("SEQUENCE")) seq = leadingNumber(line->value, INT64_MIN, INT64_MAX);
    if (seq < INT32_MIN || seq > INT32_MAX) {
        invalid = true;
        return std::nullopt;
    }
    const IcsLine* dtstart = find("DTSTART");
    if (!dtstart) return std::nullopt;
    const std::string value = trim(dtstart->value);
    IcsEvent e;
    auto vp = dtstart->params.find("VALUE");
    // Eight bare digits such as 20240105 count as a date even when VALUE=DATE is left out.
    e.allDay = (vp != dtstart->params.end() && upper(vp->second) == "DATE") ||
               (value.size() == 8 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }));
    auto tzp = dtstart->params.find("TZID");
    if (!e.allDay) {
        if (tzp != dtstart->params.end())
            e.tz = normalizeTzid(tzp->second);
        else
            e.tz = normalizeTzid(!value.empty() && value.back() == 'Z' ? "UTC" : "");
    }
    if (!parseIcsTime(value, dtstart->params, zones, e.start)) return std::nullopt;

    if (const IcsLine* dtend = find("DTEND")) {
        int64_t end = 0;
        // DTEND wins over DURATION; one that is unreadable or before the start gives an event of
        // no length.
        e.end = parseIcsTime(dtend->value, dtend->params, zones, end) ? std::max(end, e.start) : e.start;
    } else if (const IcsLine* duration = find("DURATION")) {
        const int64_t d = parseIcsDuration(duration->value);
        int64_t end = 0;
        if (__builtin_add_overflow(e.start, d, &end)) end = e.start;
        // A negative or unreadable duration ends up at the start. The inner max keeps the upper
        // bound from lying below the lower, which std::clamp requires.
        e.end = std::clamp(end, e.start, std::max(e.start, kLatestCalendarTime));
    } else {
        // With neither, a date lasts that one day (its exclusive end is 86400 seconds on) and a
        // timed event has no length.
        e.end = e.allDay ? e.start + 86400 : e.start;
    }
    if (const IcsLine* rid = find("RECURRENCE-ID")) {
        int64_t t = 0;
        // An unreadable RECURRENCE-ID leaves rid at 0, which reads as not an override.
        if (parseIcsTime(rid->value, rid->params, zones, t)) e.rid = t;
    }
    for (ExdateItem& item : g.exdates) {
        // An EXDATE without a zone is read in the zone of DTSTART, so that it falls on the same
        // instants as the occurrences; dates and UTC values ignore the parameter.
        if (tzp != dtstart->params.end() && !item.params.count("TZID")) item.params["TZID"] = tzp->second;
        int64_t t = 0;
        if (parseIcsTime(trim(item.text), item.params, zones, t)) e.exdates.push_back(t);
    }
    if (const IcsLine* org = find("ORGANIZER")) {
        e.organizer.email = calAddress(org->value);
        if (auto cn = org->params.find("CN"); cn != org->params.end())
            e.organizer.name = unescapeIcsText(cn->second);
    }
    if (const IcsLine* uid = find("UID")) e.uid = trim(uid->value);
    e.seq = int32_t(seq);
    if (const IcsLine* p = find("SUMMARY")) e.summary = unescapeIcsText(p->value);
    if (const IcsLine* p = find("LOCATION")) e.location = unescapeIcsText(p->value);
    if (const IcsLine* p = find("DESCRIPTION")) e.description = unescapeIcsText(p->value);
    if (const IcsLine* p = find("RRULE")) e.rrule = trim(p->value);
    e.attendees = std::move(g.attendees);
    e.alarms = std::move(g.alarms);
    if (const IcsLine* p = find("STATUS")) e.status = lower(trim(p->value));
    return e;
}

}  // namespace

IcsCalendar parseIcs(const std::string& text) {
    IcsCalendar cal;
    IcsZones zones;
    // Names of the open components, innermost last. A property belongs to the innermost one, so
    // the DESCRIPTION of a VALARM does not replace that of its event.
    std::vector<std::string> stack;
    // END pops the stack without comparing names, so badly nested text can leave a closed
    // component on top. After BEGIN:VEVENT, BEGIN:X, END:VEVENT the top is VEVENT again, but
    // inEvent is false and its further properties are ignored.
    bool inEvent = false, inTimezone = false, inRule = false, inAlarm = false;
    std::string zoneId;
    ZoneRule rule;
    int trigger = kNoTrigger;
    GatheredEvent current;
    std::vector<GatheredEvent> gathered;
    size_t currentExdates = 0;  // EXDATE values met in the event being gathered
    bool eventsCut = false, exdatesCut = false;

    forEachIcsLine(text, [&](IcsLine& line) {
        if (line.name == "BEGIN") {
            const std::string name = upper(trim(line.value));
            stack.push_back(name);
            if (name == "VEVENT") {
                // Starts afresh, so a VEVENT still open when another begins is dropped with all it
                // had gathered.
                current = GatheredEvent{};
                currentExdates = 0;
                inEvent = true;
            } else if (name == "VTIMEZONE") {
                inTimezone = true;
                zoneId.clear();
            } else if ((name == "STANDARD" || name == "DAYLIGHT") && inTimezone) {
                rule = ZoneRule{};
                rule.daylight = name == "DAYLIGHT";
                inRule = true;
            } else if (name == "VALARM" && inEvent) {
                trigger = kNoTrigger;
                inAlarm = true;
            }
            return;
        }
        if (line.name == "END") {
            const std::string name = upper(trim(line.value));
            if (!stack.empty()) stack.pop_back();
            if (name == "VEVENT" && inEvent) {
                // An event without a start is never read; past the cap no other is.
                if (current.props.count("DTSTART")) {
                    if (gathered.size() < kMostEventsPerMessage)
                        gathered.push_back(std::move(current));
                    else
                        eventsCut = true;
                }
                current = GatheredEvent{};
                inEvent = false;
            } else if (name == "VTIMEZONE") {
                inTimezone = false;
            } else if ((name == "STANDARD" || name == "DAYLIGHT") && inRule) {
                inRule = false;
                // Observances that come before the TZID of their zone, or in a zone without one,
                // have no key and are dropped.
                if (inTimezone && !zoneId.empty()) {
                    auto& rules = zones[zoneId];
                    if (rules.size() == kMaxRulesPerZone) rules.erase(rules.begin());
                    rules.push_back(std::move(rule));
                }
            } else if (name == "VALARM" && inAlarm) {
                inAlarm = false;
                if (trigger != kNoTrigger && inEvent) current.alarms.push_back(trigger);
            }
            return;
        }
        if (stack.empty()) return;
        const std::string& top = stack.back();
        if (top == "VCALENDAR") {
            if (line.name == "METHOD") cal.method = upper(trim(line.value));
        } else if (top == "VTIMEZONE") {
            // The property is TEXT with backslash escapes and the parameter is not, so A\,B here
            // must become A,B to match TZID="A,B" on an event.
            if (line.name == "TZID") zoneId = unescapeIcsText(trim(line.value));
        } else if ((top == "STANDARD" || top == "DAYLIGHT") && inRule) {
            if (line.name == "TZOFFSETTO")
                rule.offsetTo = parseUtcOffset(line.value);
            else if (line.name == "TZOFFSETFROM")
                rule.offsetFrom = parseUtcOffset(line.value);
            else if (line.name == "RRULE")
                rule.rrule = std::move(line.value);
            else if (line.name == "DTSTART")
                rule.dtstart = std::move(line.value);
            else if (line.name == "RDATE" && rule.rdates.size() < kMaxRdatesPerRule)
                rule.rdates.push_back(std::move(line.value));
        } else if (top == "VALARM" && inAlarm) {
            if (line.name == "TRIGGER") {
                const int minutes = triggerMinutes(line);
                if (minutes != kNoTrigger) trigger = minutes;
            }
        } else if (top == "VEVENT" && inEvent) {
            if (line.name == "ATTENDEE") {
                current.attendees.push_back(attendeeOf(line));
            } else if (line.name == "EXDATE") {
                // Taken one by one, so that values past the cap are never copied.
                std::string_view rest = line.value;
                while (true) {
                    const size_t comma = rest.find(',');
                    // The count runs over all EXDATE lines of the event and goes up before the
                    // copy, so value number kMostExdates is still kept and the next one stops the
                    // loop.
                    if (++currentExdates > kMostExdates) {
                        exdatesCut = true;
                        break;
                    }
                    current.exdates.push_back(ExdateItem{std::string(rest.substr(0, comma)), line.params});
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            } else if (usedProperty(line.name)) {
                std::string name = line.name;
                current.props[std::move(name)] = std::move(line);
            }
        }
    });

    for (GatheredEvent& g : gathered) {
        bool invalid = false;
        // An event without a readable start is left out alone; an invalid one takes the events
        // already built with it, while the method stays.
        if (auto e = buildEvent(g, zones, invalid)) cal.events.push_back(std::move(*e));
        if (invalid) {
            cal.events.clear();
            return cal;
        }
    }
    if (eventsCut)
        logEvent("warn", "this PC",
                 "A calendar object held more than " + std::to_string(kMostEventsPerMessage) +
                     " events; only the first were read");
    if (exdatesCut)
        logEvent("warn", "this PC",
                 "An event held more than " + std::to_string(kMostExdates) +
                     " excluded dates; only the first were read");
    return cal;
}

}  // namespace kivo
