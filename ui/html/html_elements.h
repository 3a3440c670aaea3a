#pragma once
// The elements the layout engine builds a document from, as the view makes them: the engine's own, with two
// corrections. Font sizes are bounded before anything is laid out (a hostile size would otherwise reach
// every line height and every length in em), and a line break that starts a line of its own (a blank line,
// as `<br><br>` and `<div><br></div>` make) is one line high, as in a browser, where the engine would give
// it no height at all.

#include <litehtml/litehtml.h>

#include <memory>

namespace kivo {

// The element for a tag, or null for the engine's own choice (none is left to it today).
litehtml::element::ptr makeHtmlElement(const char* tag, const std::shared_ptr<litehtml::document>& doc);

// Marks the line breaks that stand on a line of their own, in one pass over the whole tree.
void markBlankLineBreaks(const litehtml::element::ptr& root);

}  // namespace kivo
