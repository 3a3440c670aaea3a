#pragma once
// Charset decoding: every piece of received text, with the label found beside it, becomes UTF-8 here.
// Labels outside the tables below are read by the code-page number they name ("cp936") or through ICU's
// alias table ("latin2", "mac"). Missing, unknown or lying labels fall back to UTF-8 when the bytes are
// UTF-8, else to Windows-1252. UTF-16 text starting with a byte-order mark is read in the mark's order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kivo {

// Lower-case label to canonical label.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kCharsetAliases = {{
    {"utf8", "utf-8"},
    {"us-ascii", "utf-8"},
    {"ascii", "utf-8"},
    {"ansi_x3.4-1968", "utf-8"},
    {"latin1", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"cp-1252", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"ks_c_5601-1987", "cp949"},
    {"ks_c_5601", "cp949"},
    {"euc-kr", "cp949"},
    {"x-gbk", "gbk"},
    {"gb2312", "gbk"},
    {"iso-8859-8-i", "iso-8859-8"},
    {"x-sjis", "shift_jis"},
    {"shift-jis", "shift_jis"},
    {"sjis", "shift_jis"},
    {"unicode-1-1-utf-7", "utf-7"},
}};

// Canonical label to Windows code page number.
inline constexpr std::array<std::pair<std::string_view, uint32_t>, 38> kCodePages = {{
    {"utf-8", 65001},       {"utf-7", 65000},       {"windows-1250", 1250}, {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258}, {"windows-874", 874},
    {"tis-620", 874},       {"iso-8859-2", 28592},  {"iso-8859-3", 28593},  {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},  {"iso-8859-7", 28597},  {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"koi8-r", 20866},
    {"koi8-u", 21866},      {"shift_jis", 932},     {"euc-jp", 20932},      {"iso-2022-jp", 50220},
    {"gbk", 936},           {"gb18030", 54936},     {"big5", 950},          {"cp949", 949},
    {"ibm866", 866},        {"cp866", 866},         {"utf-16", 1200},       {"utf-16le", 1200},
    {"utf-16be", 1201},     {"macintosh", 10000},
}};

// Trimmed of spaces, TABs and quotes, lower-cased, aliases mapped.
std::string normalizeCharset(std::string_view label);
// 0 for a label that is not in kCodePages.
uint32_t codePageOf(std::string_view canonicalLabel);
// Always strictly valid UTF-8 (what is not becomes U+FFFD); never throws.
std::string decodeCharset(std::string_view bytes, std::string_view label);

}  // namespace kivo
