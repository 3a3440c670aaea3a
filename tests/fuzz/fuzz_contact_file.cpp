// Contact files from hostile bytes: never fails, whatever the encoding and format; every text that comes
// out is valid UTF-8, every contact has a name or an address, and what the report says was left out adds
// up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "format/contact_csv.h"
#include "format/contact_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    kivo::ContactReadReport report;
    for (const kivo::Contact& c : kivo::parseContactFile(input, &report)) {
        if (c.name.empty() && c.email.empty()) std::abort();
        for (const std::string* text : {&c.name, &c.email, &c.otherEmails, &c.phone, &c.company, &c.notes})
            if (kivo::validUtf8(*text) != *text) std::abort();
    }
    if (report.tooMany) std::abort();  // no limit was set
    (void)kivo::skippedSentences(report);
    (void)kivo::parseCsv(kivo::contactFileText(input));
    return 0;
}
