#include "ui/dates.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "core/zone_changes.h"

namespace kivo {

namespace {

// Formatters are costly to make and each list row asks: one per pattern, kept for the UI thread's life.
icu::DateFormat* pattern(const char16_t* text) {
    thread_local std::map<std::u16string, std::unique_ptr<icu::DateFormat>> cache;
    auto it = cache.find(text);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> f;
    if (text[0] == u'\0') {
        f.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::getDefault()));
    } else {
        // The picture is used as it is, so names follow the user's language but the order does not.
        f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(text), icu::Locale::getDefault(),
                                                    status);
        if (U_FAILURE(status)) f.reset();
    }
    // The formatter is handed local wall-clock time: ICU's own zone rules are older than the system's
    // and wrong for several zones (an hour off, or the wrong day near midnight).
    if (f) f->setTimeZone(*icu::TimeZone::getGMT());
    return cache.emplace(text, std::move(f)).first->second.get();
}

std::tm local(std::int64_t t) {
    return localCivilTime(t);
}

// `t` in the system's local time (`localTm` is local(t)), as the labels' day arithmetic sees it.
std::u16string format(const char16_t* picture, std::int64_t t, const std::tm& localTm) {
    icu::DateFormat* f = pattern(picture);
    if (!f) return {};
    icu::UnicodeString out;
    f->format(static_cast<UDate>(t + localTm.tm_gmtoff) * 1000.0, out);
    return std::u16string(out.getBuffer(), static_cast<size_t>(out.length()));
}

}  // namespace

std::u16string shortDate(std::int64_t t) {
    return shortDate(t, static_cast<std::int64_t>(std::time(nullptr)));
}

std::u16string shortDate(std::int64_t t, std::int64_t now) {
    if (t == 0) return {};
    std::tm n = local(now), d = local(t);
    if (n.tm_year == d.tm_year && n.tm_yday == d.tm_yday) return format(u"", t, d);
    std::tm y = local(now - 86400);
    if (y.tm_year == d.tm_year && y.tm_yday == d.tm_yday) return u"Yesterday";
    if (now - t >= 0 && now - t <= 518399) return format(u"EEE", t, d);
    return format(n.tm_year == d.tm_year ? u"MMM d" : u"M/d/yy", t, d);
}

std::u16string longDate(std::int64_t t) {
    if (t == 0) return {};
    std::tm d = local(t);
    return format(u"EEE, MMM d, yyyy", t, d) + u", " + format(u"", t, d);
}

std::u16string timeOfDay(std::int64_t t) {
    if (t == 0) return {};
    return format(u"", t, local(t));
}

void prepareDateLabels() {
    struct Worker {
        std::thread thread;
        ~Worker() {
            if (thread.joinable()) thread.join();
        }
    };
    static Worker worker;
    static std::once_flag started;
    std::call_once(started, [] {
        worker.thread = std::thread([] {
            // One label of each kind: today's time, a weekday, this year's and an older date, the long form.
            const auto now = static_cast<std::int64_t>(std::time(nullptr));
            for (std::int64_t ago : {0, 3 * 86400, 40 * 86400, 800 * 86400}) shortDate(now - ago, now);
            longDate(now);
        });
    });
}

}  // namespace kivo
