// Plain text from hostile bytes to HTML: never fails, and what the text held never becomes markup: every
// '<' of the result opens one of the elements the converters write themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/text_to_html.h"

namespace {

void checkTags(std::string_view html) {
    static constexpr std::string_view kOurs[] = {
        "<a href=\"",           "</a>",          "<wbr>",         "<br>",   "<span style=\"", "</span>",
        "<blockquote style=\"", "</blockquote>", "<div style=\"", "</div>", "<html>",         "</html>",
        "<body style=\"",       "</body>"};
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        bool ours = false;
        for (std::string_view tag : kOurs) ours = ours || html.substr(at).starts_with(tag);
        if (!ours) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const kivo::TextViewStyle style{"#000", "#777", "#06c", "Inter", 15};
    checkTags(kivo::textToHtmlView(input, style));
    checkTags(kivo::textToHtmlMail(input));
    const std::string links = kivo::linkify(input, "", true);
    checkTags(links);
    if (kivo::escapeHtml(input).find_first_of("<>\"") != std::string::npos) std::abort();
    if (kivo::normalizeLineEnds(input).find('\r') != std::string::npos) std::abort();
    return 0;
}
