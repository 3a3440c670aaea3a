/*
 * Turns contacts into the text of an export file, either a CSV table whose cells all pass through
 * csvCell or the vCard writer's output.
 */
#include "format/contact_export.h"

#include "core/text.h"
#include "format/csv_formula_guard.h"
#include "format/vcard.h"

namespace kivo {

std::string csvCell(std::string_view text) {
    std::string cell;
    cell.reserve(text.size() + 1);
    // The apostrophe goes in before the quoting test, so it lands inside the quotes: =A,"B"
    // becomes "'=A,""B""".
    if (needsFormulaGuard(text)) cell += '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted(1, '"');
    quoted += replaceAll(std::move(cell), "\"", "\"\"");
    quoted += '"';
    return quoted;
}

std::string writeContactsCsv(const std::vector<Contact>& contacts) {
    std::string out = "\xEF\xBB\xBF";
    out += kContactCsvHeader;
    out += "\r\n";
    for (const Contact& c : contacts) {
        out += csvCell(c.name) + ',' + csvCell(c.email) + ',' + csvCell(c.otherEmails) + ',' +
               csvCell(c.phone) + ',' + csvCell(c.company) + ',' + csvCell(c.notes) + "\r\n";
    }
    return out;
}

bool exportsCsv(std::string_view path, bool csvTypeChosen) {
    // The length test keeps size() - 4 from wrapping on short paths; a path that is just ".csv"
    // does not count.
    return csvTypeChosen || (path.size() > 4 && iequals(path.substr(path.size() - 4), ".csv"));
}

std::string contactExportText(const std::vector<Contact>& contacts, bool csv) {
    return csv ? writeContactsCsv(contacts) : writeVcards(contacts);
}

}  // namespace kivo
