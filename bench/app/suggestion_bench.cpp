// Recipient suggestions at scale: building the cache from 100,000 and 1,000,000 stored header rows on a
// worker thread, beside the floor of reading the same columns with a bare SQLite statement; the longest
// wait of another thread's store call while a build runs; and ranking per keystroke over the result.
// The builds of the two sizes take turns, so both see the same load on the machine.
// Run a Release build: build/release/bench/app/suggestion_bench [rounds]

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/suggestions/suggestion_cache.h"
#include "bench/support/timing.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::median;
using kivo::bench::msSince;
using kivo::bench::threadCpuMs;

// The lengths 20, 16 and 8 of these three tables are written as plain numbers in person(), so a
// name or domain added or removed here needs the divisors there changed too.
const char* kFirst[] = {"John",  "Joanna", "Mary", "Zoë",   "Ärne", "Renée", "Peter",
                        "Anna",  "José",   "Li",   "Carla", "Omar", "Søren", "Chloé",
                        "David", "Fatima", "Ivan", "Nora",  "Ken",  "Lucía"};
const char* kLast[] = {"Smith",   "Müller",   "García", "Nguyen", "Okafor", "Dubois", "Kowalski", "Rossi",
                       "Johnson", "Ødegaard", "Brown",  "Tanaka", "Silva",  "Novák",  "Murphy",   "Ali"};
const char* kDomains[] = {"gmail.com",    "example.org", "mail.example.com", "uni.example.edu",
                          "corp.example", "outlook.com", "posteo.de",        "shop.example"};

// A linear congruential generator whose unsigned arithmetic wraps at 64 bits. The same seed gives
// the same sequence, so a store of a given size has the same headers in each run.
struct Rng {
    uint64_t state;
    uint64_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so only the top 31 are
        // used.
        return state >> 33;
    }
    // Gives 0 up to 0.999999 in steps of a millionth, never 1, which keeps draw() in fill() below
    // the pool size.
    double unit() { return double(next() % 1000000) / 1000000.0; }
};

// Person p of the pool: a name and an address that come back the same for the same p.
kivo::Address person(uint64_t p) {
    const char* first = kFirst[p % 20];
    const char* last = kLast[(p / 20) % 16];
    std::string local = std::string(first) + "." + last + std::to_string(p / 320);
    // Only ASCII letters are lowered. The bytes of accented letters lie outside A to Z and stay
    // whole, so "Ärne" keeps its capital.
    for (char& c : local)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (p % 50 == 0) local = "no-reply" + std::to_string(p);
    return {std::string(first) + " " + last, local + "@" + kDomains[p % 8]};
}

// A store of `rows` headers: the people come from a pool of rows / 5, the busy ones far more often (a
// cube of a uniform draw); one header in six is in Sent; 2,000 contacts.
void fill(kivo::Store& store, size_t rows) {
    kivo::Account a;
    a.label = "bench";
    a.email = "me@home.example";
    const int64_t id = store.saveAccount(a);
    const uint64_t pool = rows / 5;
    Rng rng{rows};
    // Half of the draws have u below 0.5 and so land in the first eighth of the pool: with 100,000
    // rows, among the first 2,500 of 20,000 people.
    auto draw = [&] {
        double u = rng.unit();
        return uint64_t(u * u * u * double(pool));
    };
    const size_t chunk = 10000;
    for (size_t done = 0; done < rows; done += chunk) {
        std::vector<kivo::MsgHead> inbox, sent;
        for (size_t i = done; i < done + chunk && i < rows; ++i) {
            kivo::MsgHead h;
            h.uid = i + 1;
            h.subject = "Subject " + std::to_string(i);
            const bool inSent = i % 6 == 0;
            h.from = {inSent ? kivo::Address{"Me", "me@home.example"} : person(draw())};
            h.to = {person(draw())};
            if (i % 3 == 0) h.to.push_back(person(draw()));
            // Received mail also names the account's own address, which the Mailbox constructor
            // lists in ownAddresses.
            if (!inSent) h.to.push_back({"Me", "me@home.example"});
            (inSent ? sent : inbox).push_back(std::move(h));
        }
        store.saveHeads(id, "INBOX", inbox);
        store.saveHeads(id, "Sent", sent);
    }
    for (uint64_t p = 0; p < 2000; ++p) {
        kivo::Contact c;
        // Steps of 7 reach person 13,993, inside the pool of both sizes, so the contacts are
        // people whom the headers can also name.
        kivo::Address who = person(p * 7);
        c.name = who.name;
        c.email = who.email;
        store.saveContact(c);
    }
}

// The floor: every row's folder and both lists read with a bare prepared statement.
double rawScan(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid,account_id,folder,from_a,to_a FROM msgs ORDER BY rowid", -1, &stmt,
                       nullptr);
    auto start = Clock::now();
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int col = 2; col < 5; ++col) {
            // The text is copied into a string so that the floor also pays for taking the data out
            // of SQLite, not just for stepping over rows.
            std::string text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                             size_t(sqlite3_column_bytes(stmt, col)));
            bytes += text.size();
        }
    double ms = msSince(start);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (bytes == 0) std::printf("(empty scan)\n");
    return ms;
}

