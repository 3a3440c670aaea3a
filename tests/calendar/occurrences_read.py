# Lists the occurrences that recurring_ical_events finds in an iCalendar object between two Unix times
# (first input line "FROM TO", the object after it): one "START END UID" line each, sorted.
import sys, datetime, icalendar, recurring_ical_events

lo, hi = map(int, sys.stdin.readline().split())
cal = icalendar.Calendar.from_ical(sys.stdin.read())
utc = datetime.timezone.utc
out = []
for ev in recurring_ical_events.of(cal).between(datetime.datetime.fromtimestamp(lo, utc), datetime.datetime.fromtimestamp(hi, utc)):
    out.append((int(ev["DTSTART"].dt.timestamp()), int(ev["DTEND"].dt.timestamp()), str(ev["UID"])))
for s, e, u in sorted(out):
    print(s, e, u)
