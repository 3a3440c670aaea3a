#pragma once
// A store with an IMAP mailbox of a fresh Dovecot user, a Session on it, "another client" (a second IMAP
// connection and doveadm) and the commands the Session sent, as Dovecot recorded them.
//
// Dovecot comes in the layouts the tests need: folders beside INBOX with separator "/" and special-use
// folders, with or without MOVE and UIDPLUS (the fallback listener), and every folder below INBOX with
// separator "." and no special-use folder.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/session.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/store/store_fixture.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"

namespace kivo::test {

enum class ImapServer {
    Full,      // "/" layout, special-use folders, MOVE and UIDPLUS
    Fallback,  // the same mail without MOVE, UIDPLUS, LITERAL+ and SPECIAL-USE
    InboxDot,  // "INBOX." layout, no special-use folder
    NoIdle,    // the Full server without IDLE in its capabilities
};

inline const char* serverName(ImapServer server) {
    switch (server) {
        case ImapServer::Full:
            return "Full";
        case ImapServer::Fallback:
            return "Fallback";
        case ImapServer::InboxDot:
            return "InboxDot";
        case ImapServer::NoIdle:
            return "NoIdle";
    }
    return "?";
}

class ImapMailboxTest : public StoreTest {
protected:
    // A fresh user of that server, a mailbox and a Session on it.
    void useServer(ImapServer server) {
        TestCa::get().trust();
        kind = server;
        peers = server == ImapServer::InboxDot ? &MailPeers::inboxDot() : &MailPeers::shared();
        user = peers->addUser();
        const MailEndpoint endpoint = server == ImapServer::Fallback ? peers->imapFallback()
                                      : server == ImapServer::NoIdle ? peers->imapNoIdle()
                                                                     : peers->imap();
        account = imapMailboxOf(user, endpoint);
        account.id = store->saveAccount(account);
        account = *store->account(account.id);
        session = std::make_unique<Session>(*store, account);
    }

    // "Another client": a connection of its own, signed in as the same user.
    Imap& other() {
        if (!other_) {
            const MailEndpoint endpoint = peers->imap();
            other_ = std::make_unique<Imap>(endpoint.host, endpoint.port, kSecurityStartTls, 30, false);
            other_->login(user.name, user.password);
        }
        return *other_;
    }
    void fill(const std::string& folder, int count, const std::string& flags = {}, int first = 1) {
        appendNumbered(other(), folder, count, flags, first);
    }
    // The folder's messages as Dovecot counts them now.
    uint64_t onServer(const std::string& folder) { return figure("messages", folder); }
    uint64_t unseenOnServer(const std::string& folder) { return figure("unseen", folder); }
    // One figure of `doveadm mailbox status` ("messages", "unseen", "uidvalidity", "uidnext").
    uint64_t figure(const std::string& name, const std::string& folder) {
        const std::string out =
            trim(peers->doveadm({"-f", "flow", "mailbox", "status", "-u", user.name, name, folder}));
        return toUint(out.substr(out.find('=') + 1), ~0ull);
    }

    // From now on the Session's commands are kept (it connects again for that).
    void record() {
        other();  // connected before: its own commands stay out of the record
        peers->recordSessions(user);
        session->dropImap();
    }
    // The commands sent since record(), without time stamps and tags (literal lines as they went).
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& line : split(peers->commandsFrom(user), '\n')) {
            std::vector<std::string> words = splitWords(line);
            if (words.size() < 3) continue;
            const size_t tag = line.find(words[1]);
            out.push_back(trim(line.substr(tag + words[1].size())));
        }
        return out;
    }
    // The recorded commands that match the pattern (ECMAScript, searched anywhere in the command).
    std::vector<std::string> commandsLike(const std::string& pattern) {
        std::vector<std::string> out;
        const std::regex re(pattern);
        for (const std::string& command : commands()) {
            if (std::regex_search(command, re)) out.push_back(command);
        }
        return out;
    }

    std::vector<uint64_t> storedUids(const std::string& folder) {
        return store->uidsFrom(account.id, folder, 0);
    }

    ImapServer kind = ImapServer::Full;
    MailPeers* peers = nullptr;
    MailUser user;
    Account account;
    std::unique_ptr<Session> session;

private:
    std::unique_ptr<Imap> other_;
};

}  // namespace kivo::test
