// Searching a folder of an IMAP mailbox on Dovecot: words and phrases, UTF-8, the newest page of many
// matches fetched in chunks, and the rows kept in the store.
#include <gmock/gmock.h>

#include <algorithm>

#include "tests/sync/imap_mailbox_fixture.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Files plain text messages into INBOX of a real IMAP server, searches them through the session,
// and checks the result from both ends: the heads and total returned, and the commands that went
// over the wire. The UIDs start at 1 and follow the order of filing, so the tests name their
// expected matches by position. Filing has to come before the search, and record() before the
// search whose commands are inspected.
class MessageSearchTest : public test::ImapMailboxTest {
protected:
    MessageSearchTest() { useServer(test::ImapServer::Full); }

    // Files messages of these bodies into INBOX in one command; their UIDs follow in order.
    void file(const std::vector<std::string>& bodies) {
        // The inner loop advances done, so the outer one needs no step of its own. A command
        // carries at most 500 messages: 3000 bodies take six commands, and an empty list sends
        // none.
        for (size_t done = 0; done < bodies.size();) {
            std::vector<ImapArg> pieces = {{"APPEND ", false}, imapString("INBOX")};
            for (size_t i = 0; i < 500 && done < bodies.size(); ++i, ++done) {
                pieces.push_back({" () ", false});
                // The subject number counts from 0 while UIDs count from 1, so the message with
                // UID 1 is "Note 0".
                pieces.push_back({"From: Ann <ann@example.org>\r\nSubject: Note " + std::to_string(done) +
                                      "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                      "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                                      bodies[done] + "\r\n",
                                  true});
            }
            other().command(pieces, true);
        }
    }
    std::vector<uint64_t> uidsOf(const std::vector<MsgHead>& heads) {
        std::vector<uint64_t> uids;
        for (const MsgHead& head : heads) uids.push_back(head.uid);
        return uids;
    }
};

// 3000 messages, of which 450 (spread over the folder) hold the word; a page of 300.
TEST_F(MessageSearchTest, ManyMatchesGiveTheirTotalAndTheNewestPageFetchedInChunks) {
    std::vector<std::string> bodies;
    std::vector<uint64_t> matching;
    for (uint64_t n = 1; n <= 3000; ++n) {
        // Remainders 0, 1 and 2 match, three in every twenty: 3000 / 20 * 3 = 450.
        const bool match = n % 20 < 3;
        bodies.push_back(match ? "Minutes of the zebra meeting" : "Minutes of the usual meeting");
        if (match) matching.push_back(n);
    }
    file(bodies);
    record();
    uint64_t total = 0;
    const std::vector<MsgHead> found = session->searchPage("INBOX", "zebra", 300, &total);
    EXPECT_EQ(total, 450u);
    // Read backwards, the matches start at UID 3000, then 2982, 2981, 2980; the 300th is 1001. The
    // page is expected in this descending order.
    std::vector<uint64_t> newest(matching.rbegin(), matching.rbegin() + 300);
    EXPECT_EQ(uidsOf(found), newest);
    EXPECT_EQ(found.front().subject, "Note " + std::to_string(newest.front() - 1));
    EXPECT_THAT(commandsLike("^UID SEARCH "), ElementsAre("UID SEARCH TEXT \"zebra\""));
    const std::vector<std::string> fetches = commandsLike("^UID FETCH ");
    ASSERT_THAT(fetches, SizeIs(3));
    // Each chunk names 100 UIDs, the highest chunk first.
    std::vector<uint64_t> chunkTops;
    for (const std::string& fetch : fetches) {
        EXPECT_THAT(fetch, testing::EndsWith("(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)"));
        // The third word of "UID FETCH <set> (...)" is the UID set, a comma list of single numbers
        // and ranges.
        const std::string set = splitWords(fetch)[2];
        size_t named = 0;
        uint64_t top = 0;
        for (const std::string& item : split(set, ',')) {
            const size_t colon = item.find(':');
            const uint64_t first = toUint(item.substr(0, colon), 0);
            // An item without a colon is a range of one. For "2980:2982" first and last differ by
            // 2, so the item names 3 UIDs.
            const uint64_t last = colon == std::string::npos ? first : toUint(item.substr(colon + 1), 0);
            named += last - first + 1;
            top = std::max(top, last);
        }
        EXPECT_EQ(named, 100u) << fetch;
        chunkTops.push_back(top);
    }
    // Read from the back the tops must ascend, which means that they descend in the order the
    // fetches were sent.
    EXPECT_TRUE(std::is_sorted(chunkTops.rbegin(), chunkTops.rend()));
    // The rows are kept, also those far below the folder's newest 200 messages.
    std::vector<uint64_t> stored = storedUids("INBOX");
    // The expected page is newest first, while the stored UIDs are compared in ascending order.
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(stored, newest);
}

