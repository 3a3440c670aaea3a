#include "format/encoded_words.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/charset.h"
#include "core/cp1252.h"
#include "core/quoted_printable.h"
#include "core/text.h"
#include "core/utf8.h"

namespace kivo {

namespace {

std::string unfold(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r') continue;
        if (c == '\n') {
            out.push_back(' ');
            while (i + 1 < value.size() && (value[i + 1] == ' ' || value[i + 1] == '\t')) ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool onlySpaceAndTab(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The decoded bytes of adjacent encoded words in one charset and encoding, converted together when the run
// ends: a character that a mailer split across two words comes out whole.
class WordRun {
public:
    bool continues(std::string_view charset, char encoding) const {
        return open_ && encoding_ == encoding && iequals(charset_, charset);
    }
    void start(std::string_view charset, char encoding) {
        open_ = true;
        charset_.assign(charset);
        encoding_ = encoding;
        bytes_.clear();
    }
    void add(std::string_view encoded) {
        bytes_ += encoding_ == 'B' ? base64Decode(encoded) : qpDecode(encoded, true);
    }
    void flushTo(std::string& out) {
        if (!open_) return;
        out += decodeCharset(bytes_, charset_);
        open_ = false;
    }

private:
    bool open_ = false;
    std::string charset_;
    char encoding_ = 0;
    std::string bytes_;
};

std::string decodeWords(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t off = 0;
    bool afterWord = false;
    WordRun run;
    const size_t npos = std::string::npos;
    // The first "?=" at or after a position. The scan asks from ever later positions, so the last answer
    // stands until the position passes it: a value full of words that never close is still read in one pass.
    size_t closeAt = 0;
    auto closeFrom = [&](size_t pos) {
        if (closeAt != npos && closeAt < pos) closeAt = text.find("?=", pos);
        return closeAt;
    };
    while (off < text.size()) {
        size_t start = text.find("=?", off);
        if (start == npos) {
            run.flushTo(out);
            out.append(text, off, npos);
            break;
        }
        size_t charsetEnd = text.find('?', start + 2);
        size_t encodingEnd = charsetEnd == npos ? npos : text.find('?', charsetEnd + 1);
        size_t textEnd = encodingEnd == npos ? npos : closeFrom(encodingEnd + 1);
        if (textEnd == npos || encodingEnd != charsetEnd + 2) {
            run.flushTo(out);
            out.append(text, off, start + 2 - off);
            afterWord = false;
            off = start + 2;
            continue;
        }
        std::string_view between(text.data() + off, start - off);
        // White space between two adjacent encoded words is not part of the text (RFC 2047).
        bool adjacent = afterWord && onlySpaceAndTab(between);
        if (!adjacent) {
            run.flushTo(out);
            out.append(between);
        }

        std::string_view charset(text.data() + start + 2, charsetEnd - start - 2);
        charset = charset.substr(0, charset.find('*'));  // an RFC 2231 language suffix
        char encoding = asciiUpper(text[charsetEnd + 1]);
        if (!adjacent || !run.continues(charset, encoding)) {
            run.flushTo(out);
            run.start(charset, encoding);
        }
        run.add(std::string_view(text.data() + encodingEnd + 1, textEnd - encodingEnd - 1));

        afterWord = true;
        off = textEnd + 2;
    }
    run.flushTo(out);
    return out;
}

}  // namespace

std::string decodeHeader(std::string_view value) {
    if (value.empty()) return {};
    std::string text = unfold(value);
    // Raw 8-bit headers from senders that do not encode them.
    if (!isUtf8(text)) text = cp1252ToUtf8(text);
    if (text.find("=?") != std::string::npos) text = decodeWords(text);
    if (!isUtf8(text)) text = cp1252ToUtf8(text);
    // Nothing invalid leaves here: not even what passed the lenient check above.
    return trim(validUtf8(std::move(text)), kWhitespace);
}

}  // namespace kivo
