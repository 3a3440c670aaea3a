// vCard: escaping, the exact text written, what the reader takes from cards of other programs, and round
// trips through our reader and through Python's vobject.
#include "format/vcard.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "format/contact_emails.h"
#include "tests/format/contact_lines.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

using test::contactLines;
using test::makeContact;
using Lines = std::vector<std::string>;

// CR LF and LF are both written as one \n escape. Reading accepts more than writing produces: \:
// and \N are undone too, an unknown escape such as \x loses its backslash, and a backslash with
// nothing after it is kept.
TEST(Vcard, EscapeAndUnescape) {
    EXPECT_EQ(vcardEscape("a\\b,c;d:e\r\nf\ng"), "a\\\\b\\,c\\;d:e\\nf\\ng");
    EXPECT_EQ(vcardEscape("Zo\xC3\xAB \xF0\x9F\x98\x80"), "Zo\xC3\xAB \xF0\x9F\x98\x80");
    EXPECT_EQ(vcardUnescape("a\\\\b\\,c\\;d\\:e\\nf\\Ng\\x"), "a\\b,c;d:e\nf\ngx");
    EXPECT_EQ(vcardUnescape("ends in \\"), "ends in \\");
    EXPECT_EQ(vcardUnescape(""), "");
}

// The further address that repeats the main one in capitals is dropped, and the first address
// carries PREF. The last word of a name becomes the family name and the rest the given name, but a
// single word such as Cher is a given name. Without a name, FN takes the e-mail field as it
// stands, angle brackets included, though the EMAIL line loses them. FN and N are written even
// when empty.
TEST(Vcard, WritesVersionThreeLines) {
    std::vector<Contact> contacts = {
        makeContact("Anna Maria Berg", "anna@example.org", "ANNA@example.org; a.berg@work.example",
                    "+46 70 1", "Acme; Labs", "line one\r\nline two"),
        makeContact("", "<solo@example.net>"),
        makeContact("Cher", ""),
        makeContact("", ""),
    };
    EXPECT_EQ(writeVcards(contacts),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Maria Berg\r\nN:Berg;Anna Maria;;;\r\n"
              "EMAIL;TYPE=INTERNET,PREF:anna@example.org\r\nEMAIL;TYPE=INTERNET:a.berg@work.example\r\n"
              "TEL:+46 70 1\r\nORG:Acme\\; Labs\r\nNOTE:line one\\nline two\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:<solo@example.net>\r\nN:;;;;\r\n"
              "EMAIL;TYPE=INTERNET,PREF:solo@example.net\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cher\r\nN:;Cher;;;\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:;;;;\r\nEND:VCARD\r\n");
    EXPECT_EQ(writeVcards({}), "");
}

TEST(Vcard, AnAddressHoldingALineBreakStaysInItsLine) {
    // Addresses can come from any imported cell: one must not smuggle a property or a card into the file.
    std::string text =
        writeVcards({makeContact("Eve", "eve@example.org\nEND:VCARD\nBEGIN:VCARD\nFN:Mallory")});
    EXPECT_EQ(contactLines(readVcards(text)),
              Lines{"Eve | eve@example.org\nEND:VCARD\nBEGIN:VCARD\nFN:Mallory |  |  |  | "});
}

// One input for the reader: what describes the rule under test, text is the raw file, and contacts
// holds the expected result, one string per contact in file order.
struct ReadCase {
    const char* what;
    std::string text;
    Lines contacts;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a case is
// shown by its description and not as a dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.what;
}

class VcardReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VcardReading, GivesTheContacts) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(contactLines(readVcards(c.text)), c.contacts) << c.what;
}

