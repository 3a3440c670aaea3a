#pragma once
// How deeply a piece of raw HTML nests its elements, as the HTML5 parser builds the tree. The reader shows
// the text of mail nested deeper than 1500 instead of laying it out.

#include <string_view>

namespace kivo {

// The deepest nesting of elements below the document's body (and head), not counting void elements and
// the elements whose end tag may be left out (p, li, td, th, tr, option): two div elements around a
// paragraph nest 2 deep, stray end tags change nothing, a self-closed div still opens.
int htmlDepth(std::string_view html);

// A quick estimate from the text alone that is never far below the parsed depth (it counts every element,
// implied ones included, and follows the parser's rules for end tags that close nothing). The parser needs
// time that grows with the square of the depth, so a text estimated deeper than the reader's limit is not
// parsed at all. The estimate stops counting a little past that limit. Text whose end tags would make the
// parser search a deep stack over and over (hundreds of thousands of stray end tags under a thousand open
// elements) costs it as much: such text is estimated just past the limit too.
int estimateHtmlDepth(std::string_view html);

// The same estimate with the deepest nesting of table elements beside it.
struct HtmlNestingEstimate {
    int depth = 0;
    int tables = 0;
};
HtmlNestingEstimate estimateHtmlNesting(std::string_view html);

// The depth beyond which the reader shows the mail's text.
inline constexpr int kHtmlDepthLimit = 1500;

}  // namespace kivo
