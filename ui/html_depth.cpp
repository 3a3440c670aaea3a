/*
 * Measures how deeply the elements of an HTML text nest, in two stages. A forward scan over the
 * raw text first feeds tags and text to a small model of the parser's open elements, whose largest
 * stack size is the estimate. An estimate above the limit is returned as it stands, so such a text
 * never reaches the real parser. Otherwise the text is parsed and the tree walked, and the result
 * is the largest number of counted elements on one path. The two numbers use different units: the
 * model counts each element on its stack, the walk leaves out tags such as p and td.
 */
#include "ui/html_depth.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "ui/html_parse.h"

namespace kivo {

namespace {

// Decides which elements add a level in the parsed tree. For table > tbody > tr > td > div the
// result is 3, since tr and td add nothing while tbody does.
bool counted(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        // void elements
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_WBR:
        // elements whose end tag may be left out
        case GUMBO_TAG_P:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_OPTION:
            return false;
        default:
            return true;
    }
}

// --- The estimate: a small model of the parser's stack of open elements over the raw text. -------------

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isVoid(std::string_view n) {
    return oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                     "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

bool isFormatting(std::string_view n) {
    return oneOf(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
                     "u"});
}

// Elements that bound the parser's search for an element "in scope".
bool isScopeBoundary(std::string_view n) {
    // With <p><table><tr><td></p> the search for p stops at td, so the end tag inside the cell
    // leaves the outer paragraph open.
    return oneOf(n, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
}

// Elements whose end tag closes everything opened inside them when they are in scope.
bool closesInScope(std::string_view n) {
    return oneOf(n, {"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir",
                     "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing",
                     "main", "menu", "nav", "ol", "pre", "section", "summary", "ul", "form", "p", "li", "dd",
                     "dt", "h1", "h2", "h3", "h4", "h5", "h6", "applet", "marquee", "object", "table", "tbody",
                     "thead", "tfoot", "tr", "td", "th", "caption", "colgroup", "template", "select", "body",
                     "html"});
}

// The parser's "special" elements: an ordinary end tag never closes across one of these.
bool isSpecial(std::string_view n) {
    return closesInScope(n) ||
           oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "frameset", "head",
                     "hr", "iframe", "img", "input", "link", "meta", "noembed", "noframes", "noscript", "param",
                     "plaintext", "script", "source", "style", "textarea", "title", "track", "wbr", "xmp"});
}

