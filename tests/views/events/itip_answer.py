# Reads one mail from stdin with Python's email package and its calendar part with python-icalendar, and
# prints what an organizer's program would read of an answer: the METHOD, and for each VEVENT its UID and
# each attendee's address (without "mailto:", lower-cased) with its PARTSTAT, as JSON.
import sys, json, email, icalendar

mail = email.message_from_bytes(sys.stdin.buffer.read())
out = {"method": "", "events": []}
for part in mail.walk():
    if part.get_content_type() != "text/calendar":
        continue
    cal = icalendar.Calendar.from_ical(part.get_payload(decode=True))
    out["method"] = str(cal.get("METHOD", ""))
    for ev in cal.walk("VEVENT"):
        raw = ev.get("ATTENDEE")
        people = raw if isinstance(raw, list) else [raw] if raw is not None else []
        out["events"].append({
            "uid": str(ev.get("UID", "")),
            "attendees": [{"email": str(a).lower().replace("mailto:", ""),
                           "partstat": str(a.params.get("PARTSTAT", ""))} for a in people],
        })
    break
print(json.dumps(out))
