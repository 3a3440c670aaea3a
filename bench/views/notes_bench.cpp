// The notes view's timings, printed side by side (a timer program; run it on a quiet machine):
//   - typing in a note of 200 KB (each key handled and the frame painted) against the compose window's
//     body holding the same text: the same text area, so the ratio stays near 1 (goal: no slower);
//   - searching 10,000 notes as the user types a query, a key at a time, with the frame painted after
//     each key: the slowest key (goal: under 5 ms);
//   - opening the view with 10,000 notes stored, first frame included (goal: under 50 ms); `notes_bench
//     open` measures only that, the first time in a fresh process, as the user meets it after a start
//     (`notes_bench open-changed`: the same when a note changed after the list was read ahead);
//   - growth: the search over 20,000 notes against 10,000 (goal: about twice, at most 2.2 times);
//   - pasting 5 MB into a note (`notes_bench paste` measures only that): from the paste to the frame that
//     shows it (goal: under 200 ms), each key typed after it with its frame (goal: under 16 ms), and what
//     the autosave costs the window (goal: it writes on a worker, the window only hands the note over),
//     keys typed while that write runs included.

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/support/timing.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/ui/injected_input.h"
#include "windows/compose/compose_window.h"

namespace {

using namespace kivo;
using bench::Clock;
using bench::msSince;
using bench::threadCpuMs;

constexpr int kWidth = 1440, kHeight = 900;

// Wall and CPU milliseconds of one measured stretch.
struct Cost {
    double wall = 0, cpu = 0;
};

// A data folder of its own, removed at the end.
struct Folder {
    std::string dir;
    Folder() {
        char path[] = "/tmp/kivo-notes-bench-XXXXXX";
        dir = mkdtemp(path);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    }
    ~Folder() { std::filesystem::remove_all(dir); }
};

std::string paragraph(int n) {
    return "Paragraph " + std::to_string(n) +
           ": the quarterly figures for the northern region came in lower than the plan, and the team "
           "will look at the budget again next week with the regional leads.\n";
}

std::string longText(size_t bytes) {
    std::string s;
    for (int n = 0; s.size() < bytes; ++n) s += paragraph(n);
    return s;
}

void fillNotes(Store& store, int count) {
    for (int i = 0; i < count; ++i) {
        Note n;
        n.title = "Meeting notes " + std::to_string(i);
        n.body = paragraph(i) + paragraph(i + 1);
        if (i % 7 == 0)
            n.mail = R"({"acct":0,"date":1700000000,"folder":"INBOX","from":"Dana <dana@example.test>",)"
                     R"("msgid":"<m)" +
                     std::to_string(i) +
                     R"(@example.test>","pc":1,"subject":"Re: plans",)"
                     R"("uid":)" +
                     std::to_string(i + 1) + R"(,"uv":1})";
        store.saveNote(n);
    }
}

std::unique_ptr<App> mainWindow(Store& store) {
    auto app = std::make_unique<App>(store);
    createHeadlessWindow(app.get(), kWidth, kHeight, 96);
    app->canvas.useImage(kWidth, kHeight, 96);
    app->afterUnlock();
    app->closeSheet();
    pumpUi(50);
    // The mail view's first frame: the user has the main window on screen before opening a view.
    app->paint();
    return app;
}

// Typing `keys` characters at the end of a focused text area, each followed by a frame; ms per key.
template <class Window>
Cost typeAtEnd(Window& w, TextArea& area, int keys) {
    w.focusArea(&area);
    area.setCaret(area.text.size(), false);
    w.paint();
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    for (int i = 0; i < keys; ++i) {
        test::sendChars(w.hwnd, i % 10 == 9 ? u" " : u"x");
        w.paint();
    }
    return {msSince(start) / keys, (threadCpuMs() - cpu) / keys};
}

