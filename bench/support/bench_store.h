#pragma once
// A data folder of a benchmark's own (its store, and the configuration folder), removed when it goes; and
// mailboxes whose server refuses at once, so that nothing is fetched while a frame is timed.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/store.h"

namespace kivo::bench {

struct BenchStore {
    std::string dir;
    std::unique_ptr<Store> store;

    explicit BenchStore(const std::string& name) {
        std::string path = "/tmp/kivo-" + name + "-XXXXXX";
        dir = mkdtemp(path.data());
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        store = std::make_unique<Store>(dir + "/kivo.sqlite");
    }
    ~BenchStore() { std::filesystem::remove_all(dir); }

    // Stores "Mailbox n" (user<n>@example.test) on a port that refuses; its id.
    int64_t addMailbox(int n) {
        Account a;
        a.label = "Mailbox " + std::to_string(n);
        a.email = "user" + std::to_string(n) + "@example.test";
        a.imapHost = "127.0.0.1";
        a.imapPort = 1;
        a.imapSecurity = kSecurityNone;
        return store->saveAccount(a);
    }
};

}  // namespace kivo::bench