// Elements whose content is text up to their own end tag.
bool isRawText(std::string_view n) {
    return oneOf(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"});
}

// Holds the names of the open elements, outermost first, and beside them the formatting elements
// that may have to open again. Everything enters the stack through push and leaves through popTo,
// which keeps `deepest` and the `open` flags in step with it.
struct DepthModel {
    struct Formatting {
        std::string name;  // empty for a scope marker
        bool open = true;  // still on the stack
    };
    std::vector<std::string> stack;
    // Entries run from oldest to newest. A marker is added when a cell, caption or similar element
    // opens, and separates the formatting inside it from that outside.
    std::vector<Formatting> active;
    int deepest = 0;

    void push(std::string name) {
        stack.push_back(std::move(name));
        deepest = std::max(deepest, static_cast<int>(stack.size()));
    }

    // Pops down to (and including) index; formatting elements popped stay active but closed.
    void popTo(size_t index) {
        while (stack.size() > index) {
            const std::string& name = stack.back();
            if (isFormatting(name)) {
                // Searching from the newest entry matches the innermost element, which is the one
                // being popped when the same name is open twice.
                for (auto it = active.rbegin(); it != active.rend(); ++it)
                    if (it->name == name && it->open) {
                        it->open = false;
                        break;
                    }
            }
            // Formatting opened inside a cell ends with it: everything back to the nearest marker
            // goes, then the marker itself. In <td><b>x</td><td>y the b does not open again in the
            // second cell.
            if (oneOf(name, {"td", "th", "caption", "applet", "marquee", "object", "template"})) {
                while (!active.empty() && !active.back().name.empty()) active.pop_back();
                if (!active.empty()) active.pop_back();
            }
            stack.pop_back();
        }
    }

    // Active formatting elements that were closed by an enclosing end tag open again before new content.
    void reconstruct() {
        // Only entries after the last marker are considered, and they reopen oldest first to keep
        // their nesting. In <div><b><i>x</div>y the end tag closes all three elements, and the
        // text y puts b and i back, giving a stack of 2.
        size_t from = active.size();
        while (from > 0 && !active[from - 1].name.empty()) --from;
        for (size_t i = from; i < active.size(); ++i)
            if (!active[i].open) {
                active[i].open = true;
                push(active[i].name);
            }
    }

    // Returns the index of the innermost match, or -1. The name is compared before the boundary
    // test, so a td can still find itself.
    long find(std::string_view name, bool scoped) const {
        for (size_t i = stack.size(); i-- > 0;) {
            if (stack[i] == name) return static_cast<long>(i);
            if (scoped && isScopeBoundary(stack[i])) return -1;
        }
        return -1;
    }

    void start(const std::string& name) {
        if (isVoid(name)) return;
        reconstruct();
        if (name == "li" || name == "dd" || name == "dt" || name == "p" || name == "option") {
            // A new item replaces the previous one only when that is the innermost open element,
            // so <li>a<li>b stays at one level. If something is still open inside it, the new item
            // is stacked on top.
            long at = find(name, true);
            if (at >= 0 && static_cast<size_t>(at) + 1 == stack.size()) popTo(static_cast<size_t>(at));
        }
        // Table parts the parser adds when the mail leaves them out are counted too.
        bool top = !stack.empty();
        if ((name == "tr") && top && stack.back() == "table") push("tbody");
        // For <table><td> this adds tbody and tr before the cell, so the stack reaches 4.
        if ((name == "td" || name == "th") && top && (stack.back() == "table" || stack.back() == "tbody")) {
            if (stack.back() == "table") push("tbody");
            push("tr");
        }
        push(name);
        if (isFormatting(name)) active.push_back({name, true});
        // The marker goes in after the element itself is pushed, so whatever formatting follows
        // lies on the inner side of it.
        if (oneOf(name, {"td", "th", "caption", "applet", "marquee", "object", "template"})) active.push_back({});
    }

    // Takes one of three paths: formatting elements, elements closed by scope, and all others,
    // such as span. An end tag that finds no match changes nothing.
    void end(const std::string& name) {
        if (isFormatting(name)) {
            long at = find(name, false);
            if (at < 0) return;
            // With a special element opened inside it, the parser moves that element out and keeps the
            // depth; only a formatting element with ordinary content above it really closes.
            for (size_t i = static_cast<size_t>(at) + 1; i < stack.size(); ++i)
                if (isSpecial(stack[i])) {
                    // In <b><div></b> the stack keeps both elements, but b leaves the active list
                    // and so is not opened again later.
                    for (auto it = active.rbegin(); it != active.rend(); ++it)
                        if (it->name == name) {
                            // A reverse iterator's base() points one element further on, so it is
                            // advanced first to erase the entry it refers to.
                            active.erase(std::next(it).base());
                            break;
                        }
                    return;
                }
            // Popping must come before erasing. With <b><b>x</b>, erasing first would make popTo
            // mark the outer b as closed, and reconstruct would then push it a second time. Other
            // formatting popped here stays active: in <b><i>x</b>y the i opens again at y.
            popTo(static_cast<size_t>(at));
            for (auto it = active.rbegin(); it != active.rend(); ++it)
                if (it->name == name) {
                    active.erase(std::next(it).base());
                    break;
                }
            return;
        }
        if (closesInScope(name)) {
            long at = find(name, true);
            if (at >= 0) popTo(static_cast<size_t>(at));
            return;
        }
        for (size_t i = stack.size(); i-- > 0;) {
            if (stack[i] == name) {
                popTo(i);
                return;
            }
            // In <span><div></span> the div stops the search, so the span stays open.
            if (isSpecial(stack[i])) return;
        }
    }
};

// Reads a lower-cased name and leaves pos on the character that ended it, or at the end of the
// text.
std::string tagName(std::string_view html, size_t& pos) {
    std::string name;
    while (pos < html.size()) {
        char c = html[pos];
        if (isAsciiSpace(c) || c == '/' || c == '>' || c == '\0') break;
        name += asciiLower(c);
        ++pos;
    }
    return name;
}

}  // namespace

