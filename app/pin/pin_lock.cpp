/*
 * Stores a PIN as a random salt and a slow derivation of the two, and checks an entry by deriving
 * again and comparing. The lasting state sits in four store settings, so failures and a lockout
 * survive a restart; memory holds only the time of the last recorded use. setPin() and a right
 * verify() zero the failure count and record a use, which remembered() later measures against the
 * clock.
 */
#include "app/pin/pin_lock.h"

#include <ctime>

#include "core/base64.h"
#include "core/pbkdf2.h"
#include "core/random.h"
#include "core/text.h"
#include "store/store.h"

namespace kivo {

namespace {

constexpr int kPinKeyBytes = 32;

// Equal texts, compared over their whole length whatever they hold, so the time taken tells nothing of
// where they differ.
bool sameInConstantTime(const std::string& a, const std::string& b) {
    // Verifiers are base64 of a fixed 32 bytes, so their length says nothing about the PIN.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

int64_t systemNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

std::string derivePinKey(const std::string& pin, const std::string& salt) {
    return pbkdf2HmacSha256(pin, salt, kPinIterations, kPinKeyBytes);
}

PinLock::PinLock(Store& store, std::function<int64_t()> now)
    : store_(&store), now_(now ? std::move(now) : std::function<int64_t()>(systemNow)) {}

bool PinLock::hasPin() {
    return !store_->getSetting("pin_hash", "").empty();
}

int64_t PinLock::failures() {
    return static_cast<int64_t>(toUint(store_->getSetting("pin_failures", "0"), 0));
}

bool PinLock::lockedOut() {
    return failures() >= kPinTries;
}

bool PinLock::remembered() {
    uint64_t last = toUint(store_->getSetting("pin_last_use", "0"), 0);
    // 0 is what forget() writes; a value above INT64_MAX would turn negative in the cast below.
    if (last == 0 || last > static_cast<uint64_t>(INT64_MAX)) return false;
    return now_() - static_cast<int64_t>(last) <= kPinRememberedSeconds && !lockedOut();
}

void PinLock::touch() {
    int64_t now = now_();
    if (now - lastTouch_ < kPinTouchEverySeconds) return;
    lastTouch_ = now;
    store_->setSetting("pin_last_use", std::to_string(now));
}

void PinLock::setPin(const std::string& pin) {
    std::string salt = randomHex(16);
    // Derived before anything is stored: a failing derivation leaves the old PIN as it was.
    std::string verifier = base64Encode(derivePinKey(pin, salt));
    store_->setSetting("pin_salt", salt);
    store_->setSetting("pin_hash", verifier);
    store_->setSetting("pin_failures", "0");
    touch();
}

PinCheck PinLock::verify(const std::string& pin, int& triesLeft) {
    // Comes before the derivation, so once locked out even the right PIN is refused, and triesLeft
    // stays untouched.
    if (lockedOut()) return PinCheck::lockedOut;
    std::string verifier = base64Encode(derivePinKey(pin, store_->getSetting("pin_salt", "")));
    bool right = sameInConstantTime(verifier, store_->getSetting("pin_hash", ""));
    int64_t wrong = failures();
    if (right) {
        store_->setSetting("pin_failures", "0");
        touch();
        return PinCheck::right;
    }
    store_->setSetting("pin_failures", std::to_string(wrong + 1));
    // With 3 earlier failures, 4 is stored, one try is left and the answer is wrong; with 4
    // earlier, 5 is stored, none is left and the answer is lockedOut.
    triesLeft = static_cast<int>(kPinTries - 1 - wrong);
    return wrong + 1 < kPinTries ? PinCheck::wrong : PinCheck::lockedOut;
}

void PinLock::forget() {
    store_->setSetting("pin_last_use", "0");
    // Without this, a touch() within 300 seconds of the last one would be skipped and leave the
    // stored 0 standing.
    lastTouch_ = 0;
}

void PinLock::clear() {
    store_->setSetting("pin_hash", "");
    store_->setSetting("pin_salt", "");
    store_->setSetting("pin_failures", "0");
    forget();
}

}  // namespace kivo
