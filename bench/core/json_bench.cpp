// Json::parse against nlohmann::json on the same 1 MiB server-like reply: a message list with nested
// address objects, strings with escapes and non-ASCII text, integers and fractions.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json.h"

namespace {

// Built once and shared, so both parsers read the very same bytes. Each benchmark fetches it
// before its loop, which keeps the building out of the measured time.
const std::string& serverReply() {
    static const std::string reply = [] {
        // These strings are pasted between quotes unchanged, so they must already be valid JSON
        // string content: a double backslash here leaves a JSON escape in the reply, while \x
        // bytes are raw UTF-8.
        const char* names[] = {"Zo\xC3\xAB M\xC3\xBCller", "Jan de Vries", "\\u00c9lodie Durand",
                               "Kenji \xE5\xB1\xB1\xE7\x94\xB0", "O'Brien, Pat"};
        const char* subjects[] = {"Re: Quarterly \\\"numbers\\\" for Q3", "Caf\xC3\xA9 on Friday?",
                                  "Fwd: invoice #4411 \\u2013 paid", "\\ud83d\\ude00 party photos",
                                  "Meeting notes\\t(draft)"};
        uint32_t seed = 12345;
        // A linear congruential generator that wraps at 32 bits. It returns bits 16 to 30, so 0 to
        // 32767: "size" is at most 98,301 and "score" stays below 1.
        auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
        std::string s = R"({"ok":true,"folder":"INBOX","uidvalidity":1700000000,"messages":[)";
        // The size is tested before a message is added, so the loop can pass its bound by one
        // message; the 600 bytes leave room for that and for the closing brackets.
        for (int i = 0; s.size() < (1u << 20) - 600; ++i) {
            if (i) s += ',';
            s +=
                R"({"uid":)" + std::to_string(1000 + i) + R"(,"subject":")" + subjects[next() % 5] +
                R"(","from":[{"name":")" + names[next() % 5] + R"(","email":"sender)" + std::to_string(i) +
                R"(@example.org"}],"to":[{"name":")" + names[next() % 5] +
                R"(","email":"me@example.com"},{"name":"","email":"team@example.com"}],"date":)" +
                std::to_string(1700000000 + i * 37) + R"(,"size":)" + std::to_string(next() * 3) +
                R"(,"seen":)" + (next() % 2 ? "true" : "false") + R"(,"flagged":false,"attach":)" +
                (next() % 4 ? "false" : "true") + R"(,"score":)" + std::to_string(next() / 32768.0) +
                R"(,"labels":["work","2024"],"preview":"Hello,\nthe report is attached \u2014 see the \"summary\" below.\r\nCordialement, \u00e9quipe )" +
                names[next() % 5] + R"(","thread":null})";
        }
        s += "]}";
        return s;
    }();
    return reply;
}

void kivoParse(benchmark::State& state) {
    const std::string& text = serverReply();
    // The parsed value is a temporary, so each iteration also pays for destroying it, here and in
    // the benchmark below.
    for (auto _ : state) benchmark::DoNotOptimize(kivo::Json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(kivoParse)->Unit(benchmark::kMillisecond);

void nlohmannParse(benchmark::State& state) {
    const std::string& text = serverReply();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(nlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