void typing() {
    Folder folder;
    Store store(folder.dir + "/kivo.sqlite");
    const std::string text = longText(200 * 1024);
    Note n;
    n.title = "Long note";
    n.body = text;
    store.saveNote(n);
    std::unique_ptr<App> app = mainWindow(store);
    app->openNotes(-1);
    app->paint();
    auto compose = std::make_unique<ComposeWindow>(*app, app->composeHost(), ComposeInit{});
    createHeadlessWindow(compose.get(), kWidth, kHeight, 96);
    compose->canvas.useImage(kWidth, kHeight, 96);
    compose->bodyArea.setText(app->noteBody.text);
    constexpr int kKeys = 200;
    // Alternating rounds, so that the machine's load falls on both alike.
    Cost note{1e9, 1e9}, body{1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        const Cost n = typeAtEnd(*app, app->noteBody, kKeys);
        const Cost b = typeAtEnd(*compose, compose->bodyArea, kKeys);
        note = {std::min(note.wall, n.wall), std::min(note.cpu, n.cpu)};
        body = {std::min(body.wall, b.wall), std::min(body.cpu, b.cpu)};
    }
    printf(
        "typing in 200 KB   note %.3f ms/key (CPU %.3f)   compose body %.3f ms/key (CPU %.3f)   ratio %.2f "
        "(CPU %.2f; goal <= 1.10)\n",
        note.wall, note.cpu, body.wall, body.cpu, note.wall / body.wall, note.cpu / body.cpu);
    compose.reset();
}

struct SearchResult {
    double slowest = 0, total = 0;
    Cost open;
};

Cost openView(App& app) {
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    app.openNotes(-1);
    app.paint();
    return {msSince(start), threadCpuMs() - cpu};
}

SearchResult search(int count) {
    Folder folder;
    Store store(folder.dir + "/kivo.sqlite");
    fillNotes(store, count);
    std::unique_ptr<App> app = mainWindow(store);
    SearchResult r;
    r.open = openView(*app);
    app->focusField(&app->noteSearch);
    const std::u16string query = u"northern budget";
    for (int round = 0; round < 3; ++round) {
        app->noteSearch.setText({});
        double total = 0, slowest = 0;
        for (char16_t c : query) {
            const auto start = Clock::now();
            test::sendChars(app->hwnd, std::u16string(1, c));
            app->paint();
            const double ms = msSince(start);
            total += ms;
            slowest = std::max(slowest, ms);
        }
        if (round == 0 || total < r.total) {
            r.total = total;
            r.slowest = slowest;
        }
    }
    return r;
}

// The first opening in this process, with nothing of the view's warmed before. The list is read ahead once
// the window is unlocked; with `changed`, a note changes after that read, so the opening reads them again.
void firstOpen(bool changed) {
    Folder folder;
    Store store(folder.dir + "/kivo.sqlite");
    fillNotes(store, 10000);
    std::unique_ptr<App> app = mainWindow(store);
    if (changed) {
        Note n = *store.note(1);
        n.body += "Changed on another device.";
        store.saveNote(n);
    }
    const Cost open = openView(*app);
    printf("first open with 10,000 notes in a fresh process%s   %.1f ms (CPU %.1f; goal < 50)\n",
           changed ? ", a note changed after the read ahead" : "", open.wall, open.cpu);
}

