#include "ui/html/html_depth.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "ui/html/html_parse.h"

namespace kivo {

namespace {

// The element counts toward the depth: the document's own html, head and body do not, nor void
// elements, nor those whose end tag may be left out.
bool counted(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_P:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_OPTION:
            return false;
        default:
            return !isVoidElement(tag);
    }
}

// --- The estimate: a small model of the parser's stack of open elements over the raw text. -------------
// Names are turned into small numbers once, with what the parser's rules need to know about each; every
// step of the model is then a comparison of numbers, as fast as the parser's own.

enum NameFlag : unsigned {
    kVoid = 1,
    kFormatting = 2,
    kScopeBoundary = 4,  // bounds the parser's search for an element "in scope"
    kClosesInScope = 8,  // its end tag closes everything opened inside it when it is in scope
    kSpecial = 16,       // an ordinary end tag never closes across one of these
    kRawText = 32,       // its content is text up to its own end tag
    kTablePart = 64,     // its end tag searches the table's scope
    kMarker = 128,       // opens a new list of active formatting elements
};

struct NameTable {
    std::map<std::string, int, std::less<>> ids;
    std::vector<unsigned> flags;

    int add(std::string_view name, unsigned f) {
        auto it = ids.find(name);
        if (it != ids.end()) {
            flags[size_t(it->second)] |= f;
            return it->second;
        }
        int id = int(flags.size());
        ids.emplace(std::string(name), id);
        flags.push_back(f);
        return id;
    }
    void addAll(std::initializer_list<std::string_view> names, unsigned f) {
        for (std::string_view n : names) add(n, f);
    }
};

const NameTable& knownNames() {
    static const NameTable* table = [] {
        auto* t = new NameTable;
        t->addAll({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                   "input", "keygen", "link", "meta", "param", "source", "track", "wbr"},
                  kVoid | kSpecial);
        t->addAll(
            {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
            kFormatting);
        t->addAll({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"},
                  kScopeBoundary);
        t->addAll(
            {"address",  "article",  "aside",  "blockquote", "button",     "center", "details", "dialog",
             "dir",      "div",      "dl",     "fieldset",   "figcaption", "figure", "footer",  "header",
             "hgroup",   "listing",  "main",   "menu",       "nav",        "ol",     "pre",     "section",
             "summary",  "ul",       "form",   "p",          "li",         "dd",     "dt",      "h1",
             "h2",       "h3",       "h4",     "h5",         "h6",         "applet", "marquee", "object",
             "table",    "tbody",    "thead",  "tfoot",      "tr",         "td",     "th",      "caption",
             "colgroup", "template", "select", "body",       "html"},
            kClosesInScope | kSpecial);
        t->addAll({"frameset", "head", "iframe", "noembed", "noframes", "noscript", "plaintext", "script",
                   "style", "textarea", "title", "xmp"},
                  kSpecial);
        t->addAll({"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"}, kRawText);
        t->addAll({"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"}, kTablePart);
        t->addAll({"td", "th", "caption", "applet", "marquee", "object", "template"}, kMarker);
        // Names the model asks for by number.
        t->addAll({"li", "dd", "dt", "option", "tbody", "tr", "plaintext"}, 0);
        return t;
    }();
    return *table;
}

struct DepthModel {
    struct Formatting {
        int name = -1;     // -1 for a scope marker
        bool open = true;  // still on the stack
    };
    NameTable names = knownNames();  // this text's own names are added to a copy
    std::vector<int> stack;
    std::vector<Formatting> active;
    int deepest = 0;
    int tables = 0;  // open table elements now
    int deepestTables = 0;
    long long steps = 0;  // elements looked at by the searches: the parser's work grows the same way
    const int html = id("html"), table = id("table"), templ = id("template"), tbody = id("tbody"),
              thead = id("thead"), tfoot = id("tfoot"), tr = id("tr"), td = id("td"), th = id("th"),
              caption = id("caption"), p = id("p"), li = id("li"), dd = id("dd"), dt = id("dt"),
              option = id("option");

    int id(std::string_view name) { return names.add(name, 0); }
    bool has(int name, unsigned flag) const { return (names.flags[size_t(name)] & flag) != 0; }

    void push(int name) {
        stack.push_back(name);
        deepest = std::max(deepest, static_cast<int>(stack.size()));
        if (name == table) deepestTables = std::max(deepestTables, ++tables);
    }

    // Pops down to (and including) index; formatting elements popped stay active but closed.
    void popTo(size_t index) {
        while (stack.size() > index) {
            int name = stack.back();
            if (has(name, kFormatting)) {
                for (auto it = active.rbegin(); it != active.rend(); ++it)
                    if (it->name == name && it->open) {
                        it->open = false;
                        break;
                    }
            }
            if (has(name, kMarker)) {
                while (!active.empty() && active.back().name >= 0) active.pop_back();
                if (!active.empty()) active.pop_back();
            }
            if (name == table) --tables;
            stack.pop_back();
        }
    }

    void popToFound(long at) {
        if (at >= 0) popTo(static_cast<size_t>(at));
    }

    // Active formatting elements that were closed by an enclosing end tag open again before new content.
    void reconstruct() {
        if (active.empty() || active.back().open) return;
        size_t from = active.size();
        while (from > 0 && active[from - 1].name >= 0) --from;
        for (size_t i = from; i < active.size(); ++i)
            if (!active[i].open) {
                active[i].open = true;
                push(active[i].name);
            }
    }

    enum Scope { anywhere, element, tableScope };

    // The nearest open element with one of the names, searching down from the top and stopping at the
    // scope's boundaries; -1 when none.
    long find(std::initializer_list<int> wanted, Scope scope) {
        for (size_t i = stack.size(); i-- > 0;) {
            ++steps;
            int n = stack[i];
            for (int w : wanted)
                if (n == w) return static_cast<long>(i);
            if (scope == element && has(n, kScopeBoundary)) return -1;
            if (scope == tableScope && (n == html || n == table || n == templ)) return -1;
        }
        return -1;
    }

    void start(int name) {
        if (has(name, kVoid)) return;
        reconstruct();
        if (name == li || name == dd || name == dt || name == p || name == option) {
            long at = find({name}, element);
            if (at >= 0 && static_cast<size_t>(at) + 1 == stack.size()) popTo(static_cast<size_t>(at));
        }
        // A new cell, row or row group closes the open one of its table; a table inside a table (not in a
        // cell) closes the first.
        if (name == td || name == th) popToFound(find({td, th}, tableScope));
        if (name == tr) popToFound(find({tr}, tableScope));
        if (name == tbody || name == thead || name == tfoot)
            popToFound(find({tbody, thead, tfoot}, tableScope));
        if (name == table) {
            long at = find({td, th, caption, table}, anywhere);
            if (at >= 0 && stack[static_cast<size_t>(at)] == table) popTo(static_cast<size_t>(at));
        }
        // Table parts the parser adds when the mail leaves them out are counted too.
        bool top = !stack.empty();
        if (name == tr && top && stack.back() == table) push(tbody);
        if ((name == td || name == th) && top && (stack.back() == table || stack.back() == tbody)) {
            if (stack.back() == table) push(tbody);
            push(tr);
        }
        push(name);
        if (has(name, kFormatting)) active.push_back({name, true});
        if (has(name, kMarker)) active.push_back({});
    }

    bool isActive(int name) {
        for (size_t i = active.size(); i-- > 0 && active[i].name >= 0; ++steps)
            if (active[i].name == name) return true;
        return false;
    }

    void forget(int name) {
        for (auto it = active.rbegin(); it != active.rend(); ++it)
            if (it->name == name) {
                active.erase(std::next(it).base());
                return;
            }
    }

    void end(int name) {
        if (has(name, kFormatting) && isActive(name)) {
            long at = find({name}, anywhere);
            if (at < 0) return;
            // With a special element opened inside it, the parser moves that element out and keeps the
            // depth; only a formatting element with ordinary content above it really closes.
            for (size_t i = static_cast<size_t>(at) + 1; i < stack.size(); ++i, ++steps)
                if (has(stack[i], kSpecial)) {
                    forget(name);
                    return;
                }
            popTo(static_cast<size_t>(at));
            forget(name);
            return;
        }
        if (has(name, kTablePart)) {
            popToFound(find({name}, tableScope));
            return;
        }
        if (has(name, kClosesInScope)) {
            popToFound(find({name}, element));
            return;
        }
        for (size_t i = stack.size(); i-- > 0;) {
            ++steps;
            if (stack[i] == name) {
                popTo(i);
                return;
            }
            if (has(stack[i], kSpecial)) return;
        }
    }
};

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

// Searches of the stack of open elements the parser may make for one text: about a quarter of a second.
constexpr long long kParserWorkLimit = 40000000;

int estimateHtmlDepth(std::string_view html) {
    return estimateHtmlNesting(html).depth;
}

HtmlNestingEstimate estimateHtmlNesting(std::string_view html) {
    DepthModel model;
    size_t pos = 0;
    const size_t n = html.size();
    // Past the reader's limit (and the html and body elements the estimate counts, which the parsed
    // depth does not) the exact figure no longer matters, and stopping keeps this pass linear.
    while (pos < n && model.deepest <= kHtmlDepthLimit + 2) {
        if (model.steps > kParserWorkLimit) return {kHtmlDepthLimit + 3, model.deepestTables};
        size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) lt = n;
        if (lt > pos) model.reconstruct();  // text
        if (lt + 1 >= n) break;
        char c = html[lt + 1];
        if (c == '!') {
            if (html.compare(lt, 4, "<!--") == 0) {
                // "<!-->" and "<!--->" end at once; otherwise at "-->" or "--!>".
                size_t body = lt + 4;
                if (html.compare(body, 1, ">") == 0 || html.compare(body, 2, "->") == 0) {
                    pos = html.find('>', body) + 1;
                    continue;
                }
                size_t close = html.find("--", body);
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
            pos = lt + 1;
            continue;
        }
        std::string name = tagName(html, namePos);
        size_t gt = html.find('>', namePos);
        if (gt == std::string_view::npos) break;
        pos = gt + 1;
        if (closing) {
            if (name != "br") model.end(model.id(name));  // "</br>" is a line break
            continue;
        }
        int tag = model.id(name);
        model.start(tag);
        if (name == "plaintext") break;
        if (model.has(tag, kRawText)) {
            size_t close = pos;
            while ((close = html.find("</", close)) != std::string_view::npos) {
                size_t after = close + 2;
                if (tagName(html, after) == name) break;
                close += 2;
            }
            if (close == std::string_view::npos) break;
            model.end(tag);
            size_t closeGt = html.find('>', close);
            if (closeGt == std::string_view::npos) break;
            pos = closeGt + 1;
        }
    }
    return {model.deepest, model.deepestTables};
}

int htmlDepth(std::string_view html) {
    // The estimate counts the html and body elements too: only beyond those is the text surely too deep.
    int estimate = estimateHtmlDepth(html);
    if (estimate > kHtmlDepthLimit + 2) return estimate;
    HtmlParse parse(html);
    return deepestCount(parse.root(), counted);
}

}  // namespace kivo