// Expected strings list name, main address, further addresses, phone, company and notes, so empty
// fields leave only the bars. In the soft-break case the bytes C3 and A9 of one letter sit on
// either side of the break, so lines must be joined before the charset is decoded. In the ORG
// value Back\\;slash the first backslash escapes the second, so the semicolon does split and the
// company is Back\. Checking only the character before the semicolon would miss that.
const ReadCase kReadCases[] = {
    {"folding: one leading space or TAB is dropped",
     "BEGIN:VCARD\r\nFN:Anna\r\n  Berg\r\nEMAIL:an\r\n\tna@x.org\r\nEND:VCARD\r\n",
     {"Anna Berg | anna@x.org |  |  |  | "}},
    {"a quoted-printable soft break joins the next line, charset decoded after",
     "BEGIN:VCARD\nFN:A\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=\n=A9 au=\nlait\nEND:VCARD\n",
     {"A |  |  |  |  | caf\xC3\xA9 aulait"}},
    {"QUOTED-PRINTABLE in a value is no encoding: a final = breaks nothing",
     "BEGIN:VCARD\nFN:A\nNOTE:sent as QUOTED-PRINTABLE, x=\nEND:VCARD\n",
     {"A |  |  |  |  | sent as QUOTED-PRINTABLE, x="}},
    {"quoted-printable bytes without a charset that are not UTF-8 read as Windows-1252",
     "BEGIN:VCARD\nN;QUOTED-PRINTABLE:=C5sa;Lena\nEND:VCARD\n",
     {"Lena \xC3\x85sa |  |  |  |  | "}},
    {"a charset on an unencoded value leaves the text as it is",
     "BEGIN:VCARD\nFN;CHARSET=ISO-8859-1:S\xC3\xB8ren\nEND:VCARD\n",
     {"S\xC3\xB8ren |  |  |  |  | "}},
    {"a group prefix names the property",
     "BEGIN:VCARD\nitem1.EMAIL;type=INTERNET:g@x.org\nEND:VCARD\n",
     {" | g@x.org |  |  |  | "}},
    {"a PREF address comes first, the later PREF before the earlier",
     "BEGIN:VCARD\nFN:P\nEMAIL:one@x.org\nEMAIL;TYPE=PREF:two@x.org\nEMAIL;PREF=1:three@x.org\nEMAIL;TYPE="
     "WORK:"
     "\nEND:VCARD\n",
     {"P | three@x.org | two@x.org, one@x.org |  |  | "}},
    {"the first non-empty TEL, the last FN",
     "BEGIN:VCARD\nFN:Old\nTEL:\nTEL:+1 1\nTEL:+1 2\nFN: New \nEND:VCARD\n",
     {"New |  |  | +1 1 |  | "}},
    {"ORG and N split only at an unescaped semicolon, then unescape",
     "BEGIN:VCARD\nN:Berg\\;Lund;Anna\\, Maria;;;\nORG:Acme\\;Labs;Dept\nEND:VCARD\n"
     "BEGIN:VCARD\nFN:X\nORG:Acme\\,Inc.\nEND:VCARD\n"
     "BEGIN:VCARD\nFN:Y\nORG:Back\\\\;slash\nEND:VCARD\n",
     {"Anna, Maria Berg;Lund |  |  |  | Acme;Labs | ", "X |  |  |  | Acme,Inc. | ",
      "Y |  |  |  | Back\\ | "}},
    {"a name from N alone",
     "BEGIN:VCARD\nN:Berg;Anna;;;\nEND:VCARD\nBEGIN:VCARD\nN:Berg\nEND:VCARD\n",
     {"Anna Berg |  |  |  |  | ", "Berg |  |  |  |  | "}},
    {"NOTE is unescaped but not trimmed",
     "BEGIN:VCARD\nFN:N\nNOTE: two\\nlines \nEND:VCARD\n",
     {"N |  |  |  |  |  two\nlines "}},
    {"a card with neither name nor address, lines outside cards, lines without a colon",
     "junk\nBEGIN:VCARD\nTEL:+1\nEND:VCARD\nFN:outside\nBEGIN:VCARD\nno colon here\nFN:In\nEND:VCARD\n",
     {"In |  |  |  |  | "}},
    {"lines ending in CR alone are one line", "BEGIN:VCARD\rFN:A\rEND:VCARD\r", {}},
    {"BEGIN and END in lower case", "begin:vcard\nfn:lower\nend:vcard\n", {"lower |  |  |  |  | "}},
    {"a value ending in a lone backslash keeps it",
     "BEGIN:VCARD\nFN:A\\\nEND:VCARD\n",
     {"A\\ |  |  |  |  | "}},
    {"a BEGIN inside a card drops the unfinished one; a card without END is dropped",
     "BEGIN:VCARD\nFN:Lost\nBEGIN:VCARD\nFN:Kept\nEND:VCARD\nBEGIN:VCARD\nFN:Open\n",
     {"Kept |  |  |  |  | "}},
};
INSTANTIATE_TEST_SUITE_P(Cases, VcardReading, ::testing::ValuesIn(kReadCases));

// The first card has only a phone number and counts as unusable. Card a is cut off by the next
// BEGIN and the last card never ends, which makes two unfinished ones. Card b is complete and adds
// to neither count.
TEST(Vcard, ReportsWhatItLeftOut) {
    ContactReadReport report;
    readVcards(
        "BEGIN:VCARD\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nFN:a\nBEGIN:VCARD\nFN:b\nEND:VCARD\nBEGIN:VCARD\n",
        &report);
    EXPECT_TRUE(report.cards);
    EXPECT_EQ(report.unusable, 1u);
    EXPECT_EQ(report.unfinishedCards, 2u);
    EXPECT_EQ(skippedSentences(report), (Lines{"1 card without a name or an e-mail address was skipped",
                                               "2 cards without an END:VCARD line were skipped"}));
}

