/*
 * Words a reminder's offset in the largest unit that divides it evenly, falling back to minutes.
 */
#include "calendar/reminder_text.h"

#include <string>

namespace kivo {

std::u16string reminderText(int minutes) {
    // Handled first, since 0 divides evenly by a week and would read as "0 weeks before".
    if (minutes == 0) return u"At the start";
    struct Unit {
        int minutes;
        const char16_t* one;
        const char16_t* many;
    };
    // Largest first: 1440 reads "1 day before", not 24 hours, while 90 fits none and stays in
    // minutes.
    static constexpr Unit units[] = {{10080, u" week before", u" weeks before"},
                                     {1440, u" day before", u" days before"},
                                     {60, u" hour before", u" hours before"}};
    auto number = [](long long n) {
        const std::string digits = std::to_string(n);
        return std::u16string(digits.begin(), digits.end());
    };
    for (const Unit& u : units) {
        if (minutes % u.minutes == 0) {
            const long long n = minutes / u.minutes;
            return number(n) + (n == 1 ? u.one : u.many);
        }
    }
    return number(minutes) + u" minutes before";
}

}  // namespace kivo
