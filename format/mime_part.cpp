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

// A line (without its line break) that may stand in a header block: a field (it holds a ':'; those without
// a name are skipped later), a fold (it begins with a space or a tab), or a mailbox's "From " line.
bool isHeaderLine(std::string_view line) {
    return line.find(':') != std::string_view::npos || line.starts_with(' ') || line.starts_with('\t') ||
           line.starts_with("From ");
}

// The header block and the body. The first blank line ends the block and belongs to neither; the first line
// that cannot be a header line ends it too and begins the body, as Python's email package reads a header
// block that lacks its blank line. Without either, everything is header.
std::pair<std::string_view, std::string_view> splitHead(std::string_view raw) {
    // The block ends before the line break that ends its last line.
    auto blockBefore = [raw](size_t lineStart) {
        std::string_view block = raw.substr(0, lineStart);
        if (block.ends_with('\n')) block.remove_suffix(1);
        if (block.ends_with('\r')) block.remove_suffix(1);
        return block;
    };
    for (size_t start = 0; start < raw.size();) {
        const size_t lf = raw.find('\n', start);
        std::string_view line = raw.substr(start, lf == std::string_view::npos ? lf : lf - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty())
            return {blockBefore(start), raw.substr(lf == std::string_view::npos ? raw.size() : lf + 1)};
        if (!isHeaderLine(line)) return {blockBefore(start), raw.substr(start)};
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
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
    // An empty boundary delimits nothing: the body is one text, shown as such (as Python's email package
    // reads it), not a multipart whose text nobody sees.
    if (part.contentType.starts_with("multipart/") && boundary != part.params.end() &&
        boundary->second.empty())
        part.contentType = "text/plain";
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
