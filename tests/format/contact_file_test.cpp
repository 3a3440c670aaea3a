// Contact files in the shapes other programs export them, their text encodings, malformed files, and the
// import's refusal of files that are too large.
#include "format/contact_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/utf8.h"
#include "tests/format/contact_lines.h"
#include "tests/support/error_text.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

using test::contactLines;
using Lines = std::vector<std::string>;

// The macro is a string literal, joined to the path by the compiler before name is added.
std::string fixture(const std::string& name) {
    return KIVO_FIXTURES "/contacts/" + name;
}

// One fixture and what reading it must give: the contacts as lines of text, and the sentences
// about what was left out.
struct FileCase {
    const char* file;
    Lines contacts;
    Lines skipped;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of FileCase. Without it
// a failing case would be shown as raw bytes instead of its file name.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.file;
}

class ContactFiles : public ::testing::TestWithParam<FileCase> {};

// Each fixture goes through both ways in: by path, which also reports what was skipped, and as
// bytes already in memory. The contacts must agree, so a change to one way can't drift from the
// other.
TEST_P(ContactFiles, GiveTheirContacts) {
    const FileCase& c = GetParam();
    ContactFileImport file = readContactFile(fixture(c.file));
    EXPECT_EQ(contactLines(file.contacts), c.contacts);
    EXPECT_EQ(file.skipped, c.skipped);
    EXPECT_EQ(contactLines(parseContactFile(test::readFile(fixture(c.file)))), c.contacts);
}

// kFiles below copies this and kUnicodeText when it is built. Variables of one file are
// initialised from top to bottom, so both must stay above it.
const Lines kOneRowSkipped = {"1 row without a name or an e-mail address was skipped"};
// Shared by the two UTF-16 fixtures, which differ in byte order. The last two symbols lie above
// U+FFFF, so each needs a surrogate pair in those files.
const Lines kUnicodeText = {
    "Chlo\xC3\xA9 Durand | chloe@example.fr |  |  |  | Likes \xF0\x9D\x94\x84 and \xF0\x9F\x98\x80",
    "Ivan Petrov | ivan@example.ru |  |  |  | "};

const FileCase kFiles[] = {
    {"outlook.csv",
     {"Anna Maria Berg | anna.berg@example.org | a.berg@work.example | +46 70 123 45 67 | Acme, Inc. | Met "
      "at "
      "the \"Lund\" fair.\r\nLikes tea; not coffee.",
      "Carl Olsen |  |  | +45 33 12 34 56 |  | ", "Dot | dot@example.net |  |  |  | ",
      "Eva Lund | EVA@EXAMPLE.COM |  |  |  | "},
     kOneRowSkipped},
    {"google.csv",
     {"Bo Lind | bo@example.net | bo.lind@example.com | +1 555 0100 ::: +1 555 0101 | Lind & Co | ",
      "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m | zoe@example.org |  | +33 1 23 45 67 89 |  | Two "
      "lines:\nfirst\nsecond"},
     kOneRowSkipped},
    {"utf16le.txt", kUnicodeText, {}},
    {"utf16be.csv", kUnicodeText, {}},
    {"windows1252.csv",
     {"J\xC3\xBCrgen Gro\xC3\x9F | juergen@example.de |  | +49 30 1234567 | M\xC3\xBCller & S\xC3\xB6hne | "
      "Costs "
      "50 \xE2\x82\xAC \xE2\x80\x9Cnet\xE2\x80\x9D",
      "Berg, Anna | anna@example.se |  |  |  | "},
     {}},
    {"semicolon.csv",
     {"Ana Sousa | ana@example.pt |  | +351 21 000 0000 | Sousa; Lda | ",
      "Li; Wei | wei@example.cn |  |  |  | "},
     {}},
    {"tab.tsv", {"Olga Nowak | olga@example.pl |  | +48 22 000 00 00 |  | Quiet, \"careful\""}, {}},
    {"vcard21.vcf",
     {"J\xC3\xBCrgen M\xC3\xBCller | juergen@example.de | j.mueller@example.com | +49 89 123456 | B\xC3\xA4"
      "ckerei Sch\xC3\xB6n | Erste Zeile\r\nZweite Zeile mit \xC3\xBC und einer sehr langen Fortsetzung",
      "Jane Smith | jane@example.com |  | +1 212 555 0100 |  | ",
      "Lena \xC3\x85sa | lena@example.se |  |  |  | ",
      "S\xC3\xB8ren \xC3\x85s | soren@example.dk |  |  |  | "},
     {"1 card without a name or an e-mail address was skipped",
      "1 card without an END:VCARD line was skipped"}},
    {"unclosed_quote.csv",
     {"First One | one@example.org |  |  |  | fine",
      "Second Two | two@example.org |  |  |  | starts a quote\nThird Three,three@example.org,never seen"},
     {"A quoted cell that opens on line 3 is never closed, so the rest of the file was read as that one "
      "cell"}},
};
INSTANTIATE_TEST_SUITE_P(Fixtures, ContactFiles, ::testing::ValuesIn(kFiles));

