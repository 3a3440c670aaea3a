#pragma once
// The user's sentence an action fails with ("no error" when it succeeds), for tests that check the exact
// text.

#include <functional>
#include <string>

#include "core/error.h"

namespace kivo::test {

inline std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace kivo::test
