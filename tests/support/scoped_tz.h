#pragma once
// $TZ (the PC's zone as the C library and the calendar see it) for the life of an object.

#include <stdlib.h>
#include <time.h>

#include <string>

namespace kivo::test {

// $TZ as it was, put back (and the C library told) when the object goes; in between a test may set or
// unset it without telling the C library, as a change the program must notice by itself.
class SavedTz {
public:
    SavedTz() {
        if (const char* old = getenv("TZ")) saved_ = old, had_ = true;
    }
    ~SavedTz() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    SavedTz(const SavedTz&) = delete;
    SavedTz& operator=(const SavedTz&) = delete;

private:
    std::string saved_;
    bool had_ = false;
};

// Sets $TZ, telling the C library.
class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    SavedTz saved_;
};

}  // namespace kivo::test
