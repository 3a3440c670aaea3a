#pragma once
// Plain text as HTML, in two forms: a whole small document for the reader, which lays out every message
// through its HTML view (white space kept, quoted lines coloured, web links clickable), and the HTML
// alternative sent beside the plain text the user wrote (quotes as nested blockquotes, line breaks as
// "<br>", web links as plain links). Both are single passes over any bytes; nothing is refused.
//
//   std::string page = textToHtmlView(message.text, {"#222", "#777", "#06c", "Inter", 15});
//   std::string alternative = textToHtmlMail(composedText);

#include <string>
#include <string_view>

namespace kivo {

// The reader's look, from the program's own themes: inserted into the document as it is, unescaped.
struct TextViewStyle {
    std::string textColor;   // CSS colour of the body text
    std::string quoteColor;  // CSS colour of lines that begin with '>'
    std::string linkColor;   // CSS colour of links
    std::string fontFamily;  // the reading font's family name, written inside single quotes
    int fontSize = 0;        // CSS pixels
};

// Every CR LF pair and every lone CR becomes one LF.
std::string normalizeLineEnds(std::string_view text);

// '&', '<', '>' and '"' as character references; every other byte (the apostrophe too) unchanged.
std::string escapeHtml(std::string_view text);
// escapeHtml appended to `out`.
void appendEscapedHtml(std::string& out, std::string_view text);

// The escaped text with each web link (from "http://" or "https://", any letter case, to white space, '"',
// '<' or '>', without trailing . , ; : ! ? ) ] or apostrophe) as an "a" element, styled with `style` when
// that is not empty. With `breakLongLinks`, the visible text of a link of 40 bytes or more gets a "<wbr>"
// after each '/', '?', '=', '&' and '#'; the address itself is never broken.
std::string linkify(std::string_view text, std::string_view style, bool breakLongLinks);

// A complete HTML document showing the text in the style's colours and font with white space preserved;
// white space at the end of the text is dropped.
std::string textToHtmlView(std::string_view text, const TextViewStyle& style);

// The HTML alternative of a written text: a styled div and a line feed, each line followed by "<br>\n",
// quoted lines ("> ", "> > ", ">>") inside as many blockquotes as their depth, without their markers.
std::string textToHtmlMail(std::string_view text);

}  // namespace kivo
