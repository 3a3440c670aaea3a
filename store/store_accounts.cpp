// Mailboxes: the accounts rows, with the sealed password and the certificate pin.

#include "core/error.h"
#include "core/seal.h"
#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

// Turns accounts rows into Account values and back. Reads select this one column list, which
// readAccount takes apart by position; full writes go through bindAccount, which fills the
// parameters the insert and the update share. The password is sealed on its way into the table and
// unsealed on its way out, and the roles map is folded into a single text column. The Store
// methods here take mutex_ before they use the statement cache. Certificate pins have their own
// setters, because saveAccount can clear a stored pin but never writes a new one.
const std::string kAccountColumns =
    "id,label,name,email,imap_host,imap_port,imap_sec,smtp_host,smtp_port,smtp_sec,username,password_enc,"
    "color,signature,insecure,sort,roles,kind,remote_id,active,cert_pin,smtp_cert_pin";

// The indexes are positions in kAccountColumns counted from 0, for example 11 for password_enc and
// 21 for smtp_cert_pin, so a column added in the middle of that list shifts every later index
// here.
Account readAccount(const Stmt& row) {
    Account a;
    a.id = row.int64(0);
    a.label = row.text(1);
    a.name = row.text(2);
    a.email = row.text(3);
    a.imapHost = row.text(4);
    a.imapPort = static_cast<int32_t>(row.int64(5));
    a.imapSecurity = parseSecurity(row.text(6));
    a.smtpHost = row.text(7);
    a.smtpPort = static_cast<int32_t>(row.int64(8));
    a.smtpSecurity = parseSecurity(row.text(9));
    a.username = row.text(10);
    try {
        a.password = unsealSecret(row.blob(11));
    } catch (const Error&) {
        // The mailbox still loads; the flag keeps a later save from replacing the stored password.
        a.passwordUnavailable = true;
    }
    a.color = row.text(12);
    a.signature = row.text(13);
    a.insecure = row.flag(14);
    a.sort = static_cast<int32_t>(row.int64(15));
    a.roles = decodeRoles(row.text(16));
    a.kind = row.text(17);
    // A row without a kind reads as local, and because saveAccount writes kind back, loading and
    // saving such a mailbox stores that word.
    if (a.kind.empty()) a.kind = "local";
    a.remoteId = row.int64(18);
    a.active = row.flag(19);
    a.certPin = row.text(20);
    a.smtpCertPin = row.text(21);
    return a;
}

// Parameters 1 to 14 of both the insert and the update, in column order; 11 is the password.
void bindAccount(Stmt& stmt, const Account& a, const std::optional<std::string>& sealed) {
    stmt.bindText(1, a.label);
    stmt.bindText(2, a.name);
    stmt.bindText(3, a.email);
    stmt.bindText(4, a.imapHost);
    stmt.bind(5, a.imapPort);
    stmt.bindText(6, securityName(a.imapSecurity));
    stmt.bindText(7, a.smtpHost);
    stmt.bind(8, a.smtpPort);
    stmt.bindText(9, securityName(a.smtpSecurity));
    stmt.bindText(10, a.username);
    if (sealed) stmt.bindBlob(11, *sealed);  // unbound is NULL
    stmt.bindText(12, a.color);
    stmt.bindText(13, a.signature);
    stmt.bind(14, a.insecure);
}

}  // namespace

// Each pair is written as role, 0x1f, folder, 0x1e, so the role "sent" with the folder "Sent"
// takes 4+1+4+1 = 10 bytes. The map is sorted by role, so equal maps give equal text, and an empty
// map gives an empty text.
std::string encodeRoles(const std::map<std::string, std::string>& roles) {
    std::string out;
    for (const auto& [role, folder] : roles) {
        out += role;
        out += '\x1f';
        out += folder;
        out += '\x1e';
    }
    return out;
}

// Reverses encodeRoles. A piece without 0x1f is skipped, and a role that occurs twice keeps its
// last folder.
std::map<std::string, std::string> decodeRoles(std::string_view text) {
    std::map<std::string, std::string> roles;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\x1e', start);
        // A last piece without its closing 0x1e still counts: it runs to the end of the text, and
        // start then becomes size + 1, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (size_t us = piece.find('\x1f'); us != std::string_view::npos)
            roles[std::string(piece.substr(0, us))] = std::string(piece.substr(us + 1));
        start = end + 1;
    }
    return roles;
}

std::optional<Account> Store::account(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kAccountColumns + " FROM accounts WHERE id=?");
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    return readAccount(select);
}

std::vector<Account> Store::accounts() {
    std::lock_guard lock(mutex_);
    // The id settles ties, so mailboxes with the same sort value keep a stable order.
    Stmt select(stmts_, "SELECT " + kAccountColumns + " FROM accounts ORDER BY sort, id");
    std::vector<Account> out;
    while (select.step()) out.push_back(readAccount(select));
    return out;
}

