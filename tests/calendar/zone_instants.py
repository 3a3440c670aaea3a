# Each input line "ZONE YYYY-MM-DDTHH:MM:SS" (ZONE may be "local" for the TZ of the process) gives the
# Unix seconds of that wall time, fold=0: a time in a gap uses the offset before it, a repeated one its
# first instance. A line "civil DAYS" gives the proleptic Gregorian date and weekday of that day number.
import sys, datetime, zoneinfo, os

for line in sys.stdin:
    kind, value = line.split()
    if kind == "civil":
        d = datetime.date(1970, 1, 1) + datetime.timedelta(days=int(value))
        print(d.isoformat(), d.isoweekday() % 7)
        continue
    wall = datetime.datetime.fromisoformat(value)
    zone = zoneinfo.ZoneInfo(os.environ.get("TZ", "UTC") if kind == "local" else kind)
    print(int(wall.replace(tzinfo=zone, fold=0).timestamp()))
