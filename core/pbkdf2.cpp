/*
 * Hands the derivation to OpenSSL and reports both unusable arguments and a failed call as the
 * same Error.
 */
#include "core/pbkdf2.h"

#include <openssl/evp.h>

#include "core/error.h"

namespace kivo {

std::string pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations, int length) {
    // Checked before the buffer is made: a negative length cast to size_t would ask for an
    // enormous string.
    if (iterations < 1 || length < 1) throw Error("PIN hashing failed");
    std::string out(static_cast<size_t>(length), '\0');
    int ok =
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), length, reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1) throw Error("PIN hashing failed");
    return out;
}

}  // namespace kivo
