/*
 * Writes dates and times by packing civil fields into seconds as if they were UTC and passing
 * those to ICU formatters that run in GMT. formatWallTime does the formatting for the other date
 * functions here, which choose the pattern and convert the result to UTF-8. Callers must apply the
 * zone beforehand, as eventTimeText does with localDateTime for timed items.
 */
#include "calendar/date_text.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

#include "core/date_time.h"

namespace kivo {

std::u16string formatWallTime(const char16_t* pattern, int64_t wall) {
    // Formatters are costly to make: one per pattern and locale, kept for the thread's life. They are
    // handed wall time and run in GMT, so ICU's own (older) zone rules never decide an offset.
    thread_local std::map<std::pair<std::u16string, std::string>, std::unique_ptr<icu::SimpleDateFormat>>
        cache;
    // The default locale is read on each call, so after it changes the next text gets a formatter
    // of its own.
    const icu::Locale locale = icu::Locale::getDefault();
    auto key = std::make_pair(std::u16string(pattern), std::string(locale.getName()));
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
        // A formatter that could not be made is cached as null, so the same pattern and locale
        // then give an empty text without another try.
        if (U_FAILURE(status)) f.reset();
        if (f) f->setTimeZone(*icu::TimeZone::getGMT());
        it = cache.emplace(key, std::move(f)).first;
    }
    if (!it->second) return {};
    icu::UnicodeString out;
    // ICU counts in milliseconds.
    it->second->format(static_cast<UDate>(wall) * 1000.0, out);
    return std::u16string(out.getBuffer(), size_t(out.length()));
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    icu::UnicodeString(text.data(), int32_t(text.size())).toUTF8String(out);
    return out;
}

std::string longDateText(const CivilTime& date, bool withYear) {
    const int64_t wall = toUnixTime(date.year, date.month, date.day, 0, 0, 0);
    return toUtf8(formatWallTime(withYear ? u"EEEE, MMMM d, y" : u"EEEE, MMMM d", wall));
}

std::string eventTimeText(int64_t start, int64_t end, bool allDay, const std::string& zoneLabel) {
    if (allDay) {
        const int64_t length = end - start;
        // Lengths from a day and a half (129600 seconds) up are rounded to the nearest whole day:
        // 172800 seconds gives "(2 days)". Shorter ones, zero and negative included, read "(all
        // day)".
        const std::string suffix =
            length > 129599 ? " (" + std::to_string((length + 43200) / 86400) + " days)" : " (all day)";
        // All-day starts are UTC-midnight dates, so they are broken down in UTC; local time could
        // show the neighbouring day.
        return longDateText(utcDateTime(start), true) + suffix;
    }
    const CivilTime s = localDateTime(start), e = localDateTime(end);
    auto clock = [](const CivilTime& c) {
        return toUtf8(formatWallTime(u"h:mm a", toUnixTime(2000, 1, 1, c.hour, c.minute, 0)));
    };
    std::string text = longDateText(s, true) + " " + clock(s) + " \u2013 ";
    // The end's date appears just when it differs from the start's, and without its year even
    // across New Year.
    if (s.year != e.year || s.month != e.month || s.day != e.day) text += longDateText(e, false) + " ";
    text += clock(e);
    if (!zoneLabel.empty()) text += " (" + zoneLabel + ")";
    return text;
}

}  // namespace kivo
