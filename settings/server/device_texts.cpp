#include "settings/server/device_texts.h"

#include <utility>

namespace kivo {

namespace {

// The label of the first pattern found in the text; `fallback` when none is.
template <size_t N>
const char16_t* firstFound(std::string_view text, const std::pair<const char*, const char16_t*> (&table)[N],
                           const char16_t* fallback) {
    for (const auto& [pattern, label] : table)
        if (text.find(pattern) != std::string_view::npos) return label;
    return fallback;
}

std::u16string number(int64_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string deviceLabel(std::string_view userAgent) {
    // Order matters: Edge and Opera also say "Chrome/", Chrome also says "Safari/"; an Android phone also
    // says "Linux", an iPhone also "Mac OS".
    static const std::pair<const char*, const char16_t*> browsers[] = {{"Edg/", u"Edge"},
                                                                       {"OPR/", u"Opera"},
                                                                       {"Firefox/", u"Firefox"},
                                                                       {"Chrome/", u"Chrome"},
                                                                       {"Safari/", u"Safari"}};
    static const std::pair<const char*, const char16_t*> platforms[] = {
        {"iPhone", u"iPhone"},   {"iPad", u"iPad"},  {"Android", u"Android"},
        {"Windows", u"Windows"}, {"Mac OS", u"Mac"}, {"Linux", u"Linux"}};
    std::u16string label = firstFound(userAgent, browsers, u"Browser");
    if (const char16_t* platform = firstFound(userAgent, platforms, nullptr)) {
        label += u" on ";
        label += platform;
    }
    return label;
}

std::u16string relativeTime(int64_t when, int64_t now) {
    if (when <= 0) return u"never";
    const int64_t d = now - when;
    if (d < 90) return u"just now";
    if (d < 3600) return number(d / 60) + u" min ago";
    if (d < 86400) return number(d / 3600) + u" h ago";
    const int64_t days = d / 86400;
    return number(days) + (days == 1 ? u" day ago" : u" days ago");
}

}  // namespace kivo
