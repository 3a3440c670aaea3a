// Growth checks of the contact-file readers: hostile vCard and CSV shapes and text encodings, each at 1 MiB
// and at 2 MiB (or at the sizes given on the command line).
#include <string>

#include "bench/support/growth_check.h"
#include "format/contact_csv.h"
#include "format/contact_file.h"
#include "format/vcard.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;

// The reader gets bytes and no file name or type, so the head of each shape decides which format
// and encoding it is read as.
void file(const std::string& s) {
    keep(kivo::parseContactFile(s));
}

// Only the unit grows with n; head and tail are added once, so the text is slightly longer than
// the repetition. An empty tail leaves the text as the last unit ends it, which the unclosed quote
// relies on.
GrowthShape shape(std::string name, std::string head, std::string unit, std::string tail = {}) {
    return {std::move(name), [=](size_t n) { return head + repeatTo(unit, n) + tail; }, file};
}

}  // namespace

int main(int argc, char** argv) {
    // The header of address columns is 512 KiB at both sizes, about 74,900 columns, and only the
    // two-byte rows increase. At 1 MiB there are 524,288 rows, so work on every column for every
    // row would mean some 39 billion steps. For lone surrogates, the mark FF FE selects
    // little-endian, which turns 00 D8 into the unit D800.
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            shape("vCard: one value of quoted-printable soft breaks",
                  "BEGIN:VCARD\nFN:a\nNOTE;ENCODING=QUOTED-PRINTABLE:", "=C3=A9=\n", "\nEND:VCARD\n"),
            shape("vCard: one value of folded lines", "BEGIN:VCARD\nNOTE:", "\n x", "\nFN:a\nEND:VCARD\n"),
            shape("vCard: a card of preferred addresses", "BEGIN:VCARD\nFN:a\n", "EMAIL;PREF:a@b.c\n",
                  "END:VCARD\n"),
            shape("vCard: BEGIN again and again", "", "BEGIN:VCARD\nFN:a\n"),
            shape("vCard: many small cards", "", "BEGIN:VCARD\nFN:a\nEND:VCARD\n"),
            shape("vCard: a head of parameters", "BEGIN:VCARD\nEMAIL", ";PREF;CHARSET=x",
                  ":a@b\nEND:VCARD\n"),
            shape("vCard: one long line of escapes", "BEGIN:VCARD\nN:", "\\;\\\\;", "\nEND:VCARD\n"),
            shape("CSV: one row of empty cells", "Name,E-mail\n", ","),
            shape("CSV: a header of address columns, then short rows", repeatTo("E-mail,", 1 << 19) + "\n",
                  "a\n"),
            shape("CSV: one cell of address separators", "E-mail\n", "a@b ::: "),
            shape("CSV: a quote never closed", "Name,Notes\na,\"", "x,\"\"\n"),
            shape("CSV: doubled quotes", "Name\n", "\"\""),
            shape("CSV: many one-letter rows", "Name\n", "a\n"),
            shape("UTF-16: lone surrogates", "\xFF\xFE", std::string("\x00\xD8", 2)),
            shape("UTF-16: pairs", "\xFE\xFF", "\xD8\x3D\xDE\x00"),
            shape("Windows-1252 text", "Name;E-mail\n", "\xE9;\x80\n"),
        });
}