// Pasting 5 MB of text into a note, as Ctrl+V does past the clipboard: the clipboard's UTF-8 inserted at
// the caret, the note told, the frame painted.
void paste() {
    Folder folder;
    Store store(folder.dir + "/kivo.sqlite");
    Note n;
    n.title = "Pasted";
    n.body = "A short note before the paste.\n";
    store.saveNote(n);
    std::unique_ptr<App> app = mainWindow(store);
    app->openNotes(-1);
    app->focusArea(&app->noteBody);
    app->noteBody.setCaret(app->noteBody.text.size(), false);
    app->paint();
    const std::string clip = longText(5 << 20);

    auto start = Clock::now();
    double cpu = threadCpuMs();
    app->noteBody.insertUtf8(clip, false);
    app->onAreaChanged(&app->noteBody);
    app->paint();
    const Cost pasted{msSince(start), threadCpuMs() - cpu};

    // Keys after the paste, at its end and then in its middle, each with its frame: wall and CPU time.
    constexpr int kKeys = 100;
    std::vector<Cost> keys;
    auto typeKeys = [&](std::vector<Cost>& into) {
        for (int i = 0; i < kKeys; ++i) {
            const auto k = Clock::now();
            const double c = threadCpuMs();
            test::sendChars(app->hwnd, i % 10 == 9 ? u" " : u"x");
            app->paint();
            into.push_back({msSince(k), threadCpuMs() - c});
        }
    };
    typeKeys(keys);
    app->noteBody.setCaret(app->noteBody.text.size() / 2, false);
    app->paint();
    typeKeys(keys);

    // Until the store holds a body of `length` bytes, asked on a connection of its own.
    const int64_t id = app->selectedNote;
    sqlite3* look = nullptr;
    sqlite3_open((folder.dir + "/kivo.sqlite").c_str(), &look);
    sqlite3_busy_timeout(look, 5000);
    auto storedLength = [&] {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(look, "SELECT length(CAST(body AS BLOB)) FROM notes WHERE id=?", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, id);
        size_t n = sqlite3_step(s) == SQLITE_ROW ? size_t(sqlite3_column_int64(s, 0)) : 0;
        sqlite3_finalize(s);
        return n;
    };
    // The autosave, as its timer fires, then keys while its write may still run, until it is stored; twice,
    // the second time after those keys.
    struct Autosave {
        Cost window;
        double stored = 0;
        std::vector<Cost> during;
    } autosaves[2];
    for (Autosave& a : autosaves) {
        const size_t length = app->currentNote()->body.size();
        start = Clock::now();
        cpu = threadCpuMs();
        app->onTimer(kNoteSaveTimer);
        a.window = {msSince(start), threadCpuMs() - cpu};
        typeKeys(a.during);
        // Landed and taken in by the window; the store is asked only then, so that the asking never holds up
        // the write.
        pumpUi(5000, [&] { return !app->noteSaver.busy() && storedLength() >= length; });
        a.stored = msSince(start);
    }
    const size_t length = app->currentNote()->body.size();
    app->saveNoteNow();
    const bool whole = storedLength() == length;
    sqlite3_close(look);

    auto slowest = [](const std::vector<Cost>& costs) -> const Cost& {
        return *std::max_element(costs.begin(), costs.end(),
                                 [](const Cost& a, const Cost& b) { return a.wall < b.wall; });
    };
    auto median = [](const std::vector<Cost>& costs) {
        std::vector<double> wall;
        for (const Cost& c : costs) wall.push_back(c.wall);
        return bench::median(wall);
    };
    printf("paste 5 MB into a note   on screen %.1f ms (CPU %.1f; goal < 200)\n", pasted.wall, pasted.cpu);
    const Cost& worst = slowest(keys);
    printf("keys after it   median %.2f ms   slowest %.2f ms (CPU %.2f, key %d; goal < 16)\n", median(keys),
           worst.wall, worst.cpu, int(&worst - keys.data()));
    for (const Autosave& a : autosaves) {
        const Cost k = slowest(a.during);
        printf(
            "autosave   the window %.2f ms (CPU %.2f)   keys meanwhile: median %.2f ms, slowest %.2f ms (CPU "
            "%.2f)   stored %.0f ms after the timer\n",
            a.window.wall, a.window.cpu, median(a.during), k.wall, k.cpu, a.stored);
    }
    if (!whole) printf("the store does not hold the last key!\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (!Canvas::loadBuiltinFonts()) return 1;
    if (argc > 1 && std::string(argv[1]).starts_with("open")) {
        firstOpen(std::string(argv[1]) == "open-changed");
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "paste") {
        paste();
        return 0;
    }
    typing();
    const SearchResult ten = search(10000);
    const SearchResult twenty = search(20000);
    printf("search 10,000 notes   slowest key %.2f ms (goal < 5)   %zu keys %.1f ms\n", ten.slowest,
           std::u16string(u"northern budget").size(), ten.total);
    printf("open with 10,000 notes   %.1f ms (CPU %.1f; goal < 50)\n", ten.open.wall, ten.open.cpu);
    printf("growth: search 20,000 / 10,000 = %.2f (goal <= 2.2)   open 20,000 %.1f ms\n",
           twenty.total / ten.total, twenty.open.wall);
    paste();
    return 0;
}
