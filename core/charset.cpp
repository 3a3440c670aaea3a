#include "core/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/cp1252.h"
#include "core/text.h"
#include "core/utf8.h"

namespace kivo {

namespace {

// ICU's own names for the code pages: its bare aliases (such as "windows-936") can resolve to another
// table than Windows uses, so every code page names its converter exactly.
constexpr std::pair<uint32_t, const char*> kIcuConverters[] = {
    {65000, "UTF-7"},
    {65001, "UTF-8"},
    {1250, "ibm-5346_P100-1998"},
    {1251, "ibm-5347_P100-1998"},
    {1252, "ibm-5348_P100-1997"},
    {1253, "ibm-5349_P100-1998"},
    {1254, "ibm-5350_P100-1998"},
    {1255, "ibm-9447_P100-2002"},
    {1256, "ibm-9448_X100-2005"},
    {1257, "ibm-9449_P100-2002"},
    {1258, "ibm-5354_P100-1998"},
    {874, "windows-874-2000"},
    {28592, "ibm-912_P100-1995"},
    {28593, "ibm-913_P100-2000"},
    {28594, "ibm-914_P100-1995"},
    {28595, "ibm-915_P100-1995"},
    {28596, "ibm-1089_P100-1995"},
    {28597, "ibm-9005_X110-2007"},
    {28598, "ibm-5012_P100-1999"},
    {28599, "ibm-920_P100-1995"},
    {28603, "ibm-921_P100-1995"},
    {28605, "ibm-923_P100-1998"},
    {20866, "ibm-878_P100-1996"},
    {21866, "ibm-1168_P100-2002"},
    {932, "ibm-943_P15A-2003"},
    {20932, "euc-jp-2007"},
    // Every ISO-2022-JP variant's escapes (half-width katakana, JIS X 0212) decode, as on Windows.
    {50220, "ISO_2022,locale=ja,version=4"},
    {936, "windows-936-2000"},
    {54936, "gb18030"},
    {950, "windows-950-2000"},
    {949, "windows-949-2000"},
    {866, "ibm-866_P100-1995"},
    {10000, "macos-0_2-10.2"},
};

// Every undecodable sequence becomes U+FFFD, also in the single-byte tables whose own substitute is the
// SUB control.
void substituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                    UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close and clone need nothing
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's name of a code page's converter; null for one that is not in kIcuConverters.
const char* icuConverterOf(uint32_t codePage) {
    for (const auto& [cp, icuName] : kIcuConverters)
        if (cp == codePage) return icuName;
    return nullptr;
}

// Opening a converter costs more than converting a header: each thread keeps the ones it has used (at
// most one per converter that ICU has, so the cache is bounded).
UConverter* converterNamed(const char* name) {
    thread_local std::unordered_map<std::string, ConverterPtr> cache;
    auto found = cache.find(name);
    if (found != cache.end()) {
        ucnv_reset(found->second.get());
        return found->second.get();
    }
    UErrorCode err = U_ZERO_ERROR;  // an ambiguous-alias warning is success
    ConverterPtr conv(ucnv_open(name, &err));
    if (U_FAILURE(err) || !conv) return nullptr;
    ucnv_setToUCallBack(conv.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return nullptr;
    return cache.emplace(name, std::move(conv)).first->second.get();
}

// The bytes as UTF-16 through the converter; false when it fails or gives nothing.
bool toUtf16(std::string_view bytes, const char* converter, std::vector<UChar>& units) {
    UConverter* conv = converterNamed(converter);
    if (!conv) return false;
    units.resize(bytes.size() + 16);
    const char* source = bytes.data();
    const char* sourceLimit = bytes.data() + bytes.size();
    size_t written = 0;
    for (;;) {
        UChar* target = units.data() + written;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &target, units.data() + units.size(), &source, sourceLimit, nullptr, true, &err);
        written = size_t(target - units.data());
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            units.resize(units.size() * 2);
            continue;
        }
        if (U_FAILURE(err)) return false;
        break;
    }
    units.resize(written);
    return written > 0;
}

// A leading byte-order mark decides the order and is dropped; without one the label's order holds.
void utf16FromBytes(std::string_view bytes, bool bigEndian, std::vector<UChar>& units) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) + uint8_t(bytes[1]) == 0xFF + 0xFE &&
        (uint8_t(bytes[0]) == 0xFF || uint8_t(bytes[0]) == 0xFE)) {
        bigEndian = uint8_t(bytes[0]) == 0xFE;
        bytes.remove_prefix(2);
    }
    units.resize(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        UChar hi = uint8_t(bytes[2 * i + (bigEndian ? 0 : 1)]);
        UChar lo = uint8_t(bytes[2 * i + (bigEndian ? 1 : 0)]);
        units[i] = UChar(hi << 8 | lo);
    }
}

