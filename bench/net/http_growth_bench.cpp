// Growth checks for what a web server sends: hostile answers of n and 2n bytes read by the HTTP client
// from a scripted server on loopback. Each must grow linearly.
//
//   build/bench/bench/net/http_growth_bench        (KIVO_GROWTH_BYTES=n to change the size, 16 MiB)
#include <memory>
#include <string>

#include "bench/support/growth_check.h"
#include "net/http_client.h"
#include "tests/servers/scripted_peer.h"

namespace {

using kivo::bench::GrowthCase;
using kivo::bench::repeatTo;
namespace peer = kivo::test::peer;

GrowthCase answer(std::string name, std::string head, std::string unit, std::string tail) {
    return {
        name, [=](size_t bytes) {
            auto server = std::make_shared<kivo::test::ScriptedPeer>(std::vector<kivo::test::PeerStep>{
                peer::readUntil("\r\n\r\n"), peer::send(head + repeatTo(unit, bytes) + tail), peer::close()});
            const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
            return [server, url] { kivo::httpRequest(url, "GET", "", {}, 30); };
        }};
}

}  // namespace

int main() {
    constexpr size_t kBytes = 16 << 20;
    return kivo::bench::runGrowthChecks(
        {
            answer("many header lines", "HTTP/1.1 200 OK\r\n", "X-A: b\r\n", "Content-Length: 0\r\n\r\n"),
            answer("one long header line", "HTTP/1.1 200 OK\r\nX-A: ", "b", "\r\nContent-Length: 0\r\n\r\n"),
            answer("interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 204 No Content\r\n\r\n"),
            answer("one-byte chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n",
                   "0\r\n\r\n"),
            answer("long chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;", "e",
                   "\r\nx\r\n0\r\n\r\n"),
            answer("body to close", "HTTP/1.1 200 OK\r\n\r\n", "x", ""),
        },
        kBytes, 7);
}