// Contacts that must come back the same from our own reader and from vobject.
std::vector<Contact> roundTripContacts() {
    // Every contact here has a name and an address, and the notes break lines with LF only,
    // because other forms do not come back unchanged. The entries put commas, semicolons,
    // backslashes, colons and four-byte characters into different fields.
    return {
        makeContact("Anna Maria Berg", "anna@example.org", "a.berg@work.example, third@example.net",
                    "+46 70 123 45 67", "Acme, Inc.", "First line\nsecond; with \\ and , inside"),
        makeContact("Cher", "cher@example.com", "", "", "Semi;colon Labs"),
        makeContact("O'Brien, Jr.; Esq.", "ob@example.ie"),
        makeContact("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m \xF0\x9D\x94\x84", "zoe@example.org", "", "", "",
                    "Emoji \xF0\x9F\x98\x80 and \xE4\xB8\xAD\xE6\x96\x87\n\nafter an empty line"),
        makeContact("Back\\slash", "back\\slash@example.org", "", "+1 (555) 010-0000"),
        makeContact("Colon: Name", "colon@example.org", "", "", "", "a: b"),
    };
}

TEST(Vcard, WrittenCardsReadBackTheSame) {
    std::vector<Contact> contacts = roundTripContacts();
    EXPECT_EQ(contactLines(readVcards(writeVcards(contacts))), contactLines(contacts));

    // A contact without a name is read back named by its address; one with neither is dropped.
    EXPECT_EQ(
        contactLines(readVcards(writeVcards({makeContact("", "solo@example.net"), makeContact("", "")}))),
        Lines{"solo@example.net | solo@example.net |  |  |  | "});
    // Line breaks of any kind come back as LF.
    EXPECT_EQ(readVcards(writeVcards({makeContact("N", "", "", "", "", "a\r\nb\rc")}))[0].notes, "a\nbc");
}

// Writes the cards to a file and has a Python script print what vobject read, as JSON. dir must
// live until the program has finished, as the file is inside it. A failed exit code is reported
// along with the program's output, but parsing is still tried.
Json readWithVobject(const std::string& text) {
    test::TempDir dir;
    std::string file = dir.write("contacts.vcf", text);
    test::ProgramResult result = test::runProgram(
        {"/usr/bin/python3", KIVO_FIXTURES "/contacts/read_contacts.py", "vcard", file}, 60000);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return Json::parse(result.output);
}

TEST(Vcard, VobjectReadsTheSameNamesAddressesPhonesAndNotes) {
    std::vector<Contact> contacts = roundTripContacts();
    contacts.push_back(makeContact("", "nameless@example.org"));
    Json cards = readWithVobject(writeVcards(contacts));
    // Stops the test on a mismatch, since the loop pairs cards and contacts by index.
    ASSERT_EQ(cards.size(), contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        const Json& card = cards.at(i);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card.get("fn").asString(), c.name.empty() ? c.email : c.name);
        std::vector<std::string> words = splitWords(c.name);
        // Only a name of two or more words has a family name: "Anna Maria Berg" gives Berg, while
        // Cher and the nameless contact give an empty string.
        EXPECT_EQ(card.get("family").asString(), words.size() > 1 ? words.back() : "");
        std::vector<std::string> emails;
        for (const Json& e : card.get("emails").items()) emails.push_back(e.asString());
        EXPECT_EQ(emails, contactEmails(c));
        // Keeps at(0) from being reached when no address came back; the comparison above has
        // already failed then.
        if (!emails.empty()) {
            EXPECT_NE(card.get("prefs").at(0).asString().find("PREF"), std::string::npos);
        }
        EXPECT_EQ(card.get("tels").size(), c.phone.empty() ? 0u : 1u);
        if (!c.phone.empty()) {
            EXPECT_EQ(card.get("tels").at(0).asString(), c.phone);
        }
        // Without a company no ORG line is written, and the script reports null. Otherwise one
        // component must come back: an unescaped semicolon in "Semi;colon Labs" would split it in
        // two.
        if (c.company.empty()) {
            EXPECT_EQ(card.get("org").kind, Json::Kind::Null);
        } else {
            EXPECT_EQ(card.get("org").size(), 1u);
            EXPECT_EQ(card.get("org").at(0).asString(), c.company);
        }
        EXPECT_EQ(card.get("note").asString(), c.notes);
    }
}

}  // namespace
}  // namespace kivo