// Unpaired surrogates become U+FFFD.
bool utf16ToUtf8(const std::vector<UChar>& units, std::string& out) {
    if (units.empty()) return true;
    out.resize(units.size() * 3);
    int32_t length = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, units.data(), int32_t(units.size()), 0xFFFD,
                       nullptr, &err);
    if (U_FAILURE(err)) return false;
    out.resize(size_t(length));
    return true;
}

std::string fallback(std::string_view bytes) {
    return isUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

// How a label's text is read: by one of the rules of the code-page table, or by another of ICU's
// converters.
struct Reading {
    uint32_t codePage = 0;            // 0: not a code page of the table
    const char* converter = nullptr;  // ICU's converter name
};

// "cp936", "ms950", "windows-949", "x-cp1250": a label that names a code page of the table by its number.
uint32_t codePageByNumber(std::string_view label) {
    for (std::string_view prefix : {"x-cp", "cp-", "cp", "ms", "windows-"}) {
        if (label.substr(0, prefix.size()) != prefix) continue;
        uint64_t number = 0;
        if (!parseUint(label.substr(prefix.size()), number)) return 0;
        for (const auto& entry : kCodePages)
            if (entry.second == number) return entry.second;
        return 0;
    }
    return 0;
}

// A label outside the tables through ICU's own alias table. Only the converter's canonical name comes back
// from ICU, never the label itself, so no converter option can be given through a label.
Reading readingByIcuAlias(const std::string& label) {
    if (label.size() > 64 || label.find_first_of(",=") != std::string::npos) return {};
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getAlias(label.c_str(), 0, &err);
    if (U_FAILURE(err) || !name) return {};
    std::string_view n = name;
    // The families that the program reads by rules of its own.
    if (n == "UTF-8" || n == "US-ASCII") return {65001, nullptr};
    if (n == "ISO-8859-1" || n == icuConverterOf(1252)) return {1252, nullptr};
    if (n == "UTF-16" || n == "UTF-16LE") return {1200, nullptr};
    if (n == "UTF-16BE") return {1201, nullptr};
    for (const auto& [cp, icuName] : kIcuConverters)
        if (n == icuName) return {cp, icuName};
    return {0, name};
}

Reading readingOf(const std::string& canonical) {
    uint32_t codePage = codePageOf(canonical);
    if (codePage == 0) codePage = codePageByNumber(canonical);
    if (codePage != 0) return {codePage, icuConverterOf(codePage)};
    return readingByIcuAlias(canonical);
}

std::string decode(std::string_view bytes, const std::string& canonical) {
    if (canonical == "windows-1252") return cp1252ToUtf8(bytes);
    if (canonical.empty() || canonical == "utf-8") return fallback(bytes);
    Reading reading = readingOf(canonical);
    // Labels that resolve to the two families read by rule: the declaration is trusted for Windows-1252,
    // UTF-8 falls back when the bytes are not UTF-8.
    if (reading.codePage == 1252) return cp1252ToUtf8(bytes);
    if (reading.codePage == 65001) return fallback(bytes);
    if (reading.codePage == 0 && !reading.converter) return fallback(bytes);
    if (bytes.empty()) return {};
    // Text of several MiB converts in one go; ICU's lengths are 32-bit.
    if (bytes.size() > size_t(INT32_MAX) / 4) return fallback(bytes);

    std::vector<UChar> units;
    if (reading.codePage == 1200 || reading.codePage == 1201) {
        utf16FromBytes(bytes, reading.codePage == 1201, units);
    } else if (!reading.converter || !toUtf16(bytes, reading.converter, units)) {
        return fallback(bytes);
    }
    std::string out;
    if (!utf16ToUtf8(units, out) || !isUtf8(out)) return fallback(bytes);
    return out;
}

}  // namespace

std::string normalizeCharset(std::string_view label) {
    std::string key = lower(trim(label, " \t\"'"));
    for (const auto& [alias, canonical] : kCharsetAliases)
        if (alias == key) return std::string(canonical);
    return key;
}

uint32_t codePageOf(std::string_view canonicalLabel) {
    for (const auto& [label, codePage] : kCodePages)
        if (label == canonicalLabel) return codePage;
    return 0;
}

std::string decodeCharset(std::string_view bytes, std::string_view label) {
    // Nothing invalid leaves here, whatever a label claimed or a converter made.
    return validUtf8(decode(bytes, normalizeCharset(label)));
}

}  // namespace kivo
