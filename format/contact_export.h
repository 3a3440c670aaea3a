#pragma once
// Writing the address book to a file for other programs: vCard 3.0 (the vCard writer's text as it is), or
// a CSV table that spreadsheets open safely (UTF-8 with its byte-order mark, a header row, CR LF line ends,
// and cells that a spreadsheet would take for a formula made plain text).
//
//   const bool csv = exportsCsv(path, chosenType == 1);
//   std::string bytes = contactExportText(store.contacts(), csv);

#include <string>
#include <string_view>
#include <vector>

#include "core/contact.h"

namespace kivo {

// The header row of the table, without its line end.
inline constexpr const char* kContactCsvHeader =
    "Name,E-mail Address,Other E-mail Addresses,Phone,Company,Notes";

// One cell: a text beginning with "=", "+", "-", "@", TAB or CR gets an apostrophe in front (a spreadsheet
// then shows it as text instead of running it), and so does one beginning with apostrophes before such a
// character (so that reading drops only the added one); then a text holding a comma, a double quote, CR or
// LF is quoted, its quotes doubled.
std::string csvCell(std::string_view text);

// The table: the byte-order mark, the header row and one row per contact (name, e-mail, other addresses,
// phone, company, notes), each line ended by CR LF.
std::string writeContactsCsv(const std::vector<Contact>& contacts);

// Whether an export goes out as CSV: when the CSV type was chosen, or the path ends in ".csv" in any case.
bool exportsCsv(std::string_view path, bool csvTypeChosen);

// The whole file: the table, or the vCard writer's text.
std::string contactExportText(const std::vector<Contact>& contacts, bool csv);

}  // namespace kivo
