#pragma once
// Time-zone names as calendar objects write them: IANA names, Windows zone names, display names such as
// "(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna" and vendor paths ending in an IANA name.

#include <string>
#include <string_view>

namespace kivo {

struct ZoneTableRow {
    const char* windows;
    const char* iana;
};
// The fixed pairs of Windows zone names and IANA names; lookups scan from the first row, first match wins.
extern const ZoneTableRow zoneTable[72];

bool isIanaZoneName(std::string_view name);
// "UTC", an IANA name, or empty when the text names no zone we can tell.
std::string normalizeTzid(std::string_view tzid);
// The Windows name of an IANA zone, or of a Windows name's IANA zone: the table first, then ICU's
// mapping (CLDR's); empty when neither knows it.
std::string windowsZoneFromIana(std::string_view iana);
std::string ianaFromWindowsZone(std::string_view windows);

}  // namespace kivo
