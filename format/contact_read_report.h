#pragma once
// What the contact-file readers left out of a file, so that an import can tell the person importing what
// it skipped, and the one bound on how many contacts a reading keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

struct ContactReadReport {
    // In: reading stops once this many contacts were read, and sets `tooMany` when the text held more.
    size_t limit = SIZE_MAX;

    // Out.
    bool cards = false;            // the text was read as vCard (else as a table)
    size_t unusable = 0;           // cards or rows that gave neither a name nor an e-mail address
    size_t unfinishedCards = 0;    // cards cut short by the next BEGIN or by the end of the text
    bool noKnownColumns = false;   // a table with data rows whose header names no column read here
    size_t unclosedQuoteLine = 0;  // the line on which a quoted cell opens that is never closed; 0 none
    bool tooMany = false;          // more contacts than `limit`: reading stopped there
};

// One sentence for each kind of thing left out, for the person importing; empty when nothing was.
std::vector<std::string> skippedSentences(const ContactReadReport& report);

}  // namespace kivo
