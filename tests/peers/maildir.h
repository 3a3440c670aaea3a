#pragma once
// The messages Dovecot keeps for a user of the test servers, read straight from the Maildir: what Postfix
// delivered, what a client filed.

#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/mail_peers.h"
#include "tests/support/read_file.h"

namespace kivo::test {

// The message files of one folder of the user ("" for INBOX), new and seen.
inline std::vector<std::string> maildirFiles(const MailPeers& peers, const MailUser& user,
                                             const std::string& folder = {}) {
    const std::string base =
        peers.dir() + "/mail/" + user.name + "/Maildir" + (folder.empty() ? "" : "/." + folder);
    std::vector<std::string> files;
    for (const char* sub : {"/new", "/cur"}) {
        if (DIR* d = opendir((base + sub).c_str())) {
            while (dirent* entry = readdir(d))
                if (entry->d_name[0] != '.') files.push_back(base + sub + "/" + entry->d_name);
            closedir(d);
        }
    }
    return files;
}

// The file of the message with this Message-ID in the folder, waiting for it to arrive (Postfix hands a
// message to Dovecot a moment after taking it); empty when none came in time.
inline std::string deliveredCopy(const MailPeers& peers, const MailUser& user, const std::string& messageId,
                                 const std::string& folder = {}, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const auto& file : maildirFiles(peers, user, folder))
            if (readFile(file).find("Message-ID: " + messageId) != std::string::npos) return file;
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace kivo::test
