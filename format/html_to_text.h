#pragma once
// The words of an HTML body without its markup, for quoting an HTML-only message in a reply and for the
// reader's text fallback. One left-to-right scan, no parser: text between tags is copied with its
// character references decoded, block ends become line breaks, list items get a bullet, and head, title,
// style and script elements and comments are dropped. White space is tidied at the end (no spaces at line
// ends, at most one empty line in a row).

#include <string>
#include <string_view>

namespace kivo {

// Any bytes are accepted. Broken markup ends the text where it stands (a '<' without '>', an unclosed
// comment, a style or script element without its end tag).
std::string htmlToText(std::string_view html);

}  // namespace kivo
