#pragma once
// The state of the Kivo server double (tests/servers/kivo_server.h): what a real server keeps and its
// actions read and change. One model serves every action; the actions live in kivo_*_actions.cpp, one
// handler each, and reach the model only through KivoCall (tests/servers/kivo_actions.h).
//
// Mailboxes are kept by their remote id (the "account" of a request); each has folders with a
// UIDVALIDITY, a next UID, a change counter and messages with flag bits, raw bodies and dates.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "tests/servers/http_server.h"

namespace kivo::test {

// Flag bits as the server's "flags" and "sync" speak them.
enum KivoFlag : uint32_t {
    kFlagSeen = 1,
    kFlagFlagged = 2,
    kFlagAnswered = 4,
    kFlagDraft = 8,
};

struct KivoMessage {
    uint64_t uid = 0;
    std::string raw;
    int64_t date = 0;  // Unix seconds
    uint32_t flags = 0;
    std::string dkey;  // the draft key of a saved draft; empty otherwise

    // A header's value, unfolded and trimmed; empty when the message has none.
    std::string header(const std::string& name) const;
    // The message as "sync" and "list" list it: uid, subject, from, to, date, size, seen, flagged,
    // answered, draft, attach and preview.
    Json head() const;
};

struct KivoFolder {
    std::string name;  // the full name, levels joined by the mailbox's delimiter
    std::string role;  // "inbox", "sent", "drafts", "trash", "spam" or empty
    uint64_t uidvalidity = 0;
    uint64_t uidnext = 1;
    uint64_t changes = 0;  // goes up with every change of the folder or its messages
    std::map<uint64_t, KivoMessage> messages;

    uint64_t unseen() const;
    // Files a message under the next UID and returns that UID.
    uint64_t add(KivoMessage message);
};

struct KivoSentMail {
    std::string raw;
    std::vector<std::string> rcpts;
};

struct KivoMailbox {
    int64_t id = 0;  // the remote id
    std::string label;
    std::string email;
    std::string displayName;
    std::string color = "#22d3ee";
    std::string signature;
    std::string delim = "/";
    std::map<std::string, KivoFolder> folders;  // by name
    std::vector<KivoSentMail> sent;             // every message "send_raw" took, in order
    std::vector<std::string> sendWarnings;      // what "send_raw" answers in "warnings"

    KivoFolder* folder(const std::string& name);
    // The folder of a role ("drafts"), or null.
    KivoFolder* folderOfRole(const std::string& role);
    // The mailbox as "bootstrap" lists it.
    Json summary() const;
};

// One contact or note of the server's address book or notes, kept as the object a client sends
// (tombstones included): "deleted" or "purged" marks one deleted for good, which other devices still learn.
struct KivoSyncedItem {
    Json item;
    int64_t changed = 0;  // the sync clock's value at its last change
    int64_t request = 0;  // the sync request that made that change; 0 for a change made on the server
};

struct KivoDevice {
    int64_t id = 0;
    std::string name;
};

// A browser signed in to the server's web pages.
struct KivoWebSession {
    int64_t id = 0;
    std::string ua;
    std::string ip;
    int64_t lastSeen = 0;  // Unix seconds; 0: never
};

// One API request as the double saw it.
struct KivoRecord {
    std::string action;
    Json args;  // the parsed body (null when it was not JSON)
    TestRequest request;
    int status = 0;       // of the answer; 0 when the connection was dropped without one
    bool repeat = false;  // an op id already done: answered from memory, nothing changed
    std::string fault;    // the injected fault, empty when none
};

struct KivoModel {
    std::map<int64_t, KivoMailbox> mailboxes;  // by remote id
    int64_t nextMailbox = 1;
    uint64_t nextUidValidity = 1700000001;

    std::map<std::string, KivoDevice> devices;  // by device key
    int64_t nextDevice = 1;
    std::string pin;  // the user's web PIN
    int pinTries = 5;
    int pinTriesLeft = 5;

    std::vector<KivoWebSession> webSessions;  // their ids follow the devices' numbering
    // What "setup_report" answers; null: a report with one warning whose check suggests two commands.
    Json setupReport;
    bool daemonRunning = true;  // the background service, as "devlog" tells in "push"

    std::vector<Json> devlog;
    std::vector<Json> rules;
    int64_t nextRule = 1;

    // "sync": whether the quick form is answered at all, and the most heads one answer holds.
    bool quickSync = true;
    size_t syncPage = 100;

    // The address book and the notes, by uid. Every change takes the next value of `syncClock`; a sync
    // answers with the items changed after its "since", and its "now" is the clock's value then.
    std::map<std::string, KivoSyncedItem> contacts;
    std::map<std::string, KivoSyncedItem> notes;
    // The calendar's events and tasks, by sid, on the same clock.
    std::map<std::string, KivoSyncedItem> events;
    int64_t syncClock = 1000;
    int64_t syncRequests = 0;

    // Actions whose answers are held back (KivoServer::hold), and how many calls wait in each.
    std::map<std::string, int> holding;
    std::set<std::string> held;

    int64_t seq = 0;            // the newest change's number
    std::vector<Json> changes;  // {"acct", "folder", "seq"} for the long poll
    bool push = true;           // the long poll is held until a change comes ("push" in its answer)
    bool resetPending = false;  // the next poll answers "reset": the client must synchronise everything

    std::vector<KivoRecord> log;  // every API request, in arrival order

    // A mailbox with the usual folders (INBOX, Drafts, Sent, Trash, Junk, Archive); its id is given or
    // the next free one.
    KivoMailbox& addMailbox(KivoMailbox mailbox);
    // A folder of a mailbox, made with a fresh UIDVALIDITY.
    KivoFolder& addFolder(KivoMailbox& mailbox, const std::string& name, const std::string& role = {});
    // Notes a change of a folder: its counter goes up and the long polls hear of it.
    void changed(const KivoMailbox& mailbox, KivoFolder& folder);
    void pushChange(int64_t mailbox, const std::string& folder);
    // Puts a contact or note as if changed on the server itself (in the web pages): it goes to every device.
    void putContact(Json contact);
    void putNote(Json note);
    // Moves the messages of these UIDs that exist (each under the next UID of `to`); returns how many.
    int64_t move(KivoMailbox& mailbox, KivoFolder& from, KivoFolder& to, const std::vector<uint64_t>& uids);
    // Puts an event or task (by its "sid") as if changed on the server itself.
    void putEvent(Json event);
    // A new device key ("kdk_" and 48 hexadecimal digits) for a device of that name.
    std::string issueKey(const std::string& deviceName);
    // A browser signed in to the web pages; returns its session id.
    int64_t addWebSession(const std::string& ua, const std::string& ip, int64_t lastSeen);
};

}  // namespace kivo::test
