#pragma once
// The MIME reader: the raw bytes of a message (or of one body part) as a tree of parts with their
// headers, their parsed Content-Type and Content-Disposition, their still-encoded bodies and their
// children. Parts are addressed by dotted paths ("" for the root, then 1, 2, 1.2, ...), the only handle
// the rest of the program keeps.
//
// A tree does not copy the message: every part's body is a view into the bytes given to `parseMime`, so a
// message nested forty deep takes no more memory than a flat one. Keep those bytes alive and unchanged
// while the tree is used. Bodies are decoded only when asked (`decodedBody`, `decodedText`).
//
// The reader never rejects input: malformed structure degrades in fixed ways (no blank line: all headers;
// no boundary or one never found: no children; no closing delimiter: the last child runs to the end).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "format/mime_headers.h"
#include "format/mime_params.h"
#include "format/transfer_encoding.h"

namespace kivo {

struct Attachment;
struct MessageContent;

struct MimePart {
    MimeHeaders headers;
    // Main value of Content-Type, lower-case; without one "text/plain" ("message/rfc822" in a digest).
    std::string contentType = "text/plain";
    MimeParams params;        // Content-Type parameters
    std::string disposition;  // main value of Content-Disposition, lower-case; may be empty
    MimeParams dispositionParams;
    // Everything after the header block, still transfer-encoded; a multipart part keeps its whole body
    // (preamble, delimiters and epilogue) besides its children. A view into the parsed bytes.
    std::string_view body;
    std::vector<MimePart> parts;
    std::string path;

    // The first value of the header, or empty; `name` in any letter case.
    const std::string& header(std::string_view name) const;
    // Content-ID without the spaces, tabs and angle brackets around it.
    std::string contentId() const;
    // The bytes after the Content-Transfer-Encoding.
    std::string decodedBody() const;
    // The body as UTF-8 text, from its charset parameter (or UTF-8, else Windows-1252, without one).
    std::string decodedText() const;
    // The attachment's file name as UTF-8: Content-Disposition "filename", else Content-Type "name";
    // empty when the part names none.
    std::string filename() const;
    // The part of this subtree with that path, or null; "" on a root gives the root.
    const MimePart* find(std::string_view wanted) const;

    // Adds this part's bodies and attachments to `content`, and its images with a Content-ID to
    // `cidImages` (message_content.cpp). `card`, the part shown as an invitation's card, is left out where
    // it stands as one of the alternatives.
    void collectContent(MessageContent& content, std::map<std::string, Attachment>& cidImages,
                        const MimePart* card) const;
};

// Parts whose path holds this many dots are never split, so a tree is at most 41 levels deep.
inline constexpr size_t kMimeMaxPathDots = 40;

// Messages whose lines end in a CR alone (as old Mac mailers wrote them): when the first line break of
// `raw` is such a CR, `scratch` receives the bytes with every lone CR read as a LF and is returned; any
// other message is returned as it stands. Parse what this returns.
std::string_view withLineFeeds(std::string_view raw, std::string& scratch);

// `raw` must outlive the tree (see above): a temporary string is refused at compile time.
MimePart parseMime(std::string_view raw, std::string path = {});
MimePart parseMime(std::string&& raw, std::string path = {}) = delete;
inline MimePart parseMime(const char* raw, std::string path = {}) {
    return parseMime(std::string_view(raw), std::move(path));
}

}  // namespace kivo