int estimateHtmlDepth(std::string_view html) {
    DepthModel model;
    size_t pos = 0;
    const size_t n = html.size();
    while (pos < n) {
        size_t lt = html.find('<', pos);
        // With no further tag, the remaining text is still handled below, because it too can
        // reopen formatting and deepen the stack.
        if (lt == std::string_view::npos) lt = n;
        if (lt > pos) model.reconstruct();  // text
        if (lt + 1 >= n) break;
        char c = html[lt + 1];
        if (c == '!') {
            if (html.compare(lt, 4, "<!--") == 0) {
                // "<!-->" and "<!--->" end at once; otherwise at "-->" or "--!>".
                size_t body = lt + 4;
                // The four matched characters guarantee that body is at most n, so these
                // comparisons cannot throw even when the text ends here.
                if (html.compare(body, 1, ">") == 0 || html.compare(body, 2, "->") == 0) {
                    pos = html.find('>', body) + 1;
                    continue;
                }
                size_t close = html.find("--", body);
                // The search moves on by one character, not two, because dashes can overlap: in
                // "--->" the closing "-->" starts at the second dash.
                while (close != std::string_view::npos && html.compare(close, 3, "-->") != 0 &&
                       html.compare(close, 4, "--!>") != 0)
                    close = html.find("--", close + 1);
                if (close == std::string_view::npos) break;
                pos = html.find('>', close) + 1;
                continue;
            }
            size_t gt = html.find('>', lt);
            if (gt == std::string_view::npos) break;
            pos = gt + 1;
            continue;
        }
        if (c == '?') {
            size_t gt = html.find('>', lt);
            if (gt == std::string_view::npos) break;
            pos = gt + 1;
            continue;
        }
        bool closing = c == '/';
        size_t namePos = lt + (closing ? 2 : 1);
        if (namePos >= n || !isAsciiAlpha(html[namePos])) {
            model.reconstruct();  // a lone '<' is text
            // Stepping past just the '<' guarantees progress and lets the characters after it be
            // scanned normally.
            pos = lt + 1;
            continue;
        }
        std::string name = tagName(html, namePos);
        size_t gt = html.find('>', namePos);
        if (gt == std::string_view::npos) break;
        pos = gt + 1;
        if (closing) {
            // An empty name matches nothing on the stack, so </br> closes no element.
            model.end(name == "br" ? std::string() : name);
            continue;
        }
        // Everything after this tag is text with no end tag, so the scan is finished once the
        // element is counted.
        if (name == "plaintext") {
            model.start(name);
            break;
        }
        model.start(name);
        if (isRawText(name)) {
            size_t close = pos;
            // Tags inside such content must not reach the model. Whole names are compared, so
            // neither </b> nor </scripts> ends a script.
            while ((close = html.find("</", close)) != std::string_view::npos) {
                size_t after = close + 2;
                if (tagName(html, after) == name) break;
                close += 2;
            }
            // Without an end tag the rest of the input is content; the element itself has already
            // been counted.
            if (close == std::string_view::npos) break;
            model.end(name);
            size_t closeGt = html.find('>', close);
            if (closeGt == std::string_view::npos) break;
            pos = closeGt + 1;
        }
    }
    return model.deepest;
}

int htmlDepth(std::string_view html) {
    int estimate = estimateHtmlDepth(html);
    if (estimate > kHtmlDepthLimit) return estimate;
    HtmlParse parse(html);
    // Depth in counted elements: the walk carries each element's own count on its stack.
    int deepest = 0;
    std::vector<int> counts;  // counts[d] = counted elements on the path down to depth d
    walkElements(parse.root(), [&](const GumboNode* node, int depth) {
        // Resizing drops the counts of a deeper branch visited earlier and makes room for this
        // element. The parent's count must already be in place, so the walk has to visit parents
        // before their children. For div > p > div the counts are 1, 1 and 2.
        counts.resize(static_cast<size_t>(depth) + 1);
        int above = depth > 1 ? counts[static_cast<size_t>(depth) - 1] : 0;
        counts[static_cast<size_t>(depth)] = above + (counted(node->v.element.tag) ? 1 : 0);
        deepest = std::max(deepest, counts[static_cast<size_t>(depth)]);
    });
    return deepest;
}

}  // namespace kivo
