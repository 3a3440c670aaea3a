// Decoding speed of MIME transfer encodings and charsets, beside a plain memcpy of the same size (the floor).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "core/base64.h"
#include "core/charset.h"
#include "core/quoted_printable.h"

namespace {

constexpr size_t kMiB = 1 << 20;

std::string pseudoRandomBytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return s;
}

// A MIME base64 body: 76-character lines ending in CR LF, about 1 MiB.
const std::string& base64Body() {
    static const std::string body = [] {
        std::string flat = kivo::base64Encode(pseudoRandomBytes(kMiB * 3 / 4 - 4096));
        std::string out;
        for (size_t i = 0; i < flat.size(); i += 76) out.append(flat, i, 76).append("\r\n");
        return out;
    }();
    return body;
}

// A quoted-printable body of mostly Western European text: escapes and soft line breaks, about 1 MiB.
const std::string& qpBody() {
    static const std::string body = [] {
        const std::string line =
            "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, wir freuen uns auf das Treffen am =\r\n"
            "n=C3=A4chsten Dienstag um 10 Uhr =E2=80=93 bitte best=C3=A4tigen.\r\n";
        std::string out;
        while (out.size() < kMiB) out += line;
        return out;
    }();
    return body;
}

std::string iconvFromUtf8(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

const std::string& windows1252Text() {
    static const std::string text = [] {
        std::string utf8;
        while (utf8.size() < kMiB)
            utf8 +=
                "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                "e \xE2\x80\x93 \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D caf\xC3\xA9s, 12\xE2\x82\xAC. ";
        std::string bytes = iconvFromUtf8(utf8, "CP1252");
        bytes.resize(kMiB);
        return bytes;
    }();
    return text;
}

const std::string& shiftJisText() {
    static const std::string text = [] {
        std::string utf8;
        while (utf8.size() < kMiB * 3 / 2)
            utf8 +=
                "\xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAE\xE8\xAD\xB0\xE4\xBA\x8B\xE9\x8C\xB2\xE3\x82\x92"
                "\xE9\x80\x81\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82 Meeting 10:00. "
                "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xE3\x81\xA8\xE3\x81\xB2\xE3\x82\x89\xE3\x81"
                "\x8C\xE3\x81\xAA\n";
        std::string bytes = iconvFromUtf8(utf8, "SHIFT_JIS");
        bytes.resize(kMiB);
        return bytes;
    }();
    return text;
}

void memcpyOf(benchmark::State& state, const std::string& input) {
    std::string out(input.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_MemcpyBase64Size(benchmark::State& state) {
    memcpyOf(state, base64Body());
}
void BM_Base64Decode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::base64Decode(base64Body()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(base64Body().size()));
}

void BM_MemcpyQpSize(benchmark::State& state) {
    memcpyOf(state, qpBody());
}
void BM_QpDecode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::qpDecode(qpBody()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(qpBody().size()));
}

void BM_MemcpyCharsetSize(benchmark::State& state) {
    memcpyOf(state, windows1252Text());
}
void BM_DecodeWindows1252(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::decodeCharset(windows1252Text(), "windows-1252"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(windows1252Text().size()));
}
void BM_DecodeShiftJis(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::decodeCharset(shiftJisText(), "shift_jis"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shiftJisText().size()));
}

}  // namespace

BENCHMARK(BM_MemcpyBase64Size);
BENCHMARK(BM_Base64Decode);
BENCHMARK(BM_MemcpyQpSize);
BENCHMARK(BM_QpDecode);
BENCHMARK(BM_MemcpyCharsetSize);
BENCHMARK(BM_DecodeWindows1252);
BENCHMARK(BM_DecodeShiftJis);

BENCHMARK_MAIN();
