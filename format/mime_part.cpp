#include "format/mime_part.h"

#include <algorithm>
#include <utility>

#include "core/ascii.h"
#include "core/byte_search.h"
#include "core/charset.h"
#include "core/text.h"
#include "format/encoded_words.h"

namespace kivo {

namespace {

const std::string kNoValue;

const std::string& firstValue(const MimeHeaders& headers, std::string_view lowerName) {
    auto it = headers.find(lowerName);
    return it == headers.end() || it->second.empty() ? kNoValue : it->second.front();
}

// The header block and the body: an early blank line (CR LF CR LF or LF LF, whichever comes first) ends
// the block; without one everything is header.
std::pair<std::string_view, std::string_view> splitHead(std::string_view raw) {
    if (raw.starts_with("\r\n")) return {{}, raw.substr(2)};
    if (raw.starts_with("\n")) return {{}, raw.substr(1)};
    size_t lf = raw.find("\n\n");
    // A CR LF CR LF earlier than that LF LF ends within three bytes after where it starts.
    std::string_view early = lf == std::string_view::npos ? raw : raw.substr(0, lf + 3);
    size_t crlf = early.find("\r\n\r\n");
    if (crlf != std::string_view::npos && crlf < lf) return {raw.substr(0, crlf), raw.substr(crlf + 4)};
    if (lf != std::string_view::npos) return {raw.substr(0, lf), raw.substr(lf + 2)};
    return {raw, raw.substr(raw.size())};
}

// The next delimiter line at or after `from`: "--" and the boundary at the start of a line, "--" after it
// when it closes the body, then nothing but white space up to the line's end (RFC 2046). A line that merely
// begins with the delimiter ("--bX" for the boundary "b") is body text, as other readers (and so a mail
// gateway's scanner) take it. Returns where its "--" begins, or npos; `lineDelimiter` is "\n--" + boundary.
size_t findDelimiterLine(std::string_view body, std::string_view lineDelimiter, size_t from, bool& closing) {
    const std::string_view delimiter = lineDelimiter.substr(1);
    size_t at = from == 0 && body.starts_with(delimiter) ? 0 : std::string_view::npos;
    while (true) {
        if (at == std::string_view::npos) {
            size_t lf = findBytes(body, lineDelimiter, from);
            if (lf == std::string_view::npos) return lf;
            at = lf + 1;
        }
        size_t end = at + delimiter.size();
        const bool close = body.substr(end, 2) == "--";
        if (close) end += 2;
        while (end < body.size() && (body[end] == ' ' || body[end] == '\t' || body[end] == '\r')) ++end;
        if (end == body.size() || body[end] == '\n') {
            closing = close;
            return at;
        }
        // No line begins before `end`: the search goes on from there, so each byte is looked at once.
        from = end;
        at = std::string_view::npos;
    }
}

// The texts of the children of a multipart body: what stands between its delimiter lines, each without
// the line break before the next delimiter. The preamble and whatever follows the closing delimiter are
// dropped; a body whose boundary never occurs has no children.
std::vector<std::string_view> splitMultipart(std::string_view body, const std::string& boundary) {
    std::vector<std::string_view> texts;
    const std::string lineDelimiter = "\n--" + boundary;
    bool closing = false;
    size_t at = findDelimiterLine(body, lineDelimiter, 0, closing);
    while (at != std::string_view::npos && !closing) {
        const size_t p = at + lineDelimiter.size() - 1;  // just after the delimiter
        at = findDelimiterLine(body, lineDelimiter, p, closing);
        std::string_view segment = body.substr(p, at == std::string_view::npos ? at : at - 1 - p);
        // The rest of the delimiter line (its padding and line break) is not part of the child.
        size_t lf = segment.find('\n');
        if (lf != std::string_view::npos) {
            std::string_view child = segment.substr(lf + 1);
            if (child.ends_with('\r')) child.remove_suffix(1);
            texts.push_back(child);
        }
    }
    return texts;
}

// One part; `defaultType` is its type when it names none (RFC 2046: message/rfc822 inside a digest).
MimePart parsePart(std::string_view raw, std::string path, std::string_view defaultType) {
    MimePart part;
    part.contentType = defaultType;
    part.path = std::move(path);
    auto [block, body] = splitHead(raw);
    part.body = body;
    part.headers = parseHeaders(block);
    if (const std::string& type = firstValue(part.headers, "content-type"); !type.empty()) {
        std::string main;
        parseParams(type, main, part.params);
        // "text" without a subtype is plain text, as Python's email package reads it.
        if (main == "text") main = "text/plain";
        if (!main.empty()) part.contentType = std::move(main);
    }
    if (const std::string& disposition = firstValue(part.headers, "content-disposition");
        !disposition.empty())
        parseParams(disposition, part.disposition, part.dispositionParams);

    auto boundary = part.params.find("boundary");
    if (!part.contentType.starts_with("multipart/") || boundary == part.params.end() ||
        boundary->second.empty() ||
        size_t(std::count(part.path.begin(), part.path.end(), '.')) >= kMimeMaxPathDots)
        return part;
    std::vector<std::string_view> texts = splitMultipart(part.body, boundary->second);
    const std::string_view childType =
        part.contentType == "multipart/digest" ? "message/rfc822" : "text/plain";
    part.parts.reserve(texts.size());
    for (size_t n = 0; n < texts.size(); ++n) {
        std::string childPath =
            part.path.empty() ? std::to_string(n + 1) : part.path + "." + std::to_string(n + 1);
        part.parts.push_back(parsePart(texts[n], std::move(childPath), childType));
    }
    return part;
}

}  // namespace

MimePart parseMime(std::string_view raw, std::string path) {
    return parsePart(raw, std::move(path), "text/plain");
}

std::string_view withLineFeeds(std::string_view raw, std::string& scratch) {
    size_t lineBreak = raw.find_first_of("\r\n");
    if (lineBreak == std::string_view::npos || raw[lineBreak] != '\r' ||
        (lineBreak + 1 < raw.size() && raw[lineBreak + 1] == '\n'))
        return raw;
    scratch.assign(raw);
    for (size_t i = 0; i < scratch.size(); ++i)
        if (scratch[i] == '\r' && (i + 1 == scratch.size() || scratch[i + 1] != '\n')) scratch[i] = '\n';
    return scratch;
}

const std::string& MimePart::header(std::string_view name) const {
    for (char c : name)
        if (isAsciiUpper(c)) return firstValue(headers, lower(name));
    return firstValue(headers, name);
}

std::string MimePart::contentId() const {
    return trim(header("content-id"), " \t<>");
}

std::string MimePart::decodedBody() const {
    return transferDecode(body, lower(trim(header("content-transfer-encoding"))));
}

std::string MimePart::decodedText() const {
    auto charset = params.find("charset");
    return decodeCharset(decodedBody(), charset == params.end() ? std::string_view() : charset->second);
}

std::string MimePart::filename() const {
    auto named = dispositionParams.find("filename");
    if (named != dispositionParams.end() && !named->second.empty()) return decodeHeader(named->second);
    named = params.find("name");
    return named == params.end() ? std::string() : decodeHeader(named->second);
}

const MimePart* MimePart::find(std::string_view wanted) const {
    if (path == wanted) return this;
    for (const MimePart& child : parts) {
        std::string_view own = child.path;
        if (wanted == own ||
            (wanted.starts_with(own) && wanted.size() > own.size() && wanted[own.size()] == '.'))
            if (const MimePart* hit = child.find(wanted)) return hit;
    }
    return nullptr;
}

}  // namespace kivo
