/*
 * One scan picks the form: the first byte quoting cannot carry returns the text unescaped as a
 * literal; otherwise the escape count sizes the quoted copy. Empty text gives "".
 */
#include "net/imap_quote.h"

namespace kivo {

ImapArg imapString(std::string_view text) {
    size_t escapes = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == 0 || byte >= 0x80) return {std::string(text), true};
        if (c == '"' || c == '\\') ++escapes;
    }
    ImapArg arg;
    arg.text.reserve(text.size() + escapes + 2);
    arg.text += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') arg.text += '\\';
        arg.text += c;
    }
    arg.text += '"';
    return arg;
}

}  // namespace kivo
