/*
 * Takes a contact file to a list of contacts in three steps: its bytes are read under a size cap,
 * turned into UTF-8, then handed to the vCard or the CSV reader. The encoding is settled first
 * because the search for the vCard mark and both readers work on the converted text.
 * readContactFile runs all the steps with one report, which carries the contact limit in and what
 * was skipped out.
 */
#include "format/contact_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/cp1252.h"
#include "core/error.h"
#include "core/text.h"
#include "core/utf8.h"
#include "format/contact_csv.h"
#include "format/vcard.h"

namespace kivo {

namespace {

// UTF-16 text after its byte-order mark. A high surrogate pairs only with a low one right after it; any
// surrogate left alone becomes U+FFFD, and a last odd byte is ignored.
std::string utf16Text(std::string_view bytes, bool bigEndian) {
    auto unit = [&](size_t i) -> uint32_t {
        uint32_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // 0 stands for "no whole unit follows"; it is no low surrogate, so a high one at the
            // end becomes U+FFFD.
            uint32_t next = i + 3 < bytes.size() ? unit(i + 2) : 0;
            if (cp <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of 2 then passes the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                i += 2;
            } else {
                cp = 0xFFFD;
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

// The whole file, refused when it is larger than the limit (the file may grow while it is read).
std::string readLimited(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error("Couldn't open that file");
    struct stat st {};
    std::string bytes;
    bool tooLarge = false, failed = false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failed = true;
    } else if (size_t(st.st_size) > kContactFileLimit) {
        tooLarge = true;
    } else {
        // One byte more than the reported size, so an unchanged file reaches its end without the
        // buffer growing.
        bytes.resize(size_t(st.st_size) + 1);
        size_t got = 0;
        for (;;) {
            if (got == bytes.size()) {
                // A full buffer longer than the limit proves the file too large. Growth stops at
                // limit + 1, so no more than that is ever held.
                if (bytes.size() > kContactFileLimit) {
                    tooLarge = true;
                    break;
                }
                bytes.resize(std::min(bytes.size() * 2, kContactFileLimit + 1));
            }
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    // Raised only after the close, so a refused file does not leave its descriptor open.
    if (failed) throw Error("Couldn't open that file");
    if (tooLarge)
        throw Error("That file is larger than " + std::to_string(kContactFileLimit >> 20) +
                    " MB, so nothing was imported");
    return bytes;
}

// "BEGIN:VCARD" anywhere, in any letter case. Only colons are looked at closely: tables have few.
bool hasVcardMark(std::string_view text) {
    for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        // colon >= 5 keeps the subtraction from wrapping; a text ending soon after the colon just
        // gives a shorter piece that cannot match.
        if (colon >= 5 && iequals(text.substr(colon - 5, 5), "BEGIN") &&
            iequals(text.substr(colon + 1, 5), "VCARD"))
            return true;
    }
    return false;
}

}  // namespace

std::string contactFileText(std::string_view bytes) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        return utf16Text(bytes.substr(2), false);
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF)
        return utf16Text(bytes.substr(2), true);
    if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // validUtf8 still runs on text that passed isUtf8, since that check is lenient.
    return isUtf8(bytes) ? validUtf8(std::string(bytes)) : cp1252ToUtf8(bytes);
}

std::vector<Contact> parseContactFile(std::string_view bytes, ContactReadReport* report) {
    std::string text = contactFileText(bytes);
    if (hasVcardMark(text)) return readVcards(text, report);
    return contactsFromCsv(text, report);
}

ContactFileImport readContactFile(const std::string& path) {
    std::string bytes = readLimited(path);
    ContactReadReport report;
    report.limit = kContactImportLimit;
    ContactFileImport file;
    file.contacts = parseContactFile(bytes, &report);
    // The reader stopped at the limit with a partial list; throwing here discards it.
    if (report.tooMany) {
        throw Error("That file holds more than " + groupedDigits(kContactImportLimit) +
                    " contacts, so nothing was imported");
    }
    file.skipped = skippedSentences(report);
    return file;
}

}  // namespace kivo