int64_t Store::saveAccount(const Account& account) {
    std::lock_guard lock(mutex_);
    // A password that could not be unsealed on reading is kept as stored unless a new one was typed:
    // binding NULL leaves the column as it is.
    bool keepPassword = account.id != 0 && account.passwordUnavailable && account.password.empty();
    std::optional<std::string> sealed;
    // An empty password without the unavailable flag is sealed like any other, so clearing the
    // password really replaces the stored one.
    if (!keepPassword) sealed = sealSecret(account.password);
    if (account.id != 0) {
        // A pin belongs to the certificate seen while the check was off on its server's host: turning the
        // check on or moving that server to another host forgets it (SET expressions see the row before
        // the update).
        Stmt update(
            stmts_,
            "UPDATE accounts SET label=?,name=?,email=?,imap_host=?,imap_port=?,imap_sec=?,smtp_host=?,"
            "smtp_port=?,smtp_sec=?,username=?,password_enc=COALESCE(?,password_enc),color=?,"
            "signature=?,insecure=?,sort=?,roles=?,kind=?,remote_id=?,active=?,"
            "cert_pin=CASE WHEN ?14=0 OR imap_host<>?4 THEN '' ELSE cert_pin END,"
            "smtp_cert_pin=CASE WHEN ?14=0 OR smtp_host<>?7 THEN '' ELSE smtp_cert_pin END "
            "WHERE id=?20");
        // The plain marks in the statement number themselves 1 to 19, and ?14, ?4 and ?7 in the
        // pin rules reuse the insecure flag and the two hosts bound here. Changing the column
        // order means changing those numbers too.
        bindAccount(update, account, sealed);
        update.bind(15, account.sort);
        update.bindText(16, encodeRoles(account.roles));
        update.bindText(17, account.kind);
        update.bind(18, account.remoteId);
        update.bind(19, account.active);
        update.bind(20, account.id);
        update.step();
        return account.id;
    }
    // The new mailbox goes last: its sort is one more than the highest stored.
    Stmt insert(
        stmts_,
        "INSERT INTO accounts (label,name,email,imap_host,imap_port,imap_sec,smtp_host,smtp_port,smtp_sec,"
        "username,password_enc,color,signature,insecure,sort,roles,kind,remote_id,active) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,(SELECT COALESCE(MAX(sort),0)+1 FROM accounts),?,?,?,?)");
    // The sort comes from the subquery and takes no parameter, so roles is 15 here but 16 in the
    // update. The caller's account.sort is ignored; in an empty table the first mailbox gets 0 + 1
    // = 1.
    bindAccount(insert, account, sealed);
    insert.bindText(15, encodeRoles(account.roles));
    insert.bindText(16, account.kind);
    insert.bind(17, account.remoteId);
    insert.bind(18, account.active);
    insert.step();
    // Read under the same lock as the insert, so no other method here can add a row in between.
    return lastInsertId();
}

namespace {

// SQL cannot bind a column name, so it is joined into the statement text; callers pass a literal
// name and already hold mutex_.
void storePin(StmtCache& stmts, const char* column, int64_t accountId, const std::string& pin) {
    Stmt update(stmts, std::string("UPDATE accounts SET ") + column + "=? WHERE id=?");
    update.bindText(1, pin);
    update.bind(2, accountId);
    update.step();
}

}  // namespace

void Store::setCertPin(int64_t accountId, const std::string& pin) {
    std::lock_guard lock(mutex_);
    storePin(stmts_, "cert_pin", accountId, pin);
}

// Replaces the whole map: a role missing from the argument is gone afterwards.
void Store::setAccountRoles(int64_t accountId, const std::map<std::string, std::string>& roles) {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE accounts SET roles=? WHERE id=?");
    update.bindText(1, encodeRoles(roles));
    update.bind(2, accountId);
    update.step();
}

void Store::setAccountSignature(int64_t accountId, const std::string& signature) {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE accounts SET signature=? WHERE id=?");
    update.bindText(1, signature);
    update.bind(2, accountId);
    update.step();
}

void Store::setSmtpCertPin(int64_t accountId, const std::string& pin) {
    std::lock_guard lock(mutex_);
    storePin(stmts_, "smtp_cert_pin", accountId, pin);
}

void Store::deleteAccount(int64_t id) {
    std::lock_guard lock(mutex_);
    forgetGone(id, {});
    Stmt del(stmts_, "DELETE FROM accounts WHERE id=?");
    del.bind(1, id);
    del.step();
}

// An estimate rather than a measured size: the bytes of the stored raw messages plus a flat 400
// for each msgs row. Two bodies of 1000 and 3000 bytes with 10 message rows give 4000 + 4000 =
// 8000. SUM over no rows is NULL, hence the COALESCE to 0.
int64_t Store::storedBytes(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Stmt bodies(stmts_, "SELECT COALESCE(SUM(length(raw)),0) FROM bodies WHERE account_id=?");
    bodies.bind(1, accountId);
    int64_t bytes = bodies.step() ? bodies.int64(0) : 0;
    Stmt heads(stmts_, "SELECT COUNT(*) FROM msgs WHERE account_id=?");
    heads.bind(1, accountId);
    if (heads.step()) bytes += 400 * heads.int64(0);
    return bytes;
}

// Empties the mailbox but leaves its accounts row, so settings, password and pins survive.
void Store::clearAccountMail(int64_t accountId) {
    std::lock_guard lock(mutex_);
    forgetGone(accountId, {});
    for (const char* sql : {"DELETE FROM msgs WHERE account_id=?", "DELETE FROM bodies WHERE account_id=?",
                            "DELETE FROM folder_state WHERE account_id=?"}) {
        Stmt del(stmts_, sql);
        del.bind(1, accountId);
        del.step();
    }
}

}  // namespace kivo
