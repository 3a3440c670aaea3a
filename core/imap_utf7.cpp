#include "core/imap_utf7.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/base64.h"
#include "core/utf8.h"

namespace kivo {

namespace {

// A name is shown and written into paths and logs: control characters (C0, DEL and, decoded, C1) never
// reach it, whether sent as bytes or encoded; each stands as U+FFFD.
void appendVisible(std::string& out, char c) {
    if (isControlChar(uint8_t(c)) && uint8_t(c) < 0x80)
        appendUtf8(out, 0xFFFD);
    else
        out.push_back(c);
}

int modifiedBase64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == ',') return 63;
    return -1;
}

// Appends the UTF-8 of one run between "&" and "-" and says whether it was a valid encoding: modified base64
// of UTF-16 with whole surrogate pairs, no printable ASCII (which always stands for itself, so an encoded
// "INBOX" could pass for the real one), and only zero bits, fewer than six, after the last unit.
bool appendEncodedName(std::string& out, std::string_view run) {
    if (run.empty()) return false;
    uint32_t bits = 0;
    int count = 0;
    uint32_t high = 0;  // a high surrogate waiting for its low one
    for (char c : run) {
        const int value = modifiedBase64Value(c);
        if (value < 0) return false;
        bits = bits << 6 | uint32_t(value);
        count += 6;
        if (count < 16) continue;
        count -= 16;
        const uint32_t unit = bits >> count;
        bits &= (1u << count) - 1;
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF, isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high != 0) {
            if (!isLow) return false;
            appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
        } else if (isHigh) {
            high = unit;
        } else if (isLow || (unit >= 0x20 && unit <= 0x7E)) {
            return false;
        } else {
            appendUtf8(out, isControlChar(unit) ? 0xFFFD : unit);
        }
    }
    return high == 0 && count < 6 && bits == 0;
}

// Writes one run of code points as "&", modified base64 of its UTF-16BE, "-". Modified base64 is base64
// with "," for "/" and without padding.
void appendEncodedRun(std::string& out, const std::vector<uint32_t>& run) {
    std::string bytes;
    auto unit = [&](uint32_t u) {
        bytes.push_back(char(u >> 8));
        bytes.push_back(char(u & 0xFF));
    };
    for (uint32_t cp : run) {
        if (cp > 0xFFFF) {
            unit(0xD7C0 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    std::string text = base64Encode(bytes);
    text.erase(text.find_last_not_of('=') + 1);
    std::replace(text.begin(), text.end(), '/', ',');
    out.push_back('&');
    out += text;
    out.push_back('-');
}

}  // namespace

std::string decodeImapUtf7(std::string_view name) {
    // A name that is no valid encoding is shown as the server wrote it, so that it never looks like
    // another folder's name.
    auto raw = [name] {
        std::string out;
        out.reserve(name.size());
        for (char c : name) appendVisible(out, c);
        return out;
    };
    std::string out;
    out.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        char c = name[i];
        if (c != '&') {
            appendVisible(out, c);
            ++i;
            continue;
        }
        size_t dash = name.find('-', i + 1);
        if (dash == std::string_view::npos) return raw();
        if (dash == i + 1)
            out.push_back('&');
        else if (!appendEncodedName(out, name.substr(i + 1, dash - i - 1)))
            return raw();
        i = dash + 1;
    }
    return out;
}

std::string encodeImapUtf7(std::string_view name) {
    // Code points first, read leniently: continuation bytes are not checked.
    std::vector<uint32_t> cps;
    cps.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        uint8_t lead = uint8_t(name[i]);
        size_t more;
        uint32_t cp;
        if (lead < 0x80) {
            more = 0, cp = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            more = 1, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            more = 3, cp = lead & 0x07;
        } else {
            cps.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (name.size() - i - 1 < more) {
            cps.push_back(0xFFFD);
            break;
        }
        for (size_t k = 1; k <= more; ++k) cp = (cp << 6) | (uint8_t(name[i + k]) & 0x3F);
        cps.push_back(cp);
        i += more + 1;
    }

    std::string out;
    out.reserve(name.size() + 8);
    std::vector<uint32_t> run;
    for (uint32_t cp : cps) {
        if (cp >= 0x20 && cp <= 0x7E) {
            if (!run.empty()) {
                appendEncodedRun(out, run);
                run.clear();
            }
            if (cp == '&')
                out += "&-";
            else
                out.push_back(char(cp));
        } else {
            run.push_back(cp);
        }
    }
    if (!run.empty()) appendEncodedRun(out, run);
    return out;
}

}  // namespace kivo
