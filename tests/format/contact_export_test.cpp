// The table written for spreadsheets: one cell at a time, which format an export goes out in, and the
// table read back as the contacts it was written from.

#include <gtest/gtest.h>

#include "core/text.h"
#include "format/contact_csv.h"
#include "format/contact_export.h"

namespace kivo {
namespace {

TEST(ContactExport, CellsThatASpreadsheetWouldRunBecomeText) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"+1 555 0100", "'+1 555 0100"},
        {"-12", "'-12"},
        {"@home", "'@home"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"-1,5", "\"'-1,5\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"a=b", "a=b"},
        {"'quoted", "'quoted"},
        {"'=already guarded", "''=already guarded"},
        {"''-twice", "'''-twice"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvCell(c.in), c.out) << c.in;
}

TEST(ContactExport, TheChosenTypeOrTheExtensionDecidesCsv) {
    EXPECT_TRUE(exportsCsv("/tmp/book.csv", false));
    EXPECT_TRUE(exportsCsv("/tmp/BOOK.CSV", false));
    EXPECT_TRUE(exportsCsv("/tmp/book.vcf", true));
    EXPECT_FALSE(exportsCsv("/tmp/book.vcf", false));
    EXPECT_FALSE(exportsCsv(".csv", false));  // the name must be longer than its extension
    EXPECT_FALSE(exportsCsv("/tmp/book.csv.vcf", false));
}

TEST(ContactExport, TheTableHasItsMarkHeaderAndCrLfLines) {
    Contact a;
    a.name = "Ann";
    a.email = "ann@example.org";
    EXPECT_EQ(writeContactsCsv({}),
              "\xEF\xBB\xBFName,E-mail Address,Other E-mail Addresses,Phone,Company,Notes\r\n");
    EXPECT_EQ(writeContactsCsv({a, a}).substr(67), "Ann,ann@example.org,,,,\r\nAnn,ann@example.org,,,,\r\n");
}

TEST(ContactExport, ATableReadBackGivesTheSameContacts) {
    // Every field of the contact holds the value: the guard is written and read in each column alike.
    const std::string values[] = {
        "+44 20 7946 0000",
        "@ann_dev",
        "=Acme",
        "-12",
        "- first point\r\n- second point",
        "\tTabbed",
        "\rCarried",
        "'=already guarded",
        "''=twice",
        "'plain apostrophe",
        "'",
        "Acme \"the\" company",
        "plain",
    };
    std::vector<Contact> contacts;
    for (const std::string& v : values) {
        Contact c;
        c.name = v;
        // (An address is trimmed, as each address of a cell is.)
        c.email = trim(v) + "@example.org";
        c.otherEmails = trim(v) + "@example.net";
        c.phone = v;
        c.company = v;
        c.notes = v;
        contacts.push_back(c);
    }
    const std::vector<Contact> back = contactsFromCsv(writeContactsCsv(contacts));
    ASSERT_EQ(back.size(), contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i) {
        SCOPED_TRACE(values[i]);
        const Contact& c = back[i];
        EXPECT_EQ(c.name, contacts[i].name);
        EXPECT_EQ(c.email, contacts[i].email);
        EXPECT_EQ(c.otherEmails, contacts[i].otherEmails);
        EXPECT_EQ(c.phone, contacts[i].phone);
        EXPECT_EQ(c.company, contacts[i].company);
        EXPECT_EQ(c.notes, contacts[i].notes);
    }
}

}  // namespace
}  // namespace kivo
