/*
 * Decodes bytes in many encodings to UTF-8 with decodeCharset and compares the results with known
 * text. Samples encoded by iconv cover well-formed input, so encoder and decoder are independent;
 * handwritten bytes cover wrong labels, byte-order marks and broken sequences. The label helpers
 * normalizeCharset and codePageOf are checked on their own, and a last test decodes from several
 * threads at once.
 */
#include "core/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <thread>

#include "core/utf8.h"

namespace kivo {
namespace {

// The C library's iconv, an independent encoder: the sample in the named code page.
std::string iconvEncode(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "iconv has no " << to;
        return {};
    }
    // Four output bytes per input byte covers the worst growth, ASCII to UTF-32; the extra 16
    // leave room for a byte-order mark or escape sequences.
    std::string out(utf8.size() * 4 + 16, '\0');
    // iconv takes a non-const pointer to its input but does not write through it.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    // ISO-2022-JP must return to ASCII at the end, and a null input makes iconv write that escape.
    // It is skipped after a failure so that rc still holds the error.
    if (rc != size_t(-1)) rc = iconv(cd, nullptr, nullptr, &o, &outLeft);  // closing shift sequence
    iconv_close(cd);
    EXPECT_NE(rc, size_t(-1)) << "iconv could not encode the sample into " << to;
    // outLeft is the unused space, so this trims the buffer to the bytes written. A terminator
    // would not do, as UTF-32 output contains NULs.
    out.resize(out.size() - outLeft);
    return out;
}

// The label is what a message would declare, the second name what iconv calls the same encoding.
// They are kept apart because several labels, such as cp932, ms932 and windows-31j, must lead to
// one decoder.
TEST(Charset, DecodesWhatIconvEncodes) {
    struct {
        const char* label;
        const char* iconvName;
        std::string sample;
    } cases[] = {
        {"koi8-r", "KOI8-R", "Съешь же ещё этих мягких французских булок, да выпей чаю."},
        {"shift_jis", "SHIFT_JIS", "日本語のテキスト、カタカナとひらがな。ｶﾀｶﾅ"},
        {"euc-jp", "EUC-JP", "会議の議事録を送ります。よろしくお願いします。"},
        {"iso-2022-jp", "ISO-2022-JP", "Re: 会議の件 (3月) について"},
        {"gbk", "GBK", "简体中文邮件：你好，世界！"},
        {"gb18030", "GB18030", "简体中文 😀 𠀀 ḿ"},
        {"big5", "BIG5", "繁體中文郵件：您好，世界！"},
        {"cp949", "CP949", "한국어 메일입니다. 안녕하세요! 똠방각하"},
        {"windows-1250", "CP1250", "Příliš žluťoučký kůň úpěl ďábelské ódy – „Łódź“"},
        {"iso-8859-15", "ISO-8859-15", "€ Œuvre Šárka Žofie ŸŒœ"},
        {"macintosh", "MACINTOSH", "Café π ∑ ™ ‡ fi ◊ Ÿ"},
        {"utf-7", "UTF-7", "Hi Mom -☺-! A+B 日本語 😀"},
        // Labels outside the table: by the code-page number they name, else through ICU's aliases.
        {"cp932", "CP932", "日本語のテキスト ①②"},
        {"ms932", "CP932", "日本語のテキスト ①②"},
        {"windows-31j", "CP932", "日本語のテキスト ①②"},
        {"cp936", "CP936", "简体中文邮件：你好"},
        {"cp950", "CP950", "繁體中文郵件：您好"},
        {"cp1250", "CP1250", "Příliš žluťoučký kůň"},
        {"cp1251", "CP1251", "Съешь же ещё"},
        {"cp1253", "CP1253", "Ελληνικά κείμενα"},
        {"cp1254", "CP1254", "Türkçe ğüşıöç"},
        {"cp1255", "CP1255", "עברית"},
        {"cp1256", "CP1256", "العربية"},
        {"latin2", "ISO-8859-2", "Zażółć gęślą jaźń"},
        {"iso8859-15", "ISO-8859-15", "€ Œuvre Šárka"},
        {"mac", "MACINTOSH", "Café π ∑ ™"},
        {"x-mac-roman", "MACINTOSH", "Café π ∑ ™"},
        {"iso-8859-14", "ISO-8859-14", "Ŵŷ Ḃḃ Ẁẁ"},
        {"cp850", "CP850", "Café ÇüéâäàåçêëèïîìÄÅ"},
        {"utf-32", "UTF-32", "A 😀"},
        {"l1", "ISO-8859-1", "café crème"},
    };
    for (const auto& c : cases) {
        std::string encoded = iconvEncode(c.sample, c.iconvName);
        // iconvEncode returns an empty string when iconv lacks the encoding; going on would
        // compare nothing.
        ASSERT_FALSE(encoded.empty()) << c.label;
        EXPECT_NE(encoded, c.sample) << c.label;  // the test means something only when bytes differ
        EXPECT_EQ(decodeCharset(encoded, c.label), c.sample) << c.label;
    }
}

// Quotes and surrounding blanks are stripped, case is lowered and aliases are resolved, some to a
// larger set: Latin1 becomes windows-1252 and GB2312 becomes gbk. An unknown label comes back
// merely cleaned up.
TEST(Charset, NormalizesLabels) {
    struct {
        const char* label;
        const char* canonical;
    } cases[] = {
        {" \"UTF-8\"", "utf-8"},
        {"Latin1", "windows-1252"},
        {"X-Unknown", "x-unknown"},
        {"'Shift-JIS'\t", "shift_jis"},
        {"EUC-KR", "cp949"},
        {"GB2312", "gbk"},
        {"iso-8859-8-i", "iso-8859-8"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeCharset(c.label), c.canonical) << c.label;
    EXPECT_EQ(codePageOf("windows-874"), 874u);
    EXPECT_EQ(codePageOf("utf-16be"), 1201u);
    // 0 means no code page is known for the label; the digits of an ISO name must not be taken for
    // one.
    EXPECT_EQ(codePageOf("iso-8859-1"), 0u);
    EXPECT_EQ(codePageOf("iso-8859-14"), 0u);
}

// A lone E9 is no valid UTF-8, so under a missing, unknown or wrong UTF-8 label it is read as a
// single-byte é. A declared single-byte label is obeyed even where the bytes would also be valid
// UTF-8: C3 A9 then gives two characters.
TEST(Charset, FallsBackForMissingUnknownAndLyingLabels) {
    // The rows with NUL bytes give their length, or the view would stop at the first NUL. One
    // literal is split after \xFE because a hex escape would otherwise take the following A as
    // another digit.
    struct {
        std::string_view bytes;
        const char* label;
        std::string_view text;
    } cases[] = {
        {"caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "windows-1252", "caf\xC3\x83\xC2\xA9"},  // the declared label wins
        {"caf\xE9", "utf-8", "caf\xC3\xA9"},
        {"caf\xE9", "", "caf\xC3\xA9"},
        {"caf\xE9", "us-ascii", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"caf\xE9", "x-no-such-charset", "caf\xC3\xA9"},
        {"caf\xE9", "iso-8859-99", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "iso-8859-99", "caf\xC3\xA9"},
        {"caf\xE9", "utf-8,swaplfnl", "caf\xC3\xA9"},  // no converter options through a label
        {std::string_view("A\0B\0", 4), "utf-16le", "AB"},
        {std::string_view("\0A\0B", 4), "utf-16be", "AB"},
        {std::string_view("\xFF\xFE"
                          "A\0",
                          4),
         "UTF-16", "A"},  // a byte-order mark decides the order and is dropped
        {std::string_view("\xFE\xFF\0A", 4), "UTF-16", "A"},
        {std::string_view("\xFE\xFF\0A", 4), "utf-16le", "A"},
        {std::string_view("\xFF\xFE\xFF\xFE", 4), "utf-16", "\xEF\xBB\xBF"},  // a second one is text
        {std::string_view("A\0B", 3), "utf-16le", "A"},
        {"A", "utf-16", ""},
        {std::string_view("\x00\xD8Z\0", 4), "utf-16le", "\xEF\xBF\xBDZ"},  // an unpaired surrogate
        {"\xE1", "koi8-r", "\xD0\x90"},
        {"\x1B$B", "iso-2022-jp", "\x1B$B"},  // nothing decoded: the bytes as they are
        // Nothing invalid comes out under a label whose bytes are taken as they are.
        {"caf\xED\xA0\x80", "utf-8", "caf\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE0\x80\xAF", "", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "x-no-such-charset", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    // The last three rows of invalid bytes are a surrogate (ED A0 80), an overlong "/" (E0 80 AF)
    // and 0x110000, just past the last code point (F4 90 80 80). Each byte becomes one U+FFFD, so
    // three bytes give three and four give four.
    for (const auto& c : cases)
        EXPECT_EQ(decodeCharset(c.bytes, c.label), c.text)
            << c.label << " " << testing::PrintToString(c.bytes);
    // Empty input must stay empty on each path: no label, single-byte, multi-byte, byte-order
    // mark, unknown and stateful.
    for (const char* label : {"", "utf-8", "windows-1252", "koi8-r", "utf-16", "x-unknown", "iso-2022-jp"})
        EXPECT_EQ(decodeCharset("", label), "") << label;
}

TEST(Charset, BadBytesInsideACodePageBecomeReplacementCharacters) {
    // 0x80 alone is no Shift_JIS character, nor is 0x82 without its trail byte.
    std::string sjis = decodeCharset("Z\x80Z", "shift_jis");
    // The bad byte costs one replacement character, and the Z after it survives: decoding resumes
    // at the next byte.
    EXPECT_EQ(sjis, "Z\xEF\xBF\xBDZ");
    EXPECT_EQ(decodeCharset("\x82", "shift_jis"), "\xEF\xBF\xBD");  // cut at the end
}

TEST(Charset, ThreadsDecodeAtTheSameTime) {
    // The last byte, 7B, is "{" in ASCII but here the second half of 本, so a decoder that lost its
    // place would show a brace.
    const std::string sjis = "\x93\xfa\x96\x7b";  // 日本
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Two labels for one encoding alternate, so label lookup and decoding both run
            // concurrently.
            for (int i = 0; i < 500; ++i)
                if (decodeCharset(sjis, i % 2 ? "sjis" : "shift_jis") != "日本") ++wrong;
        });
    for (auto& t : threads) t.join();
    // Threads merely count mismatches; checking after the joins gives one report in place of up to
    // 2000.
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kivo
