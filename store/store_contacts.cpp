// The address book, its import, and the bookkeeping of the address-book sync.

#include <algorithm>
#include <ctime>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/ascii.h"
#include "core/random.h"
#include "core/text.h"
#include "format/contact_emails.h"
#include "store/stmt.h"
#include "store/store.h"

namespace kivo {

namespace {

const std::string kContactColumns = "id,name,email,other_emails,phone,company,notes,uid,updated,deleted";

std::vector<Contact> readContacts(Stmt& select) {
    std::vector<Contact> out;
    while (select.step()) {
        Contact c;
        c.id = select.int64(0);
        c.name = select.text(1);
        c.email = select.text(2);
        c.otherEmails = select.text(3);
        c.phone = select.text(4);
        c.company = select.text(5);
        c.notes = select.text(6);
        c.uid = select.text(7);
        c.updated = select.int64(8);
        c.deleted = select.flag(9);
        out.push_back(std::move(c));
    }
    return out;
}

// A local change raises `updated` past both the stored stamp and the clock, so a copy taken for a push
// before this change never marks it as sent. strftime gives text, which max() would rank above every
// number: the clock is compared as a number.
constexpr const char* kRaiseUpdated = "updated=max(updated+1,CAST(strftime('%s','now') AS INTEGER))";

}  // namespace

std::vector<Contact> Store::liveContacts() {
    Stmt select(
        stmts_,
        "SELECT " + kContactColumns +
            " FROM contacts WHERE deleted=0 ORDER BY lower(CASE WHEN name='' THEN email ELSE name END)");
    return readContacts(select);
}

Stmt Store::contactInsert() {
    return Stmt(stmts_,
                "INSERT INTO contacts (name,email,other_emails,phone,company,notes,updated,uid,dirty) "
                "VALUES (?,?,?,?,?,?,strftime('%s','now'),?,1)");
}

Stmt Store::contactUpdate() {
    return Stmt(stmts_,
                std::string("UPDATE contacts SET name=?,email=?,other_emails=?,phone=?,company=?,notes=?,"
                            "dirty=1,") +
                    kRaiseUpdated + " WHERE id=?");
}

int64_t Store::insertContact(Stmt& insert, const Contact& c) {
    insert.reset();
    insert.bindText(1, c.name);
    insert.bindText(2, c.email);
    insert.bindText(3, c.otherEmails);
    insert.bindText(4, c.phone);
    insert.bindText(5, c.company);
    insert.bindText(6, c.notes);
    insert.bindText(7, c.uid.empty() ? randomHex(12) : c.uid);
    insert.step();
    return lastInsertId();
}

void Store::updateContact(Stmt& update, const Contact& c) {
    update.reset();
    update.bindText(1, c.name);
    update.bindText(2, c.email);
    update.bindText(3, c.otherEmails);
    update.bindText(4, c.phone);
    update.bindText(5, c.company);
    update.bindText(6, c.notes);
    update.bind(7, c.id);
    update.step();
}

std::vector<Contact> Store::contacts() {
    std::lock_guard lock(mutex_);
    return liveContacts();
}

std::vector<Contact> Store::dirtyContacts() {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT " + kContactColumns + " FROM contacts WHERE dirty=1");
    return readContacts(select);
}

int64_t Store::saveContact(const Contact& contact) {
    std::lock_guard lock(mutex_);
    if (contact.id == 0) {
        Stmt insert = contactInsert();
        return insertContact(insert, contact);
    }
    Stmt update = contactUpdate();
    updateContact(update, contact);
    return contact.id;
}

void Store::deleteContact(int64_t id) {
    std::lock_guard lock(mutex_);
    // While linked, the server must learn of the deletion: a blank tombstone stays until it has.
    Stmt del(stmts_, linked()
                         ? std::string("UPDATE contacts SET deleted=1,dirty=1,") + kRaiseUpdated +
                               ",name='',email='',other_emails='',phone='',company='',notes='' WHERE id=?"
                         : std::string("DELETE FROM contacts WHERE id=?"));
    del.bind(1, id);
    del.step();
}

void Store::markContactsSynced(const std::vector<Contact>& sent) {
    std::lock_guard lock(mutex_);
    Stmt clean(stmts_, "UPDATE contacts SET dirty=0 WHERE id=? AND updated=?");
    Stmt drop(stmts_, "DELETE FROM contacts WHERE id=? AND deleted=1 AND dirty=0");
    for (const auto& c : sent) {
        clean.bind(1, c.id);
        clean.bind(2, c.updated);
        clean.step();
        clean.reset();
        if (c.deleted) {
            drop.bind(1, c.id);
            drop.step();
            drop.reset();
        }
    }
}

void Store::markContactsDirty() {
    std::lock_guard lock(mutex_);
    Stmt update(stmts_, "UPDATE contacts SET dirty=1");
    update.step();
}

void Store::applyServerContact(const Contact& contact) {
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT id,dirty FROM contacts WHERE uid=?");
    select.bindText(1, contact.uid);
    if (!select.step()) {
        if (contact.deleted) return;
        Stmt insert(
            stmts_,
            "INSERT INTO contacts (name,email,other_emails,phone,company,notes,updated,uid,deleted,dirty) "
            "VALUES (?,?,?,?,?,?,?,?,0,0)");
        insert.bindText(1, contact.name);
        insert.bindText(2, contact.email);
        insert.bindText(3, contact.otherEmails);
        insert.bindText(4, contact.phone);
        insert.bindText(5, contact.company);
        insert.bindText(6, contact.notes);
        insert.bind(7, contact.updated);
        insert.bindText(8, contact.uid);
        insert.step();
        return;
    }
    // A local change the server has not accepted yet wins; the next sync sends it.
    if (select.int64(1) != 0) return;
    int64_t id = select.int64(0);
    if (contact.deleted) {
        Stmt del(stmts_, "DELETE FROM contacts WHERE id=?");
        del.bind(1, id);
        del.step();
        return;
    }
    Stmt update(
        stmts_,
        "UPDATE contacts SET name=?,email=?,other_emails=?,phone=?,company=?,notes=?,updated=?,deleted=0 "
        "WHERE id=?");
    update.bindText(1, contact.name);
    update.bindText(2, contact.email);
    update.bindText(3, contact.otherEmails);
    update.bindText(4, contact.phone);
    update.bindText(5, contact.company);
    update.bindText(6, contact.notes);
    update.bind(7, contact.updated);
    update.bind(8, id);
    update.step();
}

void Store::rekeyContact(const std::string& localUid, const std::string& serverUid) {
    // A pair of equal uids names one contact: it is already keyed as the server wants, and deleting
    // "the local copy" would delete the contact itself.
    if (localUid == serverUid) return;
    std::lock_guard lock(mutex_);
    Stmt select(stmts_, "SELECT id FROM contacts WHERE uid=?");
    select.bindText(1, serverUid);
    if (select.step()) {
        // The server already has this contact under its own uid: the local copy goes.
        Stmt del(stmts_, "DELETE FROM contacts WHERE uid=?");
        del.bindText(1, localUid);
        del.step();
        return;
    }
    Stmt update(stmts_, "UPDATE contacts SET uid=? WHERE uid=?");
    update.bindText(1, serverUid);
    update.bindText(2, localUid);
    update.step();
}

ImportCounts Store::importContacts(const std::vector<Contact>& incoming, std::vector<Contact>* finished) {
    std::lock_guard lock(mutex_);
    // The live contacts in name order, then the new ones in the order they come. For each lower-cased
    // address and name the maps hold the first contact that has it, so an incoming contact finds its match
    // without a scan of the book; each contact is written once at the end, however many entries of the
    // file merge into it.
    std::vector<Contact> book = liveContacts();
    struct State {
        bool added = false;
        bool changed = false;
        std::unique_ptr<std::unordered_set<std::string>> addresses;  // lower-cased, made on the first merge
    };
    std::vector<State> states(book.size());
    std::unordered_map<std::string, size_t> byAddress, byName;
    auto remember = [](std::unordered_map<std::string, size_t>& map, std::string key, size_t index) {
        auto [at, added] = map.try_emplace(std::move(key), index);
        if (!added) at->second = std::min(at->second, index);
    };
    auto rememberAll = [&](size_t index, const std::vector<std::string>& emails) {
        for (const std::string& address : emails) remember(byAddress, lower(address), index);
        if (!book[index].name.empty()) remember(byName, lower(book[index].name), index);
    };
    for (size_t i = 0; i < book.size(); ++i) rememberAll(i, contactEmails(book[i]));

    ImportCounts counts;
    for (const Contact& in : incoming) {
        std::vector<std::string> inEmails = contactEmails(in);
        size_t match = book.size();
        if (!inEmails.empty()) {
            for (const std::string& address : inEmails) {
                auto found = byAddress.find(lower(address));
                if (found != byAddress.end()) match = std::min(match, found->second);
            }
        } else if (!in.name.empty()) {
            auto found = byName.find(lower(in.name));
            if (found != byName.end()) match = found->second;
        }
        if (match == book.size()) {
            book.push_back(in);
            book.back().id = 0;
            states.emplace_back().added = true;
            rememberAll(match, inEmails);
            ++counts.added;
            continue;
        }
        // The match gains what it lacks: empty fields filled, then the addresses it does not have yet.
        Contact& merged = book[match];
        State& state = states[match];
        if (!state.addresses) {
            state.addresses = std::make_unique<std::unordered_set<std::string>>();
            for (const std::string& address : contactEmails(merged)) state.addresses->insert(lower(address));
        }
        bool changed = false;
        for (auto field :
             {&Contact::name, &Contact::email, &Contact::phone, &Contact::company, &Contact::notes}) {
            if (!(merged.*field).empty() || (in.*field).empty()) continue;
            merged.*field = in.*field;
            changed = true;
            if (field == &Contact::name) remember(byName, lower(merged.name), match);
            if (field == &Contact::email) {
                Contact primary;
                primary.email = merged.email;
                for (const std::string& address : contactEmails(primary)) {
                    state.addresses->insert(lower(address));
                    remember(byAddress, lower(address), match);
                }
            }
        }
        for (const std::string& address : inEmails) {
            if (!state.addresses->insert(lower(address)).second) continue;
            if (!merged.otherEmails.empty()) merged.otherEmails += ", ";
            merged.otherEmails += address;
            remember(byAddress, lower(address), match);
            changed = true;
        }
        if (!changed) continue;
        state.changed = true;
        ++counts.updated;
    }

    transaction([&] {
        Stmt insert = contactInsert();
        Stmt update = contactUpdate();
        for (size_t i = 0; i < book.size(); ++i) {
            if (states[i].added) {
                // The uid is made here rather than by insertContact, so that the finished book holds it.
                if (book[i].uid.empty()) book[i].uid = randomHex(12);
                book[i].id = insertContact(insert, book[i]);
            } else if (states[i].changed) {
                updateContact(update, book[i]);
            }
        }
    });
    if (finished) {
        // What the statements stored, in liveContacts' order: the time as they stamp it, and the rows
        // sorted on the same key (ASCII lower case, compared bytewise); on a tie the rows read first stay
        // first, as SQLite's sorter leaves them.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        for (size_t i = 0; i < book.size(); ++i) {
            if (states[i].added) {
                book[i].updated = now;
                book[i].deleted = false;
            } else if (states[i].changed) {
                book[i].updated = std::max(book[i].updated + 1, now);
            }
        }
        // The lower-cased keys share one text, sized first, so that sorting moves views, not strings.
        auto sortKey = [](const Contact& c) -> const std::string& {
            return c.name.empty() ? c.email : c.name;
        };
        size_t size = 0;
        for (const Contact& c : book) size += sortKey(c).size();
        std::string text(size, '\0');
        std::vector<std::pair<std::string_view, size_t>> keys;
        keys.reserve(book.size());
        char* out = text.data();
        for (size_t i = 0; i < book.size(); ++i) {
            const std::string& key = sortKey(book[i]);
            for (size_t k = 0; k < key.size(); ++k) out[k] = asciiLower(key[k]);
            keys.emplace_back(std::string_view(out, key.size()), i);
            out += key.size();
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The book is put in that order where it is, one cycle of the order at a time, and handed over
        // whole, so that no second list of the contacts is made.
        for (size_t start = 0; start < keys.size(); ++start) {
            if (keys[start].second == start) continue;
            Contact held = std::move(book[start]);
            size_t at = start;
            for (size_t from = keys[at].second; from != start; from = keys[at].second) {
                book[at] = std::move(book[from]);
                keys[at].second = at;
                at = from;
            }
            book[at] = std::move(held);
            keys[at].second = at;
        }
        *finished = std::move(book);
    }
    return counts;
}

}  // namespace kivo
