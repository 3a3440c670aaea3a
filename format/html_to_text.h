#pragma once
// The words of an HTML body without its markup, for quoting an HTML-only message in a reply and for the
// reader's text fallback. One left-to-right scan, no parser: text between tags is copied with its
// character references decoded, block ends become line breaks, list items get a bullet, and what a reader
// does not show is dropped: head, title, style, script and template elements, elements hidden by a
// "hidden" attribute or an inline display:none (with all they hold), and comments. White space is tidied
// at the end (no spaces at line ends, at most one empty line in a row).

#include <string>
#include <string_view>

namespace kivo {

// Any bytes are accepted. Broken markup ends the text where it stands (a '<' without '>', a quoted
// attribute value never closed, an unclosed comment, a style or script element without its end tag, a
// hidden element never closed).
std::string htmlToText(std::string_view html);

}  // namespace kivo
