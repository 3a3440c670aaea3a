// Keeping a 10,000-message IMAP folder in step, against the local Dovecot, side by side with a floor:
//   (a) the first synchronisation: the newest 200 heads fetched, parsed and stored;
//   (b) the steady-state synchronisation with nothing changed (and whether it wrote to the store);
//   (c) marking the 10,000 unseen messages read.
// The floor sends the same IMAP commands on a bare socket that only reads to each tagged OK (for (c) it
// reads the UIDs of the search answer), and reads and writes the same rows with raw SQLite statements on
// a file of the same schema and pragmas. Kivo and the floor take turns; the median of the runs counts.
//
//   build/release/bench/sync/folder_sync_bench [runs [messages]]     (as root: it starts Dovecot)
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/raw_imap_reader.h"
#include "bench/support/timing.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"
#include "store/store.h"
#include "sync/session.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/temp_dir.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::median;
using kivo::bench::msSince;

const std::string kFolder = "Bench";
constexpr int kWindow = 200;
const std::string kHeadItems = "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)";

// Raw SQLite on a file the store made (so the schema is the same), with the store's pragmas.
class RawRows {
public:
    explicit RawRows(const std::string& path) {
        { kivo::Store schema(path); }
        sqlite3_open(path.c_str(), &db_);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    ~RawRows() { sqlite3_close(db_); }
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;

    void exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    int64_t number(const std::string& sql) {
        sqlite3_stmt* stmt = prepare(sql.c_str());
        const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return n;
    }
    // What a sync reads first: the folder's counters and its stored UIDs with their flags.
    size_t readFolder() {
        number("SELECT uidvalidity FROM folder_state WHERE account_id=1 AND folder='Bench'");
        sqlite3_stmt* select = prepare(
            "SELECT uid,seen,flagged,answered,draft FROM msgs WHERE account_id=1 AND folder=?1 ORDER BY uid");
        sqlite3_bind_text(select, 1, kFolder.c_str(), -1, SQLITE_STATIC);
        size_t rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) rows += sqlite3_column_int64(select, 0) > 0;
        sqlite3_finalize(select);
        return rows;
    }
    void saveHeads(std::vector<kivo::MsgHead>::const_iterator from,
                   std::vector<kivo::MsgHead>::const_iterator to) {
        exec("BEGIN");
        sqlite3_stmt* insert = prepare(
            "INSERT OR REPLACE INTO msgs "
            "(account_id,folder,uid,subject,from_a,to_a,date,size,seen,flagged,answered,"
            "draft,attach,preview) VALUES (1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
        for (auto h = from; h != to; ++h) {
            const std::string senders = kivo::encodeAddresses(h->from),
                              recipients = kivo::encodeAddresses(h->to);
            sqlite3_bind_text(insert, 1, kFolder.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 2, static_cast<int64_t>(h->uid));
            sqlite3_bind_text(insert, 3, h->subject.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, senders.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, recipients.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 6, h->date);
            sqlite3_bind_int64(insert, 7, h->size);
            sqlite3_bind_int(insert, 8, h->seen);
            sqlite3_bind_int(insert, 9, h->flagged);
            sqlite3_bind_int(insert, 10, h->answered);
            sqlite3_bind_int(insert, 11, h->draft);
            sqlite3_bind_int(insert, 12, h->attach);
            sqlite3_bind_text(insert, 13, h->preview.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec("COMMIT");
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        return stmt;
    }
    sqlite3* db_ = nullptr;
};

// The UIDs of a "* SEARCH" answer.
std::vector<uint64_t> searchUids(const std::string& answer) {
    std::vector<uint64_t> uids;
    const size_t at = answer.find("* SEARCH");
    if (at == std::string::npos) return uids;
    const size_t end = answer.find("\r\n", at);
    for (const std::string& word : kivo::splitWords(std::string_view(answer).substr(at + 8, end - at - 8)))
        uids.push_back(kivo::toUint(word, 0));
    return uids;
}

void line(const char* what, const std::vector<double>& kivo, const std::vector<double>& floor, double goal) {
    const double k = median(kivo), f = median(floor);
    std::printf("%-46s kivo %8.2f ms   floor %8.2f ms   %5.2fx (goal %.1fx)\n", what, k, f, k / f, goal);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int count = argc > 2 ? std::max(kWindow, std::atoi(argv[2])) : 10000;
    kivo::test::TempDir dir("kivo-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    kivo::test::MailPeers peers(kivo::test::MailPeersOptions{.postfix = false});
    const kivo::test::MailUser user = peers.addUser();

    auto start = Clock::now();
    kivo::Imap other(peers.imap().host, peers.imap().port, kivo::kSecurityNone, 120, false);
    other.login(user.name, user.password);
    other.createFolder(kFolder);
    kivo::test::appendNumbered(other, kFolder, count);
    other.select(kFolder, false, true);
    std::vector<uint64_t> all = other.uidSearch({{"ALL", false}}, false);
    std::printf("folder of %zu messages made in %.1f s; median of %d runs\n", all.size(),
                msSince(start) / 1000, runs);
    std::vector<uint64_t> firstHalf(all.end() - kWindow, all.end() - kWindow / 2);
    std::vector<uint64_t> secondHalf(all.end() - kWindow / 2, all.end());
    const std::string window = "FETCH " + std::to_string(all.size() - kWindow + 1) + ":* (UID FLAGS)";
    const std::string firstSet = kivo::uidSet(firstHalf), secondSet = kivo::uidSet(secondHalf);

    const std::string storePath = dir.file("kivo.sqlite");
    kivo::Store store(storePath);
    kivo::Account account = kivo::test::imapMailboxOf(user, peers.imap(), kivo::kSecurityNone);
    account.id = store.saveAccount(account);
    kivo::Session session(store, *store.account(account.id));
    session.imap();  // connected and signed in before any clock runs
    RawRows floorDb(dir.file("floor.sqlite"));
    kivo::bench::RawImapReader reader(peers.imap().host, peers.imap().port, user.name, user.password);
    sqlite3* watch = nullptr;  // sees whether the store's file changed
    sqlite3_open(storePath.c_str(), &watch);
    auto dataVersion = [watch] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(watch, "PRAGMA data_version", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const int64_t v = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return v;
    };
    auto allUnseen = [&other] { other.command("UID STORE 1:* -FLAGS.SILENT (\\Seen)", true); };

    std::vector<double> aKivo, aFloor, bKivo, bFloor, cKivo, cFloor;
    int steadyWrites = 0;
    for (int run = 0; run <= runs; ++run) {  // run 0 warms the caches and is not counted
        // (a) the first synchronisation.
        store.clearFolder(account.id, kFolder);
        store.saveFolderState(account.id, kFolder, kivo::FolderState{});
        start = Clock::now();
        const size_t fresh = session.syncFolder(kFolder, kWindow, false).size();
        const double a = msSince(start);
        const std::vector<kivo::MsgHead> heads = store.heads(account.id, kFolder, kWindow, 0);
        if (fresh != static_cast<size_t>(kWindow) || heads.size() != static_cast<size_t>(kWindow)) {
            std::fprintf(stderr, "the first sync stored %zu rows\n", heads.size());
            return 1;
        }
        floorDb.exec("DELETE FROM msgs; DELETE FROM folder_state");
        start = Clock::now();
        reader.exchange("b SELECT " + kFolder);
        floorDb.readFolder();
        reader.exchange("c " + window);
        reader.exchange("d UID FETCH " + firstSet + " " + kHeadItems);
        floorDb.saveHeads(heads.begin(), heads.begin() + kWindow / 2);
        reader.exchange("e UID FETCH " + secondSet + " " + kHeadItems);
        floorDb.saveHeads(heads.begin() + kWindow / 2, heads.end());
        reader.exchange("f STATUS " + kFolder + " (MESSAGES UNSEEN)");
        floorDb.exec("INSERT OR REPLACE INTO folder_state VALUES (1,'Bench',1,2,3,4,5)");
        const double aF = msSince(start);

        // (b) the steady state: nothing changed.
        const int64_t version = dataVersion();
        start = Clock::now();
        const size_t none = session.syncFolder(kFolder, kWindow, false).size();
        const double b = msSince(start);
        steadyWrites += (dataVersion() != version || none != 0) ? 1 : 0;
        start = Clock::now();
        reader.exchange("g SELECT " + kFolder);
        floorDb.readFolder();
        reader.exchange("h " + window);
        reader.exchange("i STATUS " + kFolder + " (MESSAGES UNSEEN)");
        const double bF = msSince(start);

        // (c) marking every unseen message read (the folder is selected on both connections).
        start = Clock::now();
        session.markFolderRead(kFolder);
        const double c = msSince(start);
        allUnseen();
        start = Clock::now();
        std::string answer;
        reader.exchange("j UID SEARCH UNSEEN", &answer);
        std::vector<uint64_t> unseen = searchUids(answer);
        for (size_t at = 0; at < unseen.size(); at += 500) {
            std::vector<uint64_t> chunk(
                unseen.begin() + static_cast<ptrdiff_t>(at),
                unseen.begin() + static_cast<ptrdiff_t>(std::min(unseen.size(), at + 500)));
            reader.exchange("k UID STORE " + kivo::uidSet(chunk) + " +FLAGS.SILENT (\\Seen)");
        }
        floorDb.exec("UPDATE msgs SET seen=1 WHERE account_id=1 AND folder='Bench'");
        floorDb.exec("UPDATE folder_state SET unseen=0 WHERE account_id=1 AND folder='Bench'");
        const double cF = msSince(start);
        allUnseen();
        if (unseen.size() != all.size()) {
            std::fprintf(stderr, "the floor found %zu unseen\n", unseen.size());
            return 1;
        }
        if (run == 0) continue;
        aKivo.push_back(a);
        aFloor.push_back(aF);
        bKivo.push_back(b);
        bFloor.push_back(bF);
        cKivo.push_back(c);
        cFloor.push_back(cF);
    }
    sqlite3_close(watch);
    line("(a) first sync: newest 200 heads stored", aKivo, aFloor, 1.3);
    line("(b) steady-state sync, nothing changed", bKivo, bFloor, 1.5);
    line("(c) marking every unseen message read", cKivo, cFloor, 1.3);
    std::printf("steady-state syncs that wrote to the store or found new mail: %d of %d\n", steadyWrites,
                runs + 1);
    return 0;
}
