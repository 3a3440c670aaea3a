// Growth checks for what an IMAP server sends: hostile responses of n and 2n bytes, first through the
// response parser alone, then whole through the engine (a client on loopback reading the scripted
// server's answer to one command). Each must grow linearly; the peak memory shows the budgets at work.
//
//   build/bench/bench/net/imap_growth_bench        (KIVO_GROWTH_BYTES=n to change the size, 16 MiB)
#include <memory>
#include <string>

#include "bench/support/growth_check.h"
#include "net/imap.h"
#include "net/imap_values.h"
#include "tests/servers/scripted_peer.h"

namespace {

using kivo::bench::GrowthCase;
using kivo::bench::repeatTo;
namespace peer = kivo::test::peer;

// One response of hostile units, each followed by a long atom: the values stay below the budget at both
// sizes, so the parse runs to the end of the input every time.
GrowthCase parsed(std::string name, std::string unit) {
    auto prepare = [unit](size_t n) {
        return [input = repeatTo(unit + std::string(60, 'x') + " ", n)] { kivo::parseImapValue(input); };
    };
    return {"parse: " + name, prepare, 8 << 20};
}

// A server that greets, and answers the client's first command (tag A0002) with `answer`.
std::shared_ptr<kivo::test::ScriptedPeer> serving(const std::string& answer) {
    return std::make_shared<kivo::test::ScriptedPeer>(std::vector<kivo::test::PeerStep>{
        peer::send("* OK ready\r\n"), peer::readUntil("A0001 CAPABILITY\r\n"),
        peer::send("* CAPABILITY IMAP4rev1\r\nA0001 OK\r\n"), peer::readUntil("A0002 "), peer::send(answer),
        peer::readUntil("LOGOUT\r\n")});
}

using Command = void (*)(kivo::Imap&);

GrowthCase engine(std::string name, std::string head, std::string unit, std::string tail, Command command) {
    return {"engine: " + name, [=](size_t bytes) {
                auto server = serving(head + repeatTo(unit, bytes) + tail + "A0002 OK done\r\n");
                return [server, command] {
                    kivo::Imap imap("127.0.0.1", server->port(), kivo::kSecurityNone, 30, false);
                    command(imap);
                };
            }};
}

void fetch(kivo::Imap& imap) {
    imap.fetch("1:*", "(UID BODY[])", true);
}

}  // namespace

int main() {
    constexpr size_t kBytes = 16 << 20;
    return kivo::bench::runGrowthChecks(
        {
            parsed("braces without numbers", "{ "),
            parsed("braces with digits, never closed", "{12 "),
            parsed("deep nesting", "("),
            parsed("quoted escapes", "\"\\\\\" "),
            parsed("empty literals", "{0}\r\n"),
            {"parse: short atoms past the budget",
             [](size_t n) { return [input = repeatTo("a ", n)] { kivo::parseImapValue(input); }; }},
            engine("FETCH line of braces", "* 1 FETCH (UID 1 X ", "{ ", ")\r\n", fetch),
            engine("FETCH of many literals", "* 1 FETCH (UID 1 X ", "{0}\r\n ", ")\r\n", fetch),
            engine("FETCH lines of short atoms", "", "* 1 FETCH (UID 1 FLAGS (a a a a a a a a a a))\r\n", "",
                   fetch),
            engine("SEARCH numbers", "* SEARCH", " 1", "\r\n",
                   [](kivo::Imap& imap) {
                       imap.uidSearch({{"ALL", false}}, false);
                   }),
            engine("NOOP answered with status lines", "", "* OK [ALERT] quota {5}\r\n", "",
                   [](kivo::Imap& imap) { imap.command("NOOP", true, [](std::string&&) {}); }),
            engine("LIST of folders", "", "* LIST (\\HasNoChildren) \"/\" \"Folder\"\r\n", "",
                   [](kivo::Imap& imap) { imap.listFolders(); }),
        },
        kBytes, 7);
}