// Members are built in the order declared and destroyed in reverse: the store needs path, path
// needs dir, and the store is gone before dir is.
struct Mailbox {
    explicit Mailbox(size_t rows) : rows(rows) {
        auto start = Clock::now();
        fill(store, rows);
        std::printf("%zu header rows stored in %.0f ms\n", rows, msSince(start));
        sources.ownAddresses = {"me@home.example"};
        // The key is the account's id, taken to be 1 as the first account saved in a new store;
        // build() relies on the same id.
        sources.sentFolders[1] = "Sent";
    }
    size_t rows;
    kivo::test::TempDir dir{"kivo-suggest-bench"};
    std::string path = dir.file("kivo.sqlite");
    kivo::Store store{path};
    kivo::SuggestionSources sources;
    std::optional<kivo::SuggestionCache> cache;
    std::vector<double> floor, wall, cpu, waits;

    // One build on a worker, while this thread keeps calling the store as the UI thread would.
    std::vector<double> pr, pa, pf;
    // Does a build step by step on the calling thread to split its cost, then drops the result;
    // cache is left alone.
    void phases() {
        double read = 0, add = 0;
        kivo::SuggestionBuilder b(sources);
        for (const kivo::Contact& c : store.contacts()) b.addContact(c);
        int64_t after = 0;
        for (;;) {
            double t = threadCpuMs();
            auto page = store.addressRows(after, 2000);
            read += threadCpuMs() - t;
            if (page.empty()) break;
            t = threadCpuMs();
            b.addHeaders(page);
            add += threadCpuMs() - t;
            // The next page starts after the last row seen; without this the loop would read the
            // same page for ever.
            after = page.back().row;
        }
        double t = threadCpuMs();
        auto c = b.finish();
        pr.push_back(read);
        pa.push_back(add);
        pf.push_back(threadCpuMs() - t);
    }
    void build() {
        if (getenv("PHASES")) phases();
        floor.push_back(rawScan(path));
        std::atomic<bool> alive{true}, done{false};
        double wallMs = 0, cpuMs = 0;
        std::thread worker([&] {
            auto start = Clock::now();
            // The thread clock counts only the calling thread, so it must be read inside the
            // worker.
            const double cpuStart = threadCpuMs();
            cache = kivo::buildSuggestionCache(store, sources, alive);
            cpuMs = threadCpuMs() - cpuStart;
            wallMs = msSince(start);
            done = true;
        });
        double longest = 0;
        // Calls the store about every 2 ms and keeps the slowest call, its own work included.
        while (!done) {
            auto start = Clock::now();
            store.folderState(1, "INBOX");
            longest = std::max(longest, msSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The worker writes cache, wallMs and cpuMs through references, so they may be read only
        // after the join.
        worker.join();
        wall.push_back(wallMs);
        cpu.push_back(cpuMs);
        waits.push_back(longest);
    }

    // Needs at least one build() before it, since it reads the cache of the latest one.
    void report() {
        std::printf("%zu rows, %zu candidates\n", rows, cache->entries().size());
        std::printf("  bare scan of the rows (floor): %8.1f ms\n", median(floor));
        std::printf("  cache build on a worker:       %8.1f ms wall, %.1f ms processor (%.2fx the floor)\n",
                    median(wall), median(cpu), median(wall) / median(floor));
        if (!pr.empty())
            std::printf("  phases: read %.0f add %.0f finish %.0f\n", median(pr), median(pa), median(pf));
        std::printf("  longest wait of a store call during a build: %.2f ms (median of the runs)\n",
                    median(waits));
        // Covers short and longer prefixes, a dotted address, an accent typed and left out, domain
        // words, and "zz", which no generated name or address contains.
        const char* queries[] = {"j",    "jo",  "joh",     "john", "john.s", "mü",
                                 "mull", "com", "example", "zz",   "søren"};
        double worst = 0;
        for (const char* q : queries) {
            std::vector<double> times;
            size_t found = 0;
            for (int i = 0; i < 31; ++i) {
                auto start = Clock::now();
                found = cache->match(q, 6).size();
                times.push_back(msSince(start));
            }
            // Compares medians, so one interrupted call among the 31 cannot become the slowest
            // keystroke.
            worst = std::max(worst, median(times));
            std::printf("  keystroke \"%s\": %.3f ms (%zu offered)\n", q, median(times), found);
        }
        std::printf("  slowest keystroke (median of 31): %.3f ms\n\n", worst);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 7;
    kivo::test::TempDir config{"kivo-suggest-bench"};
    // Set before the stores and the worker threads exist, because changing the environment while
    // other threads read it is unsafe.
    setenv("XDG_CONFIG_HOME", config.file("config").c_str(), 1);
    Mailbox small(100000), large(1000000);
    for (int round = 0; round < rounds; ++round) {
        small.build();
        large.build();
    }
    small.report();
    large.report();
    // The large store has ten times the rows, so a ratio near 10 means that the cost grows in step
    // with them.
    std::printf("1,000,000 rows against 100,000: %.2fx wall, %.2fx processor\n",
                median(large.wall) / median(small.wall), median(large.cpu) / median(small.cpu));
}
