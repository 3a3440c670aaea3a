// Plain text to HTML over a 10 MiB plain-text mail with many links and quoted lines, beside a plain byte
// copy of the same text (the floor). Reports bytes per second of input.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "format/text_to_html.h"

namespace {

constexpr size_t kTextBytes = size_t(10) << 20;

// Prose with a link in most lines, long links, quoted lines and "<", "&" to escape; CR LF line ends as mail
// has them.
const std::string& mailText() {
    static const std::string text = [] {
        const std::string lines[] = {
            "Hi all, the minutes are at https://intranet.example.org/meetings/2024/03/minutes.html.\r\n",
            "> On Tuesday Ann wrote: see http://example.com/a?b=1&c=2#top (and the <draft>).\r\n",
            ">> Older: https://docs.example.net/very/long/path/to/a/document/with/many/parts?id=1234&x=y\r\n",
            "Plain text without any link at all, just words & symbols for the escaper to look at.\r\n",
            "\r\n",
        };
        std::string out;
        out.reserve(kTextBytes + 256);
        for (size_t i = 0; out.size() < kTextBytes; ++i) out += lines[i % 5];
        return out;
    }();
    return text;
}

const kivo::TextViewStyle kStyle{"#1f2328", "#6e7781", "#0969da", "Inter", 15};

void BM_ByteCopy(benchmark::State& state) {
    const std::string& text = mailText();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_TextToHtmlView(benchmark::State& state) {
    const std::string& text = mailText();
    for (auto _ : state) benchmark::DoNotOptimize(kivo::textToHtmlView(text, kStyle));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_TextToHtmlMail(benchmark::State& state) {
    const std::string& text = mailText();
    for (auto _ : state) benchmark::DoNotOptimize(kivo::textToHtmlMail(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Linkify(benchmark::State& state) {
    const std::string& text = mailText();
    for (auto _ : state) benchmark::DoNotOptimize(kivo::linkify(text, "color:#0969da", true));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_ByteCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToHtmlView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToHtmlMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linkify)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
