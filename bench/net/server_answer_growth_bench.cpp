// Growth checks for the answers of a Kivo server: hostile JSON answers at n and 2n bytes, served on
// loopback by a scripted server and read by the server API call (read whole, judged, parsed into its tree;
// the client's thread is timed). The answers stay below the answer limit, so each is read to its end.
//
//   build/release/bench/net/server_answer_growth_bench [bytes [filter]]        (1 MiB by default)
#include <string>

#include "bench/support/growth_check.h"
#include "net/server_link.h"
#include "tests/servers/scripted_peer.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;
namespace peer = kivo::test::peer;

// An answer of `open`, `unit` repeated to about n bytes (its last separator dropped) and `close`.
GrowthShape answer(std::string name, std::string open, std::string unit, std::string close) {
    return {"ServerLink::call " + name,
            [=](size_t n) {
                std::string body = open + repeatTo(unit, n);
                if (!close.empty()) body.pop_back();
                return body + close;
            },
            [](const std::string& body) {
                kivo::test::ScriptedPeer server(
                    {peer::readUntil("\r\n\r\n{}"),
                     peer::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body),
                     peer::close()});
                const kivo::ServerLink link{"http://127.0.0.1:" + std::to_string(server.port()) + "/kivo",
                                            "kdk_0123456789abcdef0123456789abcdef"};
                try {
                    keep(link.call("devlog", kivo::Json::object(), 30));
                } catch (const std::exception&) {
                    // Refused: the time to refuse counts as much as the time to accept.
                }
            }};
}

}  // namespace

int main(int argc, char** argv) {
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            answer("flat array of zeros", "[", "0,", "]"),
            answer("array of empty objects", "[", "{},", "]"),
            answer("log rows", R"({"push":true,"log":[)",
                   R"({"id":1,"ts":1e300,"src":"kivod","level":"info","msg":"\u202e\u001b[2J\n"},)", "]}"),
            answer("one key given again and again", "{", R"("log":[0],)", "}"),
            answer("nesting at the limit, repeated", "[", std::string(199, '[') + std::string(199, ']') + ",",
                   "]"),
            answer("one long string", R"({"log":")", "x", R"("})"),
        });
}
