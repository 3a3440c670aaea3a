# Each input line "ZONE|YYYY-MM-DDTHH:MM:SS|RRULE|FROM|TO" gives the Unix seconds of the rule's instances
# W with FROM <= W < TO (at most 1500), expanded by dateutil.rrule from that wall-clock start in ZONE.
import sys, datetime, zoneinfo
from dateutil import rrule

for line in sys.stdin:
    zone, start, rule, lo, hi = line.rstrip("\n").split("|")
    tz = zoneinfo.ZoneInfo(zone)
    dtstart = datetime.datetime.fromisoformat(start).replace(tzinfo=tz)
    lo, hi = int(lo), int(hi)
    out = []
    for dt in rrule.rrulestr(rule, dtstart=dtstart, cache=False):
        # dateutil steps wall-clock times; the instant of each is read with the zone's rules.
        t = int(dt.replace(tzinfo=tz).timestamp())
        if t >= hi:
            break
        if t >= lo:
            out.append(t)
            if len(out) == 1500:
                break
    print(" ".join(map(str, out)))
