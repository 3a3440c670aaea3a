#pragma once
// Noticing that this PC's time zone changed while the program runs (a laptop taken into another zone, the
// user choosing another one): $TZ when it is set, otherwise the system's zone files, /etc/localtime (the
// zone file it links to, or its own identity) and /etc/timezone. Local times are asked for very often:
// $TZ is compared on each call, the files are looked at again at most every two seconds.

#include <cstdint>
#include <ctime>
#include <string>

namespace kivo {

// A number that changes whenever the zone changed since any thread last asked. When it changes, the C
// library is told (tzset), so that the local times it gives (localtime_r) follow as well.
uint64_t localZoneVersion();

// `unixTime` in this PC's zone as it is now (the C library told of a change first); all zero when the C
// library cannot give it.
std::tm localCivilTime(int64_t unixTime);

// The zone the system's files name: the one /etc/localtime links to (the path below a "zoneinfo/" folder,
// "posix/" and "right/" copies as their zone), else the first line of /etc/timezone; empty when neither
// names one.
std::string systemZoneName();

// Where the system's zone is read from; tests point them at files of their own.
void setSystemZoneFiles(const std::string& localtime, const std::string& timezone);

}  // namespace kivo
