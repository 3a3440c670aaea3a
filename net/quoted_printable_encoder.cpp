#include "net/quoted_printable_encoder.h"

namespace kivo {

namespace {

constexpr size_t kSoftBreakAt = 75;  // characters before a soft break's "=", which makes the 76th
constexpr char kHexDigits[] = "0123456789ABCDEF";

class QpWriter {
public:
    explicit QpWriter(size_t sizeHint) { out_.reserve(sizeHint + sizeHint / 8 + 16); }

    void literal(char c) {
        room(1);
        out_ += c;
        ++column_;
    }

    void escape(unsigned char b) {
        room(3);
        out_ += '=';
        out_ += kHexDigits[b >> 4];
        out_ += kHexDigits[b & 0x0f];
        column_ += 3;
    }

    // A hard line break.
    void lineBreak() {
        escapeTrailingSpace();
        out_ += "\r\n";
        column_ = 0;
    }

    // The end of the text ends a line as well: the message writer follows it with a line break.
    std::string take() {
        escapeTrailingSpace();
        return std::move(out_);
    }

private:
    // White space at the end of a line is stripped by transports and ignored by readers, so the last
    // byte before a line's end becomes an escape when it is a space or TAB.
    void escapeTrailingSpace() {
        if (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t')) {
            auto b = static_cast<unsigned char>(out_.back());
            out_.pop_back();
            --column_;
            escape(b);
        }
    }

    void room(size_t width) {
        if (column_ + width > kSoftBreakAt) {
            out_ += "=\r\n";
            column_ = 0;
        }
    }

    std::string out_;
    size_t column_ = 0;
};

}  // namespace

std::string encodeQuotedPrintable(std::string_view text) {
    QpWriter out(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;  // CRLF, lone CR and lone LF alike
            out.lineBreak();
        } else if ((c >= '!' && c <= '~' && c != '=') || c == ' ' || c == '\t') {
            out.literal(c);
        } else {
            out.escape(static_cast<unsigned char>(c));
        }
    }
    return out.take();
}

}  // namespace kivo
