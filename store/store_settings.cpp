// Settings (text pairs in meta) and the sealed mailbox password.

#include "core/error.h"
#include "core/seal.h"
#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

// The default stands in only for a missing row; a value stored as empty text comes back empty.
std::string Store::getSetting(const std::string& key, const std::string& defaultValue) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT v FROM meta WHERE k=?");
    select.bindText(1, key);
    return select.step() ? select.text(0) : defaultValue;
}

void Store::setSetting(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    // ON CONFLICT(k) needs k to be unique in meta; a second save of a key then replaces its value
    // in place.
    Stmt upsert(stmts_, "INSERT INTO meta (k,v) VALUES (?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v");
    upsert.bindText(1, key);
    upsert.bindText(2, value);
    upsert.step();
}

void Store::setPassword(int64_t accountId, const std::string& password) {
    std::lock_guard lock(mutex_);
    // Sealed before the row is touched, so if sealing throws, the stored password stays as it was.
    // The result is bound as a blob, since it need not be text.
    std::string sealed = sealSecret(password);
    Stmt update(stmts_, "UPDATE accounts SET password_enc=? WHERE id=?");
    update.bindBlob(1, sealed);
    update.bind(2, accountId);
    update.step();
}

}  // namespace kivo
