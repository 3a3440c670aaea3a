// Growth checks for what a web server sends: hostile answers at n and 2n bytes read by the HTTP client
// from a scripted server on loopback (the client's thread is timed).
//
//   build/bench/bench/net/http_growth_bench [bytes [filter]]        (1 MiB by default)
#include <string>

#include "bench/support/growth_check.h"
#include "net/http_client.h"
#include "tests/servers/scripted_peer.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;
namespace peer = kivo::test::peer;

GrowthShape answer(std::string name, std::string head, std::string unit, std::string tail) {
    return {
        name, [=](size_t n) { return head + repeatTo(unit, n) + tail; },
        [](const std::string& input) {
            kivo::test::ScriptedPeer server({peer::readUntil("\r\n\r\n"), peer::send(input), peer::close()});
            keep(kivo::httpRequest("http://127.0.0.1:" + std::to_string(server.port()) + "/", "GET", "", {},
                                   30));
        }};
}

}  // namespace

int main(int argc, char** argv) {
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            answer("many header lines", "HTTP/1.1 200 OK\r\n", "X-A: b\r\n", "Content-Length: 0\r\n\r\n"),
            answer("one long header line", "HTTP/1.1 200 OK\r\nX-A: ", "b", "\r\nContent-Length: 0\r\n\r\n"),
            answer("interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n"),
            answer("one-byte chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n",
                   "0\r\n\r\n"),
            answer("long chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;", "e",
                   "\r\nx\r\n0\r\n\r\n"),
            answer("body to close", "HTTP/1.1 200 OK\r\n\r\n", "x", ""),
        });
}
