#pragma once
// Contact tables (CSV) as mail programs and web mail export them: the delimiter (comma, semicolon or TAB)
// is guessed from the first line, and the columns are found by their header names ("Name", "First Name",
// "E-mail Address", "E-mail 1 - Value", "Mobile Phone", "Company", "Notes", ...).

#include <string>
#include <string_view>
#include <vector>

#include "core/contact.h"
#include "format/contact_read_report.h"

namespace kivo {

using CsvRow = std::vector<std::string>;

// The delimiter of a table: TAB when the first line holds more TABs than commas and semicolons, else ";"
// when it holds more semicolons than commas, else ",".
char csvDelimiter(std::string_view text);

// The table's rows, each a list of cells, in file order. Quoted cells may hold delimiters, line breaks
// and doubled quotes; empty lines are no rows; a quote never closed takes the rest of the text. Holds the
// whole table: contactsFromCsv reads row by row instead.
std::vector<CsvRow> parseCsv(std::string_view text);

// One contact per data row that gives a name or an e-mail address, in row order. Reads one row at a time,
// keeping only the cells of the columns it maps, trimmed and without the apostrophe that exports put before
// a formula character. Never fails.
std::vector<Contact> contactsFromCsv(std::string_view text, ContactReadReport* report = nullptr);

}  // namespace kivo
