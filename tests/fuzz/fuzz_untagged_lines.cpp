// Lines the IMAP server sends unasked, from hostile bytes: a line is never both new mail and a change,
// white space before a line changes nothing, and nothing after the third word is looked at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/untagged_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const bool newMail = kivo::isNewMailLine(line);
    const bool change = kivo::isChangeLine(line);
    if (newMail && change) std::abort();
    const std::string indented = " \t" + std::string(line);
    if (kivo::isNewMailLine(indented) != newMail || kivo::isChangeLine(indented) != change) std::abort();
    if (newMail || change) {
        const std::string longer = std::string(line) + " (FLAGS (\\Seen)) EXISTS FETCH";
        if (kivo::isNewMailLine(longer) != newMail || kivo::isChangeLine(longer) != change) std::abort();
    }
    return 0;
}
