# Reads one iCalendar object with python-icalendar and prints, for each VEVENT, its fields as JSON:
# texts unescaped, times as Unix seconds (dates as "YYYY-MM-DD"), the RRULE as text, exdates as seconds.
import sys, json, datetime, icalendar

def when(v):
    if v is None:
        return None
    v = v.dt
    if isinstance(v, datetime.datetime):
        if v.tzinfo is None:
            return "floating " + v.isoformat()
        return int(v.timestamp())
    return v.isoformat()

cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())
for ev in cal.walk("VEVENT"):
    ex = []
    raw = ev.get("EXDATE")
    for group in (raw if isinstance(raw, list) else [raw] if raw is not None else []):
        ex += [when(d) for d in group.dts]
    print(json.dumps({
        "uid": str(ev.get("UID", "")),
        "summary": str(ev.get("SUMMARY", "")),
        "location": str(ev.get("LOCATION", "")),
        "description": str(ev.get("DESCRIPTION", "")),
        "start": when(ev.get("DTSTART")),
        "end": when(ev.get("DTEND")),
        "rrule": ev["RRULE"].to_ical().decode() if "RRULE" in ev else "",
        "exdates": ex,
        "organizer": str(ev.get("ORGANIZER", "")),
        "attendees": [str(a) for a in (ev.get("ATTENDEE") if isinstance(ev.get("ATTENDEE"), list) else [ev["ATTENDEE"]] if "ATTENDEE" in ev else [])],
        "alarms": [str(a.get("TRIGGER").to_ical().decode()) for a in ev.walk("VALARM")],
    }, sort_keys=True))
