// Whole HTTP answers from a hostile server, read by the client through a real socket: every failure must
// be the client's LinkError, and no answer may hang it or hand back more than the body limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "net/http_client.h"
#include "tests/fuzz/one_answer_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    auto& server = kivo::fuzz::OneAnswerServer::get();
    server.serve(answer, [&server] {
        kivo::HttpOptions options;
        options.bodyLimit = 1 << 20;
        try {
            const kivo::HttpResponse response = kivo::httpRequest(
                "http://127.0.0.1:" + std::to_string(server.port()) + "/", "POST", "{}", {}, 5, options);
            if (response.body.size() > options.bodyLimit) std::abort();
        } catch (const kivo::LinkError&) {
        }
    });
    return 0;
}
