#pragma once
// Sets $TZ (the PC's zone as the C library and the calendar see it) for the life of the object.

#include <stdlib.h>
#include <time.h>

#include <string>

namespace kivo::test {

class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        if (const char* old = getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTz() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace kivo::test
