// Contact tables: the delimiter guess, cells and rows (against Python's csv module too), and the mapping
// of header names to contact fields.
#include "format/contact_csv.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "format/contact_file.h"
#include "tests/format/contact_lines.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

using test::contactLines;
using Lines = std::vector<std::string>;
using Table = std::vector<CsvRow>;

// The separators are counted in the first line alone: here three semicolons beat two commas, and
// the four commas of the second line don't matter.
TEST(ContactCsv, GuessesTheDelimiterFromTheFirstLine) {
    EXPECT_EQ(csvDelimiter("a;b;c;d,e,f\nx,y,z,w,v"), ';');
    EXPECT_EQ(csvDelimiter("a,b,c;d;e"), ',');         // a tie goes to the comma
    EXPECT_EQ(csvDelimiter("a\tb\tc\td,e,f,g"), ',');  // and TABs must outnumber both
    EXPECT_EQ(csvDelimiter("a\tb\tc,d;e"), '\t');
    EXPECT_EQ(csvDelimiter("\"a;b;c\",d"), ';');  // quotes make no difference
    EXPECT_EQ(csvDelimiter("\na;b;c"), ',');      // an empty first line
    EXPECT_EQ(csvDelimiter(""), ',');
}

TEST(ContactCsv, CutsCellsAndRows) {
    // A line break or comma inside quotes is part of the cell, and a doubled quote stands for one.
    // The last row needs no line break after it.
    EXPECT_EQ(parseCsv("a,\"b,\r\nc\"\"d\",e\r\nf"), (Table{{"a", "b,\r\nc\"d", "e"}, {"f"}}));
    EXPECT_EQ(parseCsv("a,\"b\nc\"\n"), (Table{{"a", "b\nc"}}));
    EXPECT_EQ(parseCsv("h\n\n\r\n  \nx\n"), (Table{{"h"}, {"  "}, {"x"}}));  // empty lines are no rows
    // A quoted empty cell still makes a row, unlike an empty line.
    EXPECT_EQ(parseCsv("\"\"\n"), (Table{{""}}));
    EXPECT_EQ(parseCsv("a,,\n"), (Table{{"a", "", ""}}));
    // Quotes switch the quoted state on and off without ending the cell, so the comma after c is
    // text and the one after e separates.
    EXPECT_EQ(parseCsv("ab\"c,d\"e,f"), (Table{{"abc,de", "f"}}));  // a quote anywhere in a cell
    EXPECT_EQ(parseCsv("a,\"never closed\nb,c"), (Table{{"a", "never closed\nb,c"}}));
    EXPECT_EQ(parseCsv("a,\"closed by the end\""), (Table{{"a", "closed by the end"}}));
    EXPECT_EQ(parseCsv(""), Table{});
}

// The fixtures that are UTF-8 tables already, and Python's csv module reading them with our delimiter.
TEST(ContactCsv, ReadsTheFixturesAsPythonsCsvModuleDoes) {
    for (const char* name : {"outlook.csv", "google.csv", "semicolon.csv", "tab.tsv", "unclosed_quote.csv"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(KIVO_FIXTURES "/contacts/") + name;
        std::string text = contactFileText(test::readFile(path));
        // The module keeps a byte-order mark in the first cell; so does the table.
        test::TempDir dir;
        // Python gets the text after its encoding was settled, so both readers start from the same
        // characters.
        std::string plain = dir.write("plain.csv", text);
        // Handing over our own delimiter leaves just the cutting of cells and rows to compare; the
        // guess has its own test.
        test::ProgramResult python =
            test::runProgram({"/usr/bin/python3", KIVO_FIXTURES "/contacts/read_contacts.py", "csv",
                              std::string(1, csvDelimiter(text)), plain},
                             60000);
        ASSERT_EQ(python.exitCode, 0) << python.output;
        Table expected;
        Json rows = Json::parse(python.output);
        for (const Json& row : rows.items()) {
            // The row is added before its cells, so a row without cells would still count in the
            // comparison.
            expected.emplace_back();
            for (const Json& cell : row.items()) expected.back().push_back(cell.asString());
        }
        EXPECT_EQ(parseCsv(text), expected);
    }
}

TEST(ContactCsv, MapsHeaderNamesToFields) {
    std::string text =
        "\xEF\xBB\xBF\"Given Name\",Middle Name,\" Surname \",Nickname,E-mail Type,E-mail Display Name,"
        "E-mail Address,Primary Email,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Mobile Phone,"
        "Organisation,Comments,Unrelated\n"
        "Anna,,Berg,,SMTP,Anna,anna@x.org,ANNA@X.ORG,b@x.org ::: c@x.org ::: notanaddress,Mobile,,+1 "
        "2,Acme,hi,z\n"
        "  ,,,Bobby,,,,,,,+1 3,,,,\n"
        ",,,,,,,,,,+1 4,,Nobody Inc,,\n"
        "Short\n";
    ContactReadReport report;
    EXPECT_EQ(contactLines(contactsFromCsv(text, &report)),
              (Lines{"Anna Berg | anna@x.org | b@x.org, c@x.org | +1 2 | Acme | hi",
                     "Bobby |  |  | +1 3 |  | ", "Short |  |  |  |  | "}));
    EXPECT_EQ(report.unusable, 1u);
    EXPECT_EQ(skippedSentences(report), Lines{"1 row without a name or an e-mail address was skipped"});
}

// Display Name wins over Name in the first row, giving Shown. In the last row both are empty, so
// the name is put together from First and Last as "A C". The row of empty cells gives no contact.
TEST(ContactCsv, TheNameColumnComesFirstAndALaterColumnOfOneRoleReplacesTheEarlier) {
    EXPECT_EQ(contactLines(contactsFromCsv("First,Name,Last,Display Name\nA,Full,C,Shown\n,,,\nA,,C,\n")),
              (Lines{"Shown |  |  |  |  | ", "A C |  |  |  |  | "}));
}

TEST(ContactCsv, ATableWithoutKnownColumnsOrRowsGivesNothing) {
    ContactReadReport report;
    EXPECT_TRUE(contactsFromCsv("Foo,Bar\n1,2\n3,4\n", &report).empty());
    EXPECT_TRUE(report.noKnownColumns);
    EXPECT_EQ(skippedSentences(report),
              Lines{"The first line names no column with a name or an e-mail address, so no row was read"});
    // A header without rows is no error, and the report may be left out.
    EXPECT_TRUE(contactsFromCsv("Name,E-mail\n").empty());
    EXPECT_TRUE(contactsFromCsv("").empty());
}

TEST(ContactCsv, EmptyLinesBeforeTheHeaderAreSkippedButTheDelimiterComesFromTheFirstLine) {
    EXPECT_EQ(contactLines(contactsFromCsv("\n\nName,E-mail\nA,a@x.org\n")),
              Lines{"A | a@x.org |  |  |  | "});
    // The empty first line settles on the comma, so "Name;Phone" stays a single header cell and
    // the row below has no name or address to keep.
    EXPECT_EQ(contactLines(contactsFromCsv("\nName;Phone\nA;+1\n")), Lines{});  // one phone column
}

}  // namespace
}  // namespace kivo
