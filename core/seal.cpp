#include "core/seal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/activity_log.h"
#include "core/error.h"
#include "core/random.h"

namespace kivo {

namespace {

constexpr std::string_view kMagic = "KVS1";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

const char* const kSealFailed = "Couldn't encrypt the password (DPAPI)";
const char* const kUnsealFailed =
    "Couldn't decrypt the saved password (was the database copied from another user or computer?)";

using Key = std::array<unsigned char, kKeySize>;

// Thrown inside this file only; each public function turns it into its own user sentence.
struct KeyUnavailable {};

std::string configHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir) + "/.config";
    throw KeyUnavailable{};
}

// Reads exactly `size` bytes from an open file and nothing after them.
bool readExactly(int fd, unsigned char* out, size_t size) {
    size_t got = 0;
    unsigned char extra;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got == size && ::read(fd, &extra, 1) == 0;
}

bool readExactly(const std::string& path, unsigned char* out, size_t size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool exact = readExactly(fd, out, size);
    ::close(fd);
    return exact;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An open file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A file or folder of the key is used only when it is this user's own; when others could read it, it is
// made private again and the activity log says so.
bool ownedAndPrivate(int fd, const std::string& path, bool folder) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return false;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & 077) == 0) return true;
    if (::fchmod(fd, folder ? 0700 : 0600) != 0) return false;
    logEvent("warn", "this PC",
             "The sealing key " + std::string(folder ? "folder " : "file ") + path +
                 " could be read by other users; it has been made private again");
    return true;
}

// The key's folder, opened without following a link.
Fd openKeyFolder(const std::string& folder, bool create) {
    if (create) {
        ::mkdir(configHome().c_str(), 0700);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw KeyUnavailable{};
    }
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0 || !ownedAndPrivate(dir.get(), folder, true)) throw KeyUnavailable{};
    return dir;
}

// The key file in its folder: false when there is none; refused when it is not this user's own file.
bool readKeyFile(int dir, const std::string& path, Key& key) {
    Fd file(::openat(dir, "seal.key", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return false;
        throw KeyUnavailable{};
    }
    if (!ownedAndPrivate(file.get(), path, false) || !readExactly(file.get(), key.data(), key.size()))
        throw KeyUnavailable{};
    return true;
}

// The user's random key material; made on first use. Several threads or processes may ask at once:
// each writes a private temporary file and links it into place, so the key is either absent or whole,
// and the first one linked is the one everybody uses. The folder is synced before the key is used, so a
// crash cannot keep a sealed value and lose the key that opens it.
Key userKeyMaterial(bool create) {
    std::string folder = configHome() + "/kivo";
    std::string path = folder + "/seal.key";
    Key key;
    Fd dir = openKeyFolder(folder, create);
    if (readKeyFile(dir.get(), path, key)) return key;
    if (!create) throw KeyUnavailable{};

    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw KeyUnavailable{};
    std::string temp = ".seal.key." + randomHex(8);
    bool written = false;
    {
        Fd fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) throw KeyUnavailable{};
        written = writeAll(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
    }
    bool linked = written && ::linkat(dir.get(), temp.c_str(), dir.get(), "seal.key", 0) == 0;
    ::unlinkat(dir.get(), temp.c_str(), 0);
    if (!linked && !readKeyFile(dir.get(), path, key)) throw KeyUnavailable{};  // another writer was first
    if (::fsync(dir.get()) != 0) throw KeyUnavailable{};
    return key;
}

// Without a machine id (some containers and minimal systems have none, or an empty file) the key is
// bound to this user's key file alone, under a fixed identity; the activity log says so once.
constexpr std::string_view kNoMachineId = "kivo: no machine id";

std::string machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::array<unsigned char, 33> id;  // 32 hexadecimal digits and a line feed
        if (readExactly(path, id.data(), id.size()) || readExactly(path, id.data(), 32))
            return std::string(reinterpret_cast<const char*>(id.data()), 32);
    }
    static std::once_flag said;
    std::call_once(said, [] {
        logEvent("warn", "this PC",
                 "This computer has no machine id (/etc/machine-id is missing or empty): saved passwords are "
                 "sealed with this user's key file alone");
    });
    return std::string(kNoMachineId);
}

Key derivedKey(const Key& material, std::string_view salt) {
    static constexpr std::string_view info = "kivo seal key v1";
    Key key;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
    size_t size = key.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), reinterpret_cast<const unsigned char*>(salt.data()),
                                    static_cast<int>(salt.size())) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), material.data(), static_cast<int>(material.size())) <= 0 ||
        EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                    static_cast<int>(info.size())) <= 0 ||
        EVP_PKEY_derive(ctx.get(), key.data(), &size) <= 0 || size != key.size())
        throw KeyUnavailable{};
    return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The text sealed in `bytes` under `key`; false when the key does not open it.
bool openSealed(const Key& key, std::string_view bytes, std::string& out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* nonce = in + kMagic.size();
    const unsigned char* cipher = nonce + kNonceSize;
    size_t cipherSize = bytes.size() - kMagic.size() - kNonceSize - kTagSize;
    out.assign(cipherSize, '\0');
    auto* plain = reinterpret_cast<unsigned char*>(out.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n, in, static_cast<int>(kMagic.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), plain, &n, cipher, static_cast<int>(cipherSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                  const_cast<unsigned char*>(cipher + cipherSize)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), plain + n, &tail) == 1;
    if (!ok) OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

}  // namespace

std::string sealSecret(std::string_view text) {
    try {
        Key material = userKeyMaterial(true);
        Key key = derivedKey(material, machineId());
        OPENSSL_cleanse(material.data(), material.size());
        std::string out(kMagic.size() + kNonceSize + text.size() + kTagSize, '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(out.data());
        std::copy(kMagic.begin(), kMagic.end(), out.begin());
        unsigned char* nonce = bytes + kMagic.size();
        unsigned char* cipher = nonce + kNonceSize;
        CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int n = 0, tail = 0;
        bool ok =
            RAND_bytes(nonce, kNonceSize) == 1 && ctx &&
            EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes, static_cast<int>(kMagic.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), cipher, &n, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), cipher + n, &tail) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + text.size()) == 1;
        OPENSSL_cleanse(key.data(), key.size());
        if (!ok || static_cast<size_t>(n + tail) != text.size()) throw KeyUnavailable{};
        return out;
    } catch (const KeyUnavailable&) {
        throw Error(kSealFailed);
    }
}

std::string unsealSecret(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() < kMagic.size() + kNonceSize + kTagSize || bytes.substr(0, kMagic.size()) != kMagic)
        throw Error(kUnsealFailed);
    try {
        Key material = userKeyMaterial(false);
        std::string id = machineId(), out;
        Key key = derivedKey(material, id);
        bool opened = openSealed(key, bytes, out);
        // A value sealed while this computer had no machine id opens under the fixed identity; one sealed
        // under a machine id never does.
        if (!opened && id != kNoMachineId) {
            OPENSSL_cleanse(key.data(), key.size());
            key = derivedKey(material, kNoMachineId);
            opened = openSealed(key, bytes, out);
        }
        OPENSSL_cleanse(key.data(), key.size());
        OPENSSL_cleanse(material.data(), material.size());
        if (!opened) throw KeyUnavailable{};
        return out;
    } catch (const KeyUnavailable&) {
        throw Error(kUnsealFailed);
    }
}

}  // namespace kivo
