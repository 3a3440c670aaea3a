// Content lines from hostile bytes: tokenizing never fails, and what the folder and the escaper write
// reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calendar/ics_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const kivo::IcsLine& line : kivo::tokenizeIcs(text)) {
        if (line.name.empty() && line.value.empty() && line.params.empty()) continue;
    }
    // Any text escaped and folded into one property comes back whole.
    const std::string folded = kivo::foldIcsLine("X:" + kivo::escapeIcsText(text));
    const auto back = kivo::tokenizeIcs(folded);
    if (back.size() != 1 || kivo::unescapeIcsText(back[0].value) != [&] {
            // Escaping turns every line end into \n, so CR LF and lone CR come back as LF.
            std::string t;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r') {
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                    t.push_back('\n');
                } else {
                    t.push_back(text[i]);
                }
            }
            return t;
        }())
        std::abort();
    for (size_t start = 0; start < folded.size();) {
        const size_t end = folded.find("\r\n", start);
        if (end == std::string::npos || end - start > 74) std::abort();
        start = end + 2;
    }
    return 0;
}
