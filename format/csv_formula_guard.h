#pragma once
// The apostrophe that CSV exports put before a cell a spreadsheet would otherwise run as a formula (one
// beginning with "=", "+", "-", "@", TAB or CR). Spreadsheets show such a cell without the apostrophe, and
// so does the contact reader: export then import gives back the very values.

#include <string_view>

namespace kivo {

// The cell needs the apostrophe: it begins with a formula character, or with apostrophes before one (the
// reader would otherwise take the first of them for the guard and drop it).
bool needsFormulaGuard(std::string_view cell);

// The cell without the apostrophe a writer put before a formula character (or before apostrophes and
// one); any other cell as it is.
std::string_view withoutFormulaGuard(std::string_view cell);

}  // namespace kivo
