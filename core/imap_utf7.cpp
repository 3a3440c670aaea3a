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
bool isControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void appendVisible(std::string& out, char c) {
    if (isControl(uint8_t(c)) && uint8_t(c) < 0x80)
        appendUtf8(out, 0xFFFD);
    else
        out.push_back(c);
}

// Appends the UTF-8 of big-endian UTF-16 bytes; lone surrogates keep their three-byte form.
void appendUtf16Be(std::string& out, const std::string& bytes) {
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) { return uint32_t(uint8_t(bytes[2 * i])) << 8 | uint8_t(bytes[2 * i + 1]); };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, isControl(u) ? 0xFFFD : u);
    }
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
        if (dash == std::string_view::npos) {
            for (char rest : name.substr(i)) appendVisible(out, rest);
            break;
        }
        if (dash == i + 1) {
            out.push_back('&');
        } else {
            // Back to plain base64; "/" and "=" are no modified base64 and are skipped like any stray byte.
            std::string base64;
            for (char b : name.substr(i + 1, dash - i - 1)) {
                if (b == ',')
                    base64.push_back('/');
                else if (b != '/' && b != '=')
                    base64.push_back(b);
            }
            std::string bytes = base64Decode(base64);
            if (bytes.size() >= 2) appendUtf16Be(out, bytes);
        }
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
