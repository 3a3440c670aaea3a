#pragma once
// The PIN that locks the program on this PC. It is a lock of the program, not a key of the data: the
// store keeps only a verifier (a slow derivation of the PIN), the count of wrong PINs and the time of the
// last use, which lets a PIN used within the last 14 days open the program without asking.

#include <cstdint>
#include <functional>
#include <string>

namespace kivo {

class Store;

inline constexpr int kPinIterations = 210000;
inline constexpr int64_t kPinRememberedSeconds = 1209599;  // just under 14 days
inline constexpr int64_t kPinTouchEverySeconds = 300;
inline constexpr int kPinTries = 5;

// The 32-byte key of a PIN and a salt (the salt's text as it is stored). Raises Error "PIN hashing
// failed" when the derivation cannot be done.
std::string derivePinKey(const std::string& pin, const std::string& salt);

enum class PinCheck { right = 0, wrong = 1, lockedOut = 2 };

class PinLock {
public:
    // `now` gives the time in seconds since 1970 (the system clock unless a test brings its own).
    explicit PinLock(Store& store, std::function<int64_t()> now = {});

    bool hasPin();
    bool lockedOut();   // five or more wrong PINs in a row
    bool remembered();  // used less than 14 days ago, and not locked out
    // Records a use, at most once every 300 seconds.
    void touch();
    // A new PIN (UTF-8 digits): new salt and verifier, no wrong tries, and a use.
    void setPin(const std::string& pin);
    // Checks a PIN; `triesLeft` is set for a wrong one.
    PinCheck verify(const std::string& pin, int& triesLeft);
    // The next start asks for the PIN.
    void forget();
    // No PIN at all: the next start asks to choose one.
    void clear();

private:
    int64_t failures();

    Store* store_;
    std::function<int64_t()> now_;
    int64_t lastTouch_ = 0;
};

}  // namespace kivo