TEST(ContactFileText, SettlesTheEncoding) {
    using namespace std::string_literals;
    // The bytes after the mark are read in pairs, low byte first: 0041, D800, 0042. The s suffix
    // keeps the NUL bytes, which would otherwise end the text, and the literals are split so that
    // a hex escape doesn't swallow the letter after it.
    EXPECT_EQ(contactFileText("\xFF\xFE"
                              "A\0\x00\xD8"
                              "B\0"s),
              "A\xEF\xBF\xBD"
              "B");  // a lone high surrogate
    EXPECT_EQ(contactFileText("\xFE\xFF\xDC\x00\0C"s),
              "\xEF\xBF\xBD"
              "C");  // a lone low one
    // D83D and DE00 form one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The D800 at the
    // end has no partner and is replaced.
    EXPECT_EQ(contactFileText("\xFE\xFF\xD8\x3D\xDE\x00\xD8\x00"s), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(contactFileText("\xFF\xFE"
                              "A\0B"s),
              "A");  // a last odd byte is ignored
    EXPECT_EQ(contactFileText("\xFF\xFE"), "");
    EXPECT_EQ(contactFileText("\xEF\xBB\xBFName"), "Name");
    EXPECT_EQ(contactFileText("\xEF\xBB\xBF"), "");
    // The bytes \xFC and \xDF can't stand alone in UTF-8, so the whole text is read in the other
    // encoding, where \x80 is the euro sign.
    EXPECT_EQ(contactFileText("Gr\xFC\xDF \x80"),
              "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");  // not UTF-8: Windows-1252
    // These bytes have the outer form of UTF-8, so the text is not taken for Windows-1252; each of
    // the three is replaced instead.
    EXPECT_EQ(contactFileText("\xED\xA0\x80"
                              "x"),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx");  // a surrogate in UTF-8
}

TEST(ContactFile, AVcardMarkAnywhereMakesItAVcardFile) {
    // The table's own row is lost then: only the card counts.
    EXPECT_EQ(
        contactLines(parseContactFile("Name,Notes\nA,\"x\nbegin:vcard\nfn:From the card\nend:vcard\n\"\n")),
        Lines{"From the card |  |  |  |  | "});
}

TEST(ContactFile, MalformedFilesNeverFail) {
    // One field of 10 MB: no line break, so no data row. And a 10 MB cell in a good row, taken whole.
    std::string field(10 << 20, 'x');
    // The whole field is taken as the header line, which leaves no row to read.
    EXPECT_TRUE(parseContactFile(field).empty());
    std::vector<Contact> big = parseContactFile("Name,E-mail,Notes\nA,a@x.org,\"" + field + "\"\n");
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].notes.size(), field.size());

    // Binary junk, and junk after a good header: whatever comes out is valid UTF-8.
    std::string junk(1 << 20, '\0');
    // A xorshift generator with a fixed start gives the same junk in each run. The start must not
    // be zero, or all the bytes would be zero.
    uint32_t x = 2463534242u;
    for (char& c : junk) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    // The junk is tried bare, as table rows and as a card, so each of the readers meets it.
    for (const std::string& bytes : {junk, "Name,E-mail,Notes,Phone\n" + junk, "BEGIN:VCARD\nFN:" + junk}) {
        ContactReadReport report;
        for (const Contact& c : parseContactFile(bytes, &report)) {
            // Text that validUtf8 leaves unchanged was valid already. How many contacts come out
            // is left open.
            for (const std::string* text :
                 {&c.name, &c.email, &c.otherEmails, &c.phone, &c.company, &c.notes})
                EXPECT_EQ(validUtf8(*text), *text);
        }
    }
}

TEST(ContactFile, AFileOverTheLimitIsRefusedWhole) {
    test::TempDir dir;
    std::string path = dir.write("big.csv", "Name,E-mail\nA,a@x.org\n");
    // Truncating to a larger size extends the file with zero bytes, here to one byte over the
    // limit.
    ASSERT_EQ(::truncate(path.c_str(), off_t(kContactFileLimit) + 1), 0);  // sparse: costs no disk
    EXPECT_EQ(test::errorText([&] { readContactFile(path); }),
              "That file is larger than 64 MB, so nothing was imported");
    // Shrinking the same file by one byte puts it exactly on the limit.
    ASSERT_EQ(::truncate(path.c_str(), off_t(kContactFileLimit)), 0);
    EXPECT_NO_THROW(readContactFile(path));  // the limit itself is allowed
}

TEST(ContactFile, TooManyContactsAreRefusedWhole) {
    test::TempDir dir;
    std::string rows = "Name\n";
    // The <= writes one row more than the limit, 200,001 in all, so this is the smallest file to
    // be refused.
    for (size_t i = 0; i <= kContactImportLimit; ++i) rows += "a\n";
    std::string many = dir.write("many.csv", rows);
    EXPECT_EQ(test::errorText([&] { readContactFile(many); }),
              "That file holds more than 200,000 contacts, so nothing was imported");
    // A row is two characters, the letter and its line break, so this takes off exactly one row
    // and leaves the limit itself.
    rows.resize(rows.size() - 2);
    EXPECT_EQ(readContactFile(dir.write("enough.csv", rows)).contacts.size(), kContactImportLimit);
}

TEST(ContactFile, AFileThatCannotBeReadSaysSo) {
    test::TempDir dir;
    // A directory exists but can't be read as a file, and must give the same message as a missing
    // path.
    for (const std::string& path : {dir.file("missing.vcf"), dir.path().string()})
        EXPECT_EQ(test::errorText([&] { readContactFile(path); }), "Couldn't open that file") << path;
}

}  // namespace
}  // namespace kivo
