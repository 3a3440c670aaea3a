// Decoding speed of MIME transfer encodings and charsets, beside a plain memcpy of the same size (the floor).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "core/base64.h"
#include "core/charset.h"
#include "core/quoted_printable.h"

namespace {

// All inputs are sized from this 1,048,576-byte unit, the base64 and quoted-printable bodies only
// roughly and the charset texts exactly.
constexpr size_t kMiB = 1 << 20;

// A 32-bit xorshift generator that keeps the low byte of each state. The fixed seed gives the same
// bytes on each run, so timings can be compared. The seed must not be zero: xorshift maps zero to
// zero, and the text would be all NUL bytes.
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
        // Base64 writes 4 characters for 3 bytes. These 782,336 bytes become 1,043,116 characters,
        // and the line ends of 13,726 lines bring the body to 1,070,568 bytes.
        std::string flat = kivo::base64Encode(pseudoRandomBytes(kMiB * 3 / 4 - 4096));
        std::string out;
        // append stops at the end of flat, so the last line may be shorter than 76 characters but
        // still gets its CR LF.
        for (size_t i = 0; i < flat.size(); i += 76) out.append(flat, i, 76).append("\r\n");
        return out;
    }();
    return body;
}

// A quoted-printable body of mostly Western European text: escapes and soft line breaks, about 1 MiB.
const std::string& qpBody() {
    static const std::string body = [] {
        // The "=" before the first line end is a soft break that decodes to nothing; the second
        // line end is a real one and stays in the text.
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
    // iconv takes a non-const pointer but does not write to the input.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it writes, so the difference is the length of the converted
    // text.
    out.resize(out.size() - outLeft);
    return out;
}

// 1 MiB of a line of text repeated, in the given code set.
std::string mibOfText(const std::string& utf8Line, const char* codeset) {
    std::string utf8;
    while (utf8.size() < 2 * kMiB) utf8 += utf8Line;
    std::string bytes = iconvFromUtf8(utf8, codeset);
    // Cuts to exactly 1 MiB, possibly between the two bytes of a Shift_JIS character at the very
    // end.
    bytes.resize(kMiB);
    return bytes;
}

const std::string& windows1252Text() {
    // The dash, the curly quotes and the euro sign lie in 0x80 to 0x9F, the range where
    // Windows-1252 differs from Latin-1.
    static const std::string text = mibOfText("Crème brûlée – “naïve” cafés, 12€. ", "CP1252");
    return text;
}

const std::string& shiftJisText() {
    static const std::string text =
        mibOfText("会議の議事録を送ります。 Meeting 10:00. カタカナとひらがな\n", "SHIFT_JIS");
    return text;
}

void memcpyOf(benchmark::State& state, const std::string& input) {
    // Allocated once before the loop, so the floor counts the copy alone.
    std::string out(input.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        // Together these two calls make the compiler treat the copied bytes as read; without them
        // it could drop the memcpy.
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
    // The rate counts encoded input bytes, not decoded output, so it stands directly beside the
    // memcpy of the same body.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(base64Body().size()));
}

void BM_MemcpyQpSize(benchmark::State& state) {
    memcpyOf(state, qpBody());
}
void BM_QpDecode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kivo::qpDecode(qpBody()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(qpBody().size()));
}

// One floor serves both charset decoders, since both texts are exactly kMiB long.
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
