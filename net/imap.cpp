// The command engine: tags, sending pieces with their literals, collecting untagged responses and the
// tagged completion, reading responses under size caps, and following the selected folder's count.
#include "net/imap.h"

#include <cstdio>

#include "core/ascii.h"
#include "core/error.h"
#include "core/text.h"

namespace kivo {

namespace {

std::string_view withoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool Imap::isTagged(std::string_view response, std::string_view tag) {
    return response.size() > tag.size() && response.starts_with(tag) && response[tag.size()] == ' ';
}

std::string Imap::nextTag() {
    char tag[16];
    std::snprintf(tag, sizeof tag, "A%04d", ++tagNo);
    return tag;
}

ImapReply Imap::command(const std::string& text, bool check) {
    return command({ImapArg{text, false}}, check);
}

ImapReply Imap::command(const std::vector<ImapArg>& pieces, bool check) {
    ImapReply reply;
    exchange(pieces, check, reply, [&reply](std::string&& line) { reply.lines.push_back(std::move(line)); });
    return reply;
}

void Imap::exchange(const std::vector<ImapArg>& pieces, bool check, ImapReply& reply, const LineSink& sink) {
    const std::string tag = nextTag();
    const bool literalPlus = hasCap("LITERAL+");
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
        if (literalPlus) {
            out += "+}\r\n";
            out += piece.text;
            continue;
        }
        out += "}\r\n";
        conn->sendAll(out);
        out.clear();
        for (;;) {
            std::string response = readResponse();
            if (response.starts_with('+')) break;
            if (isTagged(response, tag)) {
                throw ImapError("Server rejected literal: " +
                                trim(std::string_view(response).substr(tag.size() + 1)));
            }
            sink(std::move(response));
        }
        out = piece.text;
    }
    out += "\r\n";
    conn->sendAll(out);
    out = std::string();

    for (;;) {
        std::string response = readResponse();
        if (isTagged(response, tag)) {
            std::string_view rest = std::string_view(response).substr(tag.size() + 1);
            const size_t space = rest.find(' ');
            reply.status = upper(trim(rest.substr(0, space)));
            if (space != std::string_view::npos) reply.text = trim(rest.substr(space + 1));
            break;
        }
        if (response.starts_with('+')) {
            // A continuation nobody asked for (the XOAUTH2 error challenge): an empty answer ends it.
            conn->sendAll("\r\n");
            continue;
        }
        trackExists(response);
        sink(std::move(response));
    }

    if (check && reply.status != "OK") {
        std::string verb = "command";
        if (!pieces.empty()) verb = pieces[0].text.substr(0, pieces[0].text.find(' '));
        throw ImapError("IMAP " + verb + " failed: " + reply.text);
    }
}

std::string Imap::readResponse() {
    std::string response = conn->readLine();
    for (;;) {
        std::string_view line = withoutLineEnd(response);
        if (line.empty() || line.back() != '}') return response;
        const size_t open = line.rfind('{');
        if (open == std::string_view::npos) return response;
        std::string_view digits = line.substr(open + 1, line.size() - open - 2);
        if (!digits.empty() && digits.back() == '+') digits.remove_suffix(1);  // a non-synchronising literal
        uint64_t length = 0;
        if (!parseUint(digits, length)) return response;
        if (length > kMaxLiteral || response.size() + length > kMaxResponse) {
            throw ImapError("Server sent an oversized response");
        }
        response += conn->readN(static_cast<size_t>(length));
        response += conn->readLine();
    }
}

std::string Imap::readLine() {
    std::string line = readResponse();
    trackExists(line);
    return line;
}

void Imap::trackExists(std::string_view line) {
    if (selected.empty() || line.size() <= 3 || line[0] != '*') return;
    const size_t space = line.find(' ', 2);
    if (space == std::string_view::npos) return;
    uint64_t n = 0;
    if (!parseUint(line.substr(2, space - 2), n)) return;
    std::string_view what = line.substr(space + 1);
    if (istartsWith(what, "EXISTS")) {
        exists = n;
    } else if (istartsWith(what, "EXPUNGE") && exists != 0) {
        --exists;
    }
}

bool Imap::hasCap(std::string_view name) const {
    const std::string wanted = upper(name);
    for (const std::string& cap : caps) {
        if (cap == wanted) return true;
    }
    return false;
}

void responseCodeNumber(std::string_view line, std::string_view code, uint64_t& out) {
    const size_t at = ifind(line, code);
    if (at == std::string_view::npos) return;
    const size_t start = at + code.size();
    size_t end = start;
    while (end < line.size() && isAsciiDigit(line[end])) ++end;
    if (end == start) return;
    parseUint(line.substr(start, end - start), out);
}

}  // namespace kivo
