/*
 * Words a reading's report for the person importing: each kind of omission that is set adds one
 * sentence, in a fixed order, and a clean report gives an empty list.
 */
#include "format/contact_read_report.h"

namespace kivo {

namespace {

// "1 row" or "3 rows".
std::string count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> skippedSentences(const ContactReadReport& report) {
    std::vector<std::string> out;
    if (report.noKnownColumns)
        out.push_back("The first line names no column with a name or an e-mail address, so no row was read");
    // When no column is known, the sentence above already covers the rows.
    if (report.unusable && !report.noKnownColumns) {
        // Noun and verb both follow the count: 3 unusable rows give "3 rows without a name or an
        // e-mail address were skipped", 1 gives "1 row ... was skipped".
        out.push_back(count(report.unusable, report.cards ? "card" : "row", report.cards ? "cards" : "rows") +
                      " without a name or an e-mail address " + (report.unusable == 1 ? "was" : "were") +
                      " skipped");
    }
    if (report.unfinishedCards) {
        out.push_back(count(report.unfinishedCards, "card", "cards") + " without an END:VCARD line " +
                      (report.unfinishedCards == 1 ? "was" : "were") + " skipped");
    }
    if (report.unclosedQuoteLine) {
        out.push_back("A quoted cell that opens on line " + std::to_string(report.unclosedQuoteLine) +
                      " is never closed, so the rest of the file was read as that one cell");
    }
    return out;
}

}  // namespace kivo
