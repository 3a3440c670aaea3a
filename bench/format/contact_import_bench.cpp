// Importing a contact file of 10,000 contacts, as a Google-style CSV and as a vCard file: our reading
// alone, our reading and the merge into an empty address book, Python's csv module and vobject reading the
// same files (the peers, timed inside Python: the median of seven reads, interpreter start not counted),
// and the floor: a raw SQLite insert of the resulting rows into the store's table with one prepared statement
// in one transaction. Run a Release build: build/release/bench/format/contact_import_bench.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/support/sample_contacts.h"
#include "core/random.h"
#include "format/contact_file.h"
#include "format/vcard.h"
#include "store/store.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using kivo::Contact;

constexpr int kContacts = 10000;

std::vector<Contact> makeContacts() {
    return kivo::bench::sampleContacts(kContacts);
}

std::string cell(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The shape of a web mail export: a name split in parts, typed addresses with " ::: " between several.
std::string googleCsv(const std::vector<Contact>& contacts) {
    std::string out =
        "Name,Given Name,Additional Name,Family Name,Nickname,Notes,Group Membership,E-mail 1 - Type,"
        "E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Organization 1 - Type,Organization 1 - Name\n";
    for (const Contact& c : contacts) {
        std::string emails = c.email + (c.otherEmails.empty() ? "" : " ::: " + c.otherEmails);
        out += cell(c.name) + ",,,,," + cell(c.notes) + ",* myContacts,* Home," + cell(emails) + ",Mobile," +
               cell(c.phone) + ",," + cell(c.company) + "\n";
    }
    return out;
}

struct Files {
    Files() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        std::vector<Contact> contacts = makeContacts();
        csv = dir.write("contacts.csv", googleCsv(contacts));
        vcf = dir.write("contacts.vcf", kivo::writeVcards(contacts));
    }
    kivo::test::TempDir dir{"kivo-bench"};
    std::string csv, vcf;
    int stores = 0;
    std::string freshDatabase() { return dir.file("book" + std::to_string(++stores) + ".sqlite"); }
};

Files& files() {
    static Files f;
    return f;
}

std::string bytesOf(const std::string& path) {
    return kivo::test::runProgramChecked({"cat", path});
}

void parse(benchmark::State& state, const std::string& path) {
    std::string bytes = bytesOf(path);
    for (auto _ : state) benchmark::DoNotOptimize(kivo::parseContactFile(bytes));
}

// Reading the file and merging it into a new, empty address book.
void import(benchmark::State& state, const std::string& path) {
    std::string bytes = bytesOf(path);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<kivo::Store>(files().freshDatabase());
        state.ResumeTiming();
        kivo::ImportCounts counts = store->importContacts(kivo::parseContactFile(bytes));
        if (counts.added != kContacts) state.SkipWithError("not every contact was added");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

// The floor: the rows the import writes, inserted raw into a store-made file with the store's pragmas.
void rawInsert(benchmark::State& state, const std::string& path) {
    std::vector<Contact> contacts = kivo::parseContactFile(bytesOf(path));
    for (auto _ : state) {
        state.PauseTiming();
        std::string file = files().freshDatabase();
        { kivo::Store make(file); }
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO contacts (name,email,other_emails,phone,company,notes,updated,uid,dirty) "
            "VALUES (?,?,?,?,?,?,strftime('%s','now'),?,1)",
            -1, &insert, nullptr);
        for (const Contact& c : contacts) {
            int i = 1;
            for (const std::string* text :
                 {&c.name, &c.email, &c.otherEmails, &c.phone, &c.company, &c.notes})
                sqlite3_bind_text(insert, i++, text->data(), int(text->size()), SQLITE_TRANSIENT);
            std::string uid = kivo::randomHex(12);
            sqlite3_bind_text(insert, 7, uid.data(), int(uid.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// A Python reader, timed inside Python: the median of seven reads of the whole file.
void python(benchmark::State& state, const std::string& read, const std::string& path) {
    std::string program =
        "import sys, time\n"
        "import csv, vobject\n"
        "times = []\n"
        "for _ in range(7):\n"
        "    t = time.perf_counter()\n"
        "    with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
        "        items = " +
        read +
        "\n"
        "    times.append(time.perf_counter() - t)\n"
        "assert len(items) >= 10000\n"
        "print(sorted(times)[3])\n";
    for (auto _ : state) {
        std::string out = kivo::test::runProgramChecked({"/usr/bin/python3", "-c", program, path}, 600000);
        state.SetIterationTime(std::stod(out));
    }
}

void oursParseCsv(benchmark::State& s) {
    parse(s, files().csv);
}
void oursParseVcard(benchmark::State& s) {
    parse(s, files().vcf);
}
void oursImportCsv(benchmark::State& s) {
    import(s, files().csv);
}
void oursImportVcard(benchmark::State& s) {
    import(s, files().vcf);
}
void floorInsertCsvRows(benchmark::State& s) {
    rawInsert(s, files().csv);
}
void floorInsertVcardRows(benchmark::State& s) {
    rawInsert(s, files().vcf);
}
void pythonCsv(benchmark::State& s) {
    python(s, "list(csv.reader(f))", files().csv);
}
void pythonVobject(benchmark::State& s) {
    python(s, "list(vobject.readComponents(f.read()))", files().vcf);
}

BENCHMARK(oursParseCsv)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(pythonCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(oursImportCsv)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(floorInsertCsvRows)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(oursParseVcard)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(pythonVobject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(oursImportVcard)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(floorInsertVcardRows)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
