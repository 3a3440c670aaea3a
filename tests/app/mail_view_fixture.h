#pragma once
// A main window with mailboxes, folders and rows seeded straight into its store, for tests of the mail
// view that need no server: every mailbox points at a closed port on loopback, so a synchronisation the
// window starts fails at once.

#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

namespace kivo::test {

// A folder as a server lists it.
inline Folder folder(const std::string& name, const std::string& delim = "/",
                     std::vector<std::string> flags = {}) {
    Folder f;
    f.name = name;
    f.display = name;
    f.delim = delim;
    f.flags = std::move(flags);
    return f;
}

// Rows numbered from `first` down: uid n, "Subject n", from "Sender n".
inline std::vector<MsgHead> numberedRows(int count, int first = 1) {
    std::vector<MsgHead> rows;
    for (int n = first; n < first + count; ++n) {
        MsgHead h;
        h.uid = static_cast<uint64_t>(n);
        h.subject = "Subject " + std::to_string(n);
        h.from = {{"Sender " + std::to_string(n), "s" + std::to_string(n) + "@example.org"}};
        h.to = {{"Reader", "reader@example.test"}};
        h.date = 1700000000 + n * 60;
        h.seen = n % 3 != 0;
        rows.push_back(h);
    }
    return rows;
}

class MailViewTest : public AppTest {
protected:
    // A stored mailbox; its servers refuse every connection.
    int64_t addMailbox(const std::string& label, const std::string& email, const std::string& kind = "local",
                       const std::string& color = "#22d3ee") {
        Account a;
        a.label = label;
        a.email = email;
        a.kind = kind;
        a.color = color;
        a.imapHost = "127.0.0.1";
        a.imapPort = 1;
        a.imapSecurity = kSecurityNone;
        a.username = email;
        a.password = "secret";
        return store().saveAccount(a);
    }

    void addFolders(int64_t id, const std::vector<Folder>& folders) { store().saveFolders(id, folders); }

    // Rows of a folder and its stored counts.
    void addRows(int64_t id, const std::string& name, const std::vector<MsgHead>& rows, uint64_t messages = 0,
                 uint64_t unseen = 0) {
        store().saveHeads(id, name, rows);
        FolderState s;
        s.uidvalidity = 7;
        s.messages = messages ? messages : rows.size();
        s.exists = s.messages;
        s.unseen = unseen;
        store().saveFolderState(id, name, s);
    }

    // An unlocked main window of that size showing the seeded mailboxes.
    App& unlocked(int width = 1200, int height = 760) {
        App& a = start(width, height);
        a.afterUnlock();
        settle();
        return a;
    }

    // With KIVO_TEST_PICTURES set to a folder, the last painted frame is kept there as <name>.png, to be
    // looked at.
    void keep(const std::string& name) {
        if (const char* dir = getenv("KIVO_TEST_PICTURES"))
            app->canvas.savePng(std::string(dir) + "/" + name + ".png");
    }
};

}  // namespace kivo::test
