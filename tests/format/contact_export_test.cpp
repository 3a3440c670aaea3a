// The table written for spreadsheets: one cell at a time, and which format an export goes out in.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kivo
