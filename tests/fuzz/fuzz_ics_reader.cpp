// Calendar objects from hostile bytes: the reader never fails, and every event it gives can be written
// and read again to the same start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/ics_reader.h"
#include "calendar/ics_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setenv("TZ", "Europe/Berlin", 1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kivo::IcsCalendar cal = kivo::parseIcs(text);
    for (const kivo::IcsEvent& e : cal.events) {
        if (e.end < e.start) std::abort();
        if (cal.events.size() > 8) continue;
        const std::string written = kivo::wrapVcalendar("REQUEST", {kivo::writeVevent(e, "REQUEST")});
        const kivo::IcsCalendar again = kivo::parseIcs(written);
        if (again.events.size() != 1) std::abort();
        if (e.allDay ? again.events[0].start / 86400 != e.start / 86400 - (e.start % 86400 < 0)
                     : again.events[0].start != e.start)
            std::abort();
    }
    return 0;
}
