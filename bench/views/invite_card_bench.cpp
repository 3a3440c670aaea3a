// A letter's first frame in the main window's reading pane, with and without an invitation: the message
// handed to the pane (parsed from its source, its body built), then one whole frame of the window at
// 1440 by 900 DIPs into a picture. The invitation's frame reads the object, looks up the calendar's copy
// and draws the card; the card must add at most 2 ms (medians). Beside them, the card's own reading (the
// object parsed, the calendar's copy looked up), and the shown invitation painted again, which reads
// nothing again. Run with --benchmark_repetitions=7
// --benchmark_enable_random_interleaving=true on a shared machine.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "bench/support/bench_store.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/message.h"

namespace {

using namespace kivo;

constexpr int kWidth = 1440, kHeight = 900;

std::string invitation() {
    std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
        "UID:bench-1@example.org\r\nSEQUENCE:0\r\nDTSTAMP:20260301T000000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20260310T140000\r\nDTEND;TZID=Europe/Berlin:20260310T150000\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=10\r\nSUMMARY:Quarterly planning\r\nLOCATION:Room 4\r\n"
        "ORGANIZER;CN=Ann Example:mailto:ann@example.org\r\n";
    for (int i = 0; i < 12; ++i)
        ics += "ATTENDEE;CN=Person " + std::to_string(i) + ";PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:p" +
               std::to_string(i) + "@example.org\r\n";
    return ics + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string letter(bool invite) {
    std::string body;
    for (int i = 0; i < 30; ++i)
        body += "The figures for the northern region are in; we go through them together on Tuesday.\r\n";
    std::string raw =
        "From: Ann Example <ann@example.org>\r\nTo: user1@example.test\r\nSubject: Quarterly planning\r\n"
        "Date: Tue, 3 Mar 2026 10:00:00 +0000\r\nMessage-ID: <plan@example.org>\r\nMIME-Version: 1.0\r\n";
    if (!invite) return raw + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    return raw +
           "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; "
           "charset=utf-8\r\n\r\n" +
           body + "--b\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n" + invitation() +
           "--b--\r\n";
}

struct Data : bench::BenchStore {
    int64_t mailbox = 0;
    Data() : BenchStore("invite-card-bench") { mailbox = addMailbox(1); }
};

Data& data() {
    static Data d;
    return d;
}

std::unique_ptr<App> mainWindow() {
    auto app = std::make_unique<App>(*data().store);
    createHeadlessWindow(app.get(), kWidth, kHeight, 96);
    app->canvas.useImage(kWidth, kHeight, 96.0f);
    app->afterUnlock();
    app->stopWatchers();
    pumpUi(50);
    return app;
}

// The message arrives in the pane and its first frame is painted.
void show(App& app, const std::string& raw) {
    ReaderState& r = app.paneReader;
    r.clear();
    r.accountId = data().mailbox;
    r.folder = "INBOX";
    r.uid = app.curUid = 1;
    app.curAccount = r.accountId;
    app.curFolder = r.folder;
    auto m = std::make_unique<Message>();
    m->account = r.accountId;
    m->folder = r.folder;
    m->uid = 1;
    m->raw = raw;
    parseMessage(*m);
    r.message = std::move(m);
    app.buildHtml(r, false);
    app.paint();
}

void BM_LetterFirstFrame(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow();
    const std::string raw = letter(state.range(0) != 0);
    for (auto _ : state) show(*app, raw);
    state.counters["card"] = app->paneReader.invite ? 1 : 0;
}

void BM_InvitationRepaint(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow();
    show(*app, letter(true));
    for (auto _ : state) app->paint();
}

// The card's own first work: the object read and the calendar's copy looked up.
void BM_InvitationRead(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow();
    show(*app, letter(true));
    for (auto _ : state) {
        app->paneReader.invite.reset();
        benchmark::DoNotOptimize(app->invite(app->paneReader));
    }
}

}  // namespace

BENCHMARK(BM_InvitationRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterFirstFrame)->Arg(0)->Arg(1)->ArgName("invitation")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvitationRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
