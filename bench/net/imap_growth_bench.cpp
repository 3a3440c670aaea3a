// Growth checks for what an IMAP server sends: hostile responses at n and 2n bytes, first through the
// response parser alone, then whole through the engine (a client on loopback reading a scripted server's
// answer to one command; the client's thread is timed). Each unit carries a short atom, so up to n = 4 MiB
// a response stays below the parser's budget of values even at 2n and is read to its end.
//
//   build/bench/bench/net/imap_growth_bench [bytes [filter]]        (1 MiB by default, 4 MiB at most)
#include <string>

#include "bench/support/growth_check.h"
#include "net/imap.h"
#include "net/imap_values.h"
#include "tests/servers/scripted_peer.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;
namespace peer = kivo::test::peer;

const std::string kPad = " " + std::string(14, 'x') + " ";

GrowthShape parsed(std::string name, std::string unit) {
    return {"parse: " + name, [unit](size_t n) { return repeatTo(unit + kPad, n); },
            [](const std::string& input) { keep(kivo::parseImapValue(input)); }};
}

using Command = void (*)(kivo::Imap&);

// The engine reads `head`, the units and `tail` as the answer to the client's first command.
GrowthShape engine(std::string name, std::string head, std::string unit, std::string tail, Command command) {
    return {"engine: " + name,
            [=](size_t n) { return head + repeatTo(unit, n) + tail + "A0002 OK done\r\n"; },
            [command](const std::string& answer) {
                kivo::test::ScriptedPeer server(
                    {peer::send("* OK ready\r\n"), peer::readUntil("A0001 CAPABILITY\r\n"),
                     peer::send("* CAPABILITY IMAP4rev1\r\nA0001 OK\r\n"), peer::readUntil("A0002 "),
                     peer::send(answer), peer::readUntil("LOGOUT\r\n")});
                kivo::Imap imap("127.0.0.1", server.port(), kivo::kSecurityNone, 30, false);
                command(imap);
            }};
}

void fetch(kivo::Imap& imap) {
    keep(imap.fetch("1:*", "(UID BODY[])", true));
}

// Rows of their own UIDs, none of them the one UID asked for.
GrowthShape unaskedRows() {
    return {"engine: FETCH rows nobody asked for",
            [](size_t n) {
                std::string answer;
                for (size_t uid = 1; answer.size() < n; ++uid)
                    answer += "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
                              " FLAGS (\\Seen))\r\n";
                return answer + "A0002 OK done\r\n";
            },
            [](const std::string& answer) {
                kivo::test::ScriptedPeer server(
                    {peer::send("* OK ready\r\n"), peer::readUntil("A0001 CAPABILITY\r\n"),
                     peer::send("* CAPABILITY IMAP4rev1\r\nA0001 OK\r\n"), peer::readUntil("A0002 "),
                     peer::send(answer), peer::readUntil("LOGOUT\r\n")});
                kivo::Imap imap("127.0.0.1", server.port(), kivo::kSecurityNone, 30, false);
                keep(imap.fetch("4000000000", "(UID FLAGS)", true));
            }};
}

}  // namespace

int main(int argc, char** argv) {
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            parsed("braces without numbers", "{ "),
            parsed("braces with digits, never closed", "{12 "),
            parsed("deep nesting", "("),
            parsed("quoted escapes", "\"\\\\\\\"\" "),
            parsed("empty literals", "{0}\r\n"),
            engine("FETCH line of braces", "* 1 FETCH (UID 1 X ", "{ " + kPad, ")\r\n", fetch),
            engine("FETCH of many literals", "* 1 FETCH (UID 1 X ", "{0}\r\n" + kPad, ")\r\n", fetch),
            engine("FETCH lines", "", "* 1 FETCH (UID 1 FLAGS (\\Seen \\Flagged) BODY[] {2}\r\nab)\r\n", "",
                   fetch),
            unaskedRows(),
            engine("SEARCH numbers", "* SEARCH", " 1", "\r\n",
                   [](kivo::Imap& imap) {
                       keep(imap.uidSearch({{"ALL", false}}, false));
                   }),
            engine("NOOP answered with status lines", "", "* OK [ALERT] quota {5}\r\n", "",
                   [](kivo::Imap& imap) { imap.command("NOOP", true, [](std::string&&) {}); }),
            engine("LIST of folders", "", "* LIST (\\HasNoChildren) \"/\" \"Folder\"\r\n", "",
                   [](kivo::Imap& imap) { keep(imap.listFolders()); }),
        });
}
