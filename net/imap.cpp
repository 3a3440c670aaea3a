// The command engine: tags, sending pieces with their literals, collecting untagged responses and the
// tagged completion, reading responses under size caps, and following the selected folder's count.
#include "net/imap.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "core/ascii.h"
#include "core/error.h"
#include "core/text.h"

namespace kivo {

namespace {

std::string_view withoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Tagged completions, continuation requests and the untagged status responses end in human-readable
// text, which may itself end in something like "{5}".
bool isStatusResponse(std::string_view line) {
    // Lines without "* " are tagged completions or continuation requests.
    if (!line.starts_with("* ")) return true;
    std::string_view word = withoutLineEnd(line.substr(2));
    // "* OK see {5}" gives "OK", a status; "* 12 FETCH ..." gives "12", so its end may announce a
    // literal.
    word = word.substr(0, word.find(' '));
    for (std::string_view status : {"OK", "NO", "BAD", "BYE", "PREAUTH"}) {
        if (iequals(word, status)) return true;
    }
    return false;
}

// The length of the literal announced at the very end of `line` ("{N}" or "{N+}" before the line end).
// Only the digits before the closing brace are looked at.
bool announcedLiteral(std::string_view line, uint64_t& length) {
    // Works backwards from the end: in "* 1 FETCH (BODY[] {42}" the brace is found first, then the
    // digits 42, then the opening brace that confirms them.
    line = withoutLineEnd(line);
    if (line.empty() || line.back() != '}') return false;
    size_t end = line.size() - 1;
    if (end > 0 && line[end - 1] == '+') --end;  // a non-synchronising literal
    size_t start = end;
    while (start > 0 && isAsciiDigit(line[start - 1])) --start;
    // start is 0 when the digits reach back to the beginning, as in "5}"; testing that first keeps
    // the index valid.
    if (start == 0 || line[start - 1] != '{') return false;
    return parseUint(line.substr(start, end - start), length);
}

}  // namespace

bool Imap::isTagged(std::string_view response, std::string_view tag) {
    // The space matters once tags differ in length: "A1000" is also the beginning of "A10000 OK".
    return response.size() > tag.size() && response.starts_with(tag) && response[tag.size()] == ' ';
}

std::string Imap::nextTag() {
    char tag[16];
    // Padded to four digits but free to grow: the largest int32_t gives "A2147483647", 11
    // characters, which fits the buffer.
    std::snprintf(tag, sizeof tag, "A%04d", ++tagNo);
    return tag;
}

ImapReply Imap::command(const std::string& text, bool check) {
    return command({ImapArg{text, false}}, check);
}

ImapReply Imap::command(const std::vector<ImapArg>& pieces, bool check) {
    ImapReply reply;
    exchange(pieces, check, reply, keepIn(reply.lines));
    return reply;
}

ImapReply Imap::command(const std::string& text, bool check, const LineSink& onLine) {
    return command({ImapArg{text, false}}, check, onLine);
}

ImapReply Imap::command(const std::vector<ImapArg>& pieces, bool check, const LineSink& onLine) {
    ImapReply reply;
    exchange(pieces, check, reply, onLine);
    return reply;
}

// The running total lives in the sink, so each command starts with a fresh budget. The sink holds
// a reference to `lines`, which must outlive it.
Imap::LineSink Imap::keepIn(std::vector<std::string>& lines) {
    return [&lines, kept = uint64_t(0)](std::string&& line) mutable {
        kept += line.size();
        if (kept > kMaxResponse) throw ImapError("Server sent an oversized response");
        lines.push_back(std::move(line));
    };
}

// Gathers the command in `out` and sends early only where a literal needs the server's go-ahead,
// then reads until the line bearing this command's tag.
void Imap::exchange(const std::vector<ImapArg>& pieces, bool check, ImapReply& reply, const LineSink& sink) {
    const std::string tag = nextTag();
    const bool literalPlus = hasCap("LITERAL+");
    // The 3 covers the space after the tag and the final CRLF; 16 per literal allows for its
    // braces, digits and line end.
    size_t size = tag.size() + 3;
    for (const ImapArg& piece : pieces) size += piece.text.size() + (piece.literal ? 16 : 0);
    std::string out;
    out.reserve(size);
    out += tag;
    out += ' ';
    for (const ImapArg& piece : pieces) {
        if (!piece.literal) {
            out += piece.text;
            continue;
        }
        out += '{';
        out += std::to_string(piece.text.size());
        // With LITERAL+ the bytes may follow at once, as in "{5+}" CRLF "hello", which saves a
        // round trip per literal.
        if (literalPlus) {
            out += "+}\r\n";
            out += piece.text;
            continue;
        }
        out += "}\r\n";
        conn->sendAll(out);
        out.clear();
        // Without LITERAL+ the literal must wait for a "+" line. Untagged responses may arrive
        // first and go to the sink; a tagged line here means the command is already over, so it
        // raises an error whatever `check` says.
        for (;;) {
            std::string response = readResponse();
            if (response.starts_with('+')) break;
            if (isTagged(response, tag)) {
                throw ImapError("Server rejected literal: " +
                                trim(std::string_view(response).substr(tag.size() + 1)));
            }
            sink(std::move(response));
        }
        // The literal opens the next batch, so the pieces after it travel in the same send.
        out = piece.text;
    }
    out += "\r\n";
    conn->sendAll(out);
    // Assigning a new string, unlike clear(), lets go of the buffer, so a large literal does not
    // stay in memory while the answer is read.
    out = std::string();

    for (;;) {
        std::string response = readResponse();
        if (isTagged(response, tag)) {
            std::string_view rest = std::string_view(response).substr(tag.size() + 1);
            const size_t space = rest.find(' ');
            // For a bare "A0001 OK" there is no space, so substr takes the whole rest as status
            // and the text stays empty.
            reply.status = upper(trim(rest.substr(0, space)));
            if (space != std::string_view::npos) reply.text = trim(rest.substr(space + 1));
            break;
        }
        if (response.starts_with('+')) {
            // A continuation nobody asked for (the XOAUTH2 error challenge): an empty answer ends it.
            conn->sendAll("\r\n");
            continue;
        }
        // Has to precede the sink, which is handed the string by move and may leave it empty.
        trackExists(response);
        sink(std::move(response));
    }

    if (check && reply.status != "OK") {
        std::string verb = "command";
        // Only the first word enters the message, so a piece such as "LOGIN name secret"
        // contributes just "LOGIN".
        if (!pieces.empty()) verb = pieces[0].text.substr(0, pieces[0].text.find(' '));
        throw ImapError("IMAP " + verb + " failed: " + reply.text);
    }
}

std::string Imap::readResponse() {
    std::string response = conn->readLine();
    if (isStatusResponse(response)) return response;
    size_t lastLine = 0;  // where the line read last begins: only its end can announce a literal
    for (;;) {
        uint64_t length = 0;
        // Looking at the last line alone matters when a literal itself ends in "{9}" and only a
        // line end follows: searched as a whole, the response would seem to announce nine more
        // bytes.
        if (!announcedLiteral(std::string_view(response).substr(lastLine), length)) return response;
        // Checked before the literal is read. The first test bounds length, so the sum in the
        // second cannot overflow.
        if (length > kMaxLiteral || response.size() + length > kMaxResponse) {
            throw ImapError("Server sent an oversized response");
        }
        response += conn->readN(static_cast<size_t>(length));
        lastLine = response.size();
        // The response goes on after the literal, often with just ")", but this line may announce
        // another literal, hence the loop.
        response += conn->readLine();
    }
}

std::string Imap::readLine() {
    std::string line = readResponse();
    trackExists(line);
    return line;
}

void Imap::trackExists(std::string_view line) {
    // Requiring more than 3 characters keeps the search from index 2 and the lengths below valid.
    if (selected.empty() || line.size() <= 3 || line[0] != '*') return;
    const size_t space = line.find(' ', 2);
    if (space == std::string_view::npos) return;
    uint64_t n = 0;
    // "* 23 EXISTS" yields 23, while "* FLAGS (...)" has no number there and is ignored. A number
    // out of range raises ImapError.
    if (!readImapNumber(line.substr(2, space - 2), n)) return;
    std::string_view what = line.substr(space + 1);
    if (istartsWith(what, "EXISTS")) {
        exists = n;
    } else if (istartsWith(what, "EXPUNGE") && exists != 0) {
        // The number before EXPUNGE is the removed message's position, not a count, so the total
        // drops by one. The test for 0 keeps the unsigned value from wrapping.
        --exists;
    }
}

bool Imap::hasCap(std::string_view name) const {
    // `caps` is already upper-case, so only the wanted name needs converting.
    const std::string wanted = upper(name);
    for (const std::string& cap : caps) {
        if (cap == wanted) return true;
    }
    return false;
}

bool readImapNumber(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isAsciiDigit(c)) return false;
    }
    uint64_t value = 0;
    // Past ten digits (leading zeros aside) no number fits, whatever parseUint would make of it.
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    // "00042" counts as two digits and "0000" as none. Ten digits can still reach 9999999999, so
    // the comparison with kImapMaxNumber is needed too.
    if (text.size() - first > 10 || !parseUint(text, value) || value > kImapMaxNumber)
        throw ImapError("Server sent a number out of range");
    out = value;
    return true;
}

void responseCodeNumber(std::string_view line, std::string_view code, uint64_t& out) {
    const size_t at = ifind(line, code);
    if (at == std::string_view::npos) return;
    const size_t start = at + code.size();
    size_t end = start;
    while (end < line.size() && isAsciiDigit(line[end])) ++end;
    if (end == start) return;
    // The result can be ignored: the text is one or more digits, so the call either sets `out` or
    // throws. For "[UIDNEXT 4392]" it reads "4392".
    readImapNumber(line.substr(start, end - start), out);
}

}  // namespace kivo