TEST_F(MessageSearchTest, WordsAndQuotedPhrasesMustAllOccur) {
    // UID 2 holds all three words but not the phrase, and UID 3 lacks "alpha". UID 4 matches
    // despite its capitals and punctuation.
    file({"alpha and beta gamma", "alpha and gamma beta", "beta gamma only", "ALPHA, Beta Gamma!"});
    record();
    uint64_t total = 0;
    const std::vector<MsgHead> found = session->searchPage("INBOX", "  alpha \"beta gamma\"\t", 300, &total);
    EXPECT_THAT(uidsOf(found), ElementsAre(4u, 1u));
    EXPECT_EQ(total, 2u);
    EXPECT_THAT(commandsLike("^UID SEARCH "), ElementsAre("UID SEARCH TEXT \"alpha\" TEXT \"beta gamma\""));
    // An unclosed quote runs to the end; a backslash and a quote inside a word travel quoted.
    session->searchPage("INBOX", "al\\pha \"beta gam", 300);
    // In the C++ source the query holds one backslash; on the wire it is doubled inside the quoted
    // string.
    EXPECT_THAT(commandsLike("^UID SEARCH ").back(), "UID SEARCH TEXT \"al\\\\pha\" TEXT \"beta gam\"");
}

TEST_F(MessageSearchTest, ANonAsciiWordSearchesInUtf8AsALiteral) {
    // The literal is split before the "e" because a hex escape takes every hex digit that follows
    // it, and "e" is one.
    file(
        {"Viele Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln",
         "Viele Gruesse"});
    record();
    const std::vector<MsgHead> found = session->searchPage("INBOX",
                                                           "gr\xC3\xBC\xC3\x9F"
                                                           "e",
                                                           300);
    EXPECT_THAT(uidsOf(found), ElementsAre(1u));
    const std::vector<std::string> searches = commandsLike("^UID SEARCH ");
    ASSERT_THAT(searches, SizeIs(1));
    // The count is in bytes, not letters: "gr" is 2, the two umlaut and sharp s letters 2 each,
    // "e" 1, so 7. The optional plus accepts a literal sent without waiting for the server.
    EXPECT_THAT(searches[0], testing::MatchesRegex("UID SEARCH CHARSET UTF-8 TEXT \\{7\\+?\\}.*"));
}

TEST_F(MessageSearchTest, AQueryWithoutWordsSelectsTheFolderButSendsNoSearch) {
    file({"anything"});
    record();
    for (const char* query : {"", "   \t", "\"\"", " \"\"\t\"\" "}) {
        // 77 is a marker: finding it again shows that a query without words leaves the caller's
        // total untouched.
        uint64_t total = 77;
        EXPECT_THAT(session->searchPage("INBOX", query, 300, &total), IsEmpty()) << query;
        EXPECT_EQ(total, 77u) << query;
    }
    // Four queries give one SELECT, since the folder stays selected between them.
    EXPECT_THAT(commandsLike("^SELECT \"?INBOX"), SizeIs(1));
    EXPECT_THAT(commandsLike("SEARCH"), IsEmpty());
}

TEST_F(MessageSearchTest, NothingFoundGivesATotalOfZero) {
    file({"alpha"});
    // Here a search does run, so the marker must be overwritten with 0, unlike for a query without
    // words.
    uint64_t total = 77;
    EXPECT_THAT(session->searchPage("INBOX", "omega", 300, &total), IsEmpty());
    EXPECT_EQ(total, 0u);
    EXPECT_THAT(storedUids("INBOX"), IsEmpty());
}

}  // namespace
}  // namespace kivo
