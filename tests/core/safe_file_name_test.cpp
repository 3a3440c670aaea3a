/*
 * Pins how any text becomes a usable file name: characters are replaced or dropped, reserved names
 * are marked, and long names are cut.
 */
#include "core/safe_file_name.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace kivo {
namespace {

TEST(SafeFileName, Table) {
    struct Case {
        std::string in;
        // A device name is marked with "_" even before an extension, while "COM10" and "LPT0" are
        // left alone. A leading dot gets "_" too: "../../etc/passwd" first becomes
        // ".._.._etc_passwd".
        std::string out;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Lpt9.log", "_Lpt9.log"},
        {"COM10.txt", "COM10.txt"},
        {"LPT0", "LPT0"},
        {"console.txt", "console.txt"},
        {"  report. . ", "report"},
        {" . . ", "attachment"},
        {"..", "attachment"},
        {"", "attachment"},
        {"a?b*c", "a_b_c"},
        {"../../etc/passwd", "_.._.._etc_passwd"},
        {"dir\\file<1>:2|\"3\".txt", "dir_file_1__2__3_.txt"},
        {"tab\there\x7f.txt", "tab_here_.txt"},
        {".bashrc", "_.bashrc"},
        {"invoice_\xe2\x80\xae"
         "fdp.exe",
         "invoice_fdp.exe"},
        {"\xe2\x80\x8bzero\xef\xbb\xbfwidth\xe2\x81\xa6.txt", "zerowidth.txt"},
        {"bad \xff byte.txt", "bad \xef\xbf\xbd byte.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(safeFileName(c.in), c.out) << c.in;
}

TEST(SafeFileName, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string latin = std::string(300, 'a') + ".pdf";
    // The extension's 4 bytes leave 196 of the 200 for the name.
    EXPECT_EQ(safeFileName(latin), std::string(196, 'a') + ".pdf");
    std::string longExtension = std::string(250, 'a') + "." + std::string(19, 'e');
    // The extension, 20 bytes with its dot, is not kept, so the name is simply cut at 200.
    EXPECT_EQ(safeFileName(longExtension), std::string(200, 'a'));
    // Three-byte characters: 196 bytes do not fall on a character boundary.
    std::string cjk;
    for (int i = 0; i < 120; ++i) cjk += "\xe6\x96\x87";
    std::string out = safeFileName(cjk + ".docx");
    EXPECT_LE(out.size(), kMaxFileNameBytes);
    EXPECT_TRUE(isUtf8(out));
    EXPECT_EQ(out.substr(out.size() - 5), ".docx");
    EXPECT_EQ(out.size(), 195u + 5u);  // 65 characters
    // Byte 4 lies inside the second character, so the cut falls back to 3.
    EXPECT_EQ(cutUtf8("\xe6\x96\x87\xe6\x96\x87", 4), "\xe6\x96\x87");
}

}  // namespace
}  // namespace kivo
