// Building a reply to a 1 MiB message: the attribution and the quoted text (of a plain-text message, and of
// an HTML-only one through its text), the recipients, subject and References, beside a plain byte copy of
// the message's text (the floor).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "format/address_list.h"
#include "sync/replies.h"

namespace {

// This is a minimum: the builders check the size before adding a piece, so a body ends up slightly
// over 1 MiB.
constexpr size_t kBodyBytes = size_t(1) << 20;

// Fills either text or html and leaves the other alone, so the reply code has a single body to
// quote from.
kivo::Message message(bool htmlOnly) {
    kivo::Message m;
    m.subject = "Re: Quarterly figures";
    m.messageId = "<q3@example.org>";
    m.references = "<q1@example.org> <q2@example.org>";
    m.from = kivo::parseAddressList("Ann Lee <ann@example.org>");
    m.to = kivo::parseAddressList("me@example.test, Bo <bo@example.org>");
    m.cc = kivo::parseAddressList("Team: cy@example.org, di@example.org;");
    const std::string line = "The figures for the third quarter are attached; see the summary below.\r\n";
    const std::string quoted = "> On Monday Bo wrote: the second quarter was better than expected.\r\n";
    // The whole line lengths already in the text choose the next piece. A line is 72 bytes, so
    // after three of them 216 / 72 is 3 and a quoted line with a blank one follows. Those 70 bytes
    // make 286, which still divides to 3, so a second quoted pair comes before plain lines resume.
    std::string text;
    while (text.size() < kBodyBytes) text += (text.size() / line.size()) % 4 == 3 ? quoted + "\r\n" : line;
    if (!htmlOnly) {
        m.text = text;
        return m;
    }
    std::string html = "<html><body>";
    while (html.size() < kBodyBytes)
        html += "<p>The figures for the <b>third</b> quarter &amp; the summary.</p>\n";
    m.html = html + "</body></html>";
    return m;
}

// The caller builds the message before the timed loop, so just the reply work is measured.
// DoNotOptimize keeps the compiler from dropping results that nothing reads.
void reply(benchmark::State& state, const kivo::Message& m) {
    for (auto _ : state) {
        auto [to, cc] = kivo::replyRecipients(m, "me@example.test", true, false);
        benchmark::DoNotOptimize(to);
        benchmark::DoNotOptimize(kivo::replySubject(m.subject));
        benchmark::DoNotOptimize(kivo::replyReferences(m));
        benchmark::DoNotOptimize(kivo::replyQuote(m, "Tue, Mar 3, 2026, 10:15 AM"));
    }
    // Just one body is filled, so the sum is that body's size and the rate compares with the byte
    // copy.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.text.size() + m.html.size()));
}

void BM_ByteCopy(benchmark::State& state) {
    const kivo::Message m = message(false);
    // Sized up front, so the loop copies without allocating.
    std::string copy(m.text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), m.text.data(), m.text.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read; otherwise it could drop the repeated
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.text.size()));
}

void BM_ReplyToPlainText(benchmark::State& state) {
    reply(state, message(false));
}

void BM_ReplyToHtmlOnly(benchmark::State& state) {
    reply(state, message(true));
}

}  // namespace

BENCHMARK(BM_ByteCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplyToPlainText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplyToHtmlOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
