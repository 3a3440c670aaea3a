#include "core/zone_changes.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/text.h"

namespace kivo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLookEvery = std::chrono::seconds(2);

struct ZoneWatch {
    std::mutex mutex;  // guards every member but the version
    std::string localtime = "/etc/localtime";
    std::string timezone = "/etc/timezone";
    bool looked = false;
    bool tzSet = false;
    std::string tz;
    std::string files;  // filesStamp() at the last look
    Clock::time_point lookedAt;
    std::atomic<uint64_t> version{1};
};

// Never destroyed: threads that outlive main's return (the date labels' loader among them) may still ask.
ZoneWatch& zoneWatch() {
    static ZoneWatch* watch = new ZoneWatch;
    return *watch;
}

std::string linkTarget(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// What the files say now, in a text that changes when they do: where the link leads, and the identity and
// time of change of the files it ends at.
std::string filesStamp(const ZoneWatch& watch) {
    std::string stamp = linkTarget(watch.localtime);
    for (const std::string* path : {&watch.localtime, &watch.timezone}) {
        struct stat st {};
        if (stat(path->c_str(), &st) != 0) {
            stamp += "|-";
            continue;
        }
        // Appended piece by piece: GCC 12 at -O3 takes "|" + a temporary string for overlapping copies.
        const auto put = [&stamp](char mark, auto number) {
            stamp += mark;
            stamp += std::to_string(number);
        };
        put('|', st.st_dev);
        put(':', st.st_ino);
        put(':', st.st_mtim.tv_sec);
        put('.', st.st_mtim.tv_nsec);
        put(':', st.st_size);
    }
    return stamp;
}

}  // namespace

uint64_t localZoneVersion() {
    ZoneWatch& watch = zoneWatch();
    const char* tz = std::getenv("TZ");
    const Clock::time_point now = Clock::now();
    // This thread's last look: while $TZ reads the same and the files were looked at lately, a change
    // another thread noticed is all there can be.
    thread_local bool seen = false;
    thread_local bool seenTzSet = false;
    thread_local std::string seenTz;
    thread_local Clock::time_point seenAt;
    if (seen && (tz != nullptr) == seenTzSet && (!tz || seenTz == tz) && (tz || now - seenAt < kLookEvery))
        return watch.version.load(std::memory_order_acquire);

    std::lock_guard lock(watch.mutex);
    bool changed = false;
    if (!watch.looked || (tz != nullptr) != watch.tzSet || (tz && watch.tz != tz)) {
        watch.tzSet = tz != nullptr;
        watch.tz = tz ? tz : "";
        changed = true;
    }
    if (!tz && (changed || now - watch.lookedAt >= kLookEvery)) {
        watch.lookedAt = now;
        std::string files = filesStamp(watch);
        if (files != watch.files) {
            watch.files = std::move(files);
            changed = true;
        }
    }
    if (changed && watch.looked) {
        watch.version.fetch_add(1, std::memory_order_acq_rel);
        tzset();
    }
    watch.looked = true;
    seen = true;
    seenTzSet = watch.tzSet;
    seenTz = watch.tz;
    seenAt = tz ? now : watch.lookedAt;
    return watch.version.load(std::memory_order_acquire);
}

std::string systemZoneName() {
    std::string localtime, timezone;
    {
        ZoneWatch& watch = zoneWatch();
        std::lock_guard lock(watch.mutex);
        localtime = watch.localtime;
        timezone = watch.timezone;
    }
    const std::string target = linkTarget(localtime);
    std::string_view name = target;
    const size_t below = name.rfind("zoneinfo/");
    if (below != std::string_view::npos) {
        name.remove_prefix(below + 9);
        for (std::string_view copy : {"posix/", "right/"}) {
            if (name.starts_with(copy)) name.remove_prefix(copy.size());
        }
        if (!name.empty()) return std::string(name);
    }
    std::ifstream file(timezone);
    std::string line;
    std::getline(file, line);
    return trim(line);
}

void setSystemZoneFiles(const std::string& localtime, const std::string& timezone) {
    ZoneWatch& watch = zoneWatch();
    std::lock_guard lock(watch.mutex);
    watch.localtime = localtime;
    watch.timezone = timezone;
    watch.files = filesStamp(watch);
    watch.version.fetch_add(1, std::memory_order_acq_rel);
}

std::tm localCivilTime(int64_t unixTime) {
    localZoneVersion();
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::tm{};
    return local;
}

}  // namespace kivo
