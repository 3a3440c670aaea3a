#include "format/mime_headers.h"

#include "core/text.h"

namespace kivo {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A line break followed by spaces or tabs (a fold) becomes one space; a CR that ends no line becomes a
// space too; every other line break stays.
std::string unfoldBlock(std::string_view block) {
    std::string text;
    text.reserve(block.size());
    const size_t n = block.size();
    for (size_t i = 0; i < n; ++i) {
        char c = block[i];
        if (c != '\r' && c != '\n') {
            text += c;
            continue;
        }
        if (c == '\r' && (i + 1 == n || block[i + 1] != '\n')) {
            text += ' ';
            continue;
        }
        size_t next = c == '\r' ? i + 2 : i + 1;
        if (next < n && isBlank(block[next])) {
            while (next < n && isBlank(block[next])) ++next;
            text += ' ';
        } else {
            text.append(block.substr(i, next - i));
        }
        i = next - 1;
    }
    return text;
}

}  // namespace

MimeHeaders parseHeaders(std::string_view block) {
    MimeHeaders headers;
    const std::string text = unfoldBlock(block);
    std::string_view rest = text;
    while (true) {
        size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0)
            headers[lower(trim(line.substr(0, colon)))].push_back(trim(line.substr(colon + 1)));
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    return headers;
}

}  // namespace kivo
