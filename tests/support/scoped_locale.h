#pragma once
// Switches the process to another locale (C and C++) for the life of the object, as GTK does at start-up,
// so tests can show that program text ignores it.

#include <clocale>
#include <locale>
#include <string>

namespace kivo::test {

// Locales whose rules differ from "C" where it shows: a decimal comma (de_DE), and a Turkish dotless
// upper-case i and Latin letters above 0x7F (tr_TR). All come with the package locales-all.
inline constexpr const char* kHostileLocales[] = {"de_DE.UTF-8", "de_DE", "tr_TR.UTF-8", "tr_TR"};

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)), savedCpp_() {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        if (ok_) {
            try {
                std::locale::global(std::locale(name));
            } catch (const std::runtime_error&) {
                ok_ = false;
            }
        }
    }
    ~ScopedLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        std::locale::global(savedCpp_);
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool ok() const { return ok_; }

private:
    std::string saved_;
    std::locale savedCpp_;
    bool ok_ = false;
};

}  // namespace kivo::test
