#pragma once
// Sealing of stored secrets (mailbox passwords, Microsoft sign-in data, the server device key):
// AES-256-GCM under a key bound to this user on this computer, so a database file copied elsewhere
// does not give its secrets away.
//
// The key is derived (HKDF-SHA256) from a random per-user key file, $XDG_CONFIG_HOME/kivo/seal.key
// (made on first use, mode 0600 in a 0700 folder, never in the data folder; the folder is synced before
// the key is used), and /etc/machine-id. A key file or folder that is not this user's own is refused; one
// that others could read is made private again, with a warning in the activity log. Without a machine id
// the key file alone binds the secrets (the log says so once).
// A sealed value is "KVS1", a random 96-bit nonce, the ciphertext and the 16-byte tag.

#include <string>
#include <string_view>

namespace kivo {

// Raises Error "Couldn't encrypt the password (DPAPI)". The empty text is sealed too.
std::string sealSecret(std::string_view text);

// The empty input gives the empty text. Raises Error "Couldn't decrypt the saved password (was the
// database copied from another user or computer?)" for anything this user cannot open.
std::string unsealSecret(std::string_view bytes);

}  // namespace kivo
