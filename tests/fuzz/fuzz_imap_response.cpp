// Whole IMAP responses from a hostile server, through the engine: the client connects, signs nothing in,
// and runs one command of each kind against whatever the server answers (the input follows the greeting
// and the capability exchange). Every failure must be an error of ours, no wait may hang, and what the
// engine keeps stays within its caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "net/imap.h"
#include "tests/fuzz/one_answer_server.h"

namespace {

void runCommands(kivo::Imap& imap) {
    imap.select("INBOX", false, false);
    imap.fetchEach("1:*", "(UID FLAGS ENVELOPE BODYSTRUCTURE BODY.PEEK[])", true,
                   [](uint64_t, kivo::ImapItems&& items) {
                       auto structure = items.find("BODYSTRUCTURE");
                       if (structure != items.end()) structure->second.hasAttachment();
                   });
    imap.uidSearch({{"UNSEEN", false}}, false);
    imap.status("Other");
    imap.listFolders();
    imap.command("NOOP", true, [](std::string&&) {});
    imap.append("Drafts", "Subject: x\r\n\r\nbody", {"\\Draft"});
    imap.idle();
    imap.endIdle();
    imap.fetchBody(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string answer = "* OK ready\r\n* CAPABILITY IMAP4rev1 IDLE UIDPLUS MOVE\r\nA0001 OK\r\n";
    answer.append(reinterpret_cast<const char*>(data), size);
    auto& server = kivo::fuzz::OneAnswerServer::get();
    server.serve(answer, [&server] {
        try {
            kivo::Imap imap("127.0.0.1", server.port(), kivo::kSecurityNone, 5, false);
            try {
                runCommands(imap);
            } catch (const kivo::Error&) {
                // Refused or cut off: the conversation ends here, as an owner would drop the client.
            }
        } catch (const kivo::Error&) {
        }
    });
    return 0;
}
